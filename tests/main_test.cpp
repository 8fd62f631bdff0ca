// Runs the built program in a working directory of its own, with a stand-in hyprctl that
// records every request and answers as each case needs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "reference/png_reader.hpp"
#include "support/fixtures.hpp"
#include "support/in_memory.hpp"
#include "support/walltint_run.hpp"

namespace walltint {
namespace {

using test::RunOutcome;
using test::writeFile;

// Answers are shell commands the stand-in runs for each request.
struct Answers {
    // The doubled backslash leaves \n for the shell's printf to turn into a line feed. Each
    // default is a success, so a test sets just the answer it wants to differ.
    std::string preload = "printf 'ok\\n'";
    std::string wallpaper = "printf 'ok\\n'";
    std::string unload = "printf 'ok\\n'";
};

// newPair models the control tool and daemon that know no preload, refusing it and unload in
// the words given, and answering wallpaper as today's pair does.
Answers newPair(const std::string& refusal) {
    // The refusal goes inside single quotes and serves as printf's format, so it must hold no
    // single quote and no percent sign.
    return {
        .preload = "printf '" + refusal + "\\n'; exit 1",
        .wallpaper = test::currentWallpaper,
        .unload = "printf '" + refusal + "\\n'; exit 1",
    };
}

std::string jsonString(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Escapes just the quote and the backslash; control characters would go through raw and
        // make the JSON invalid, so text must have none.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string regexEscape(std::string_view text) {
    static const std::string special = R"(\^$.|?*+()[]{})";
    std::string escaped;
    for (char c : text) {
        // "a.b" becomes "a\.b", so paths and messages match literally inside the patterns built
        // from them.
        if (special.find(c) != std::string::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// expectLog checks that err holds exactly these messages, each as one log line after the
// local date and time.
void expectLog(const std::string& err, const std::vector<std::string>& messages) {
    std::string pattern;
    for (const std::string& message : messages) {
        pattern += test::logStamp + regexEscape(message);
        // A message that carries the daemon's own line feed ends its line itself: "preload
        // failed!OK\n" gets no second one, while "preload failed!ok" has one added. Further line
        // feeds, as in "ok\n\n", must appear as they are.
        if (!message.ends_with('\n')) pattern += "\n";
    }
    // The pattern has to match err from end to end, so an extra, absent or reordered line fails
    // the check.
    EXPECT_TRUE(std::regex_match(err, std::regex(pattern))) << err;
}

// Walltint runs the program over a WalltintRun's directory, configured with a tint that
// changes every pixel, and with a stand-in hyprctl that records every request.
class Walltint : public ::testing::Test, protected test::WalltintRun {
protected:
    Walltint() {
        // The values here are the ones echo() expects, so the two must change together. A test
        // that needs another configuration writes over this one.
        config(R"({"Colorize": [200, 0.5, 30], "Contrast": -20, "Gamma": 1.2, "Root": )" +
               jsonString(dir / "collection") + "}");
        standIn(Answers{});
    }

    // cached puts the picture name into the collection and its cache name into images/.
    std::string cached(const std::string& name, const std::string& cacheName) {
        // Neither file holds a picture, so a run that tried to process the source instead of using
        // the cached file could not succeed.
        picture(name, "not looked at");
        writeFile(cachePath(cacheName), "not looked at");
        return cachePath(cacheName);
    }

    void standIn(const Answers& answers) {
        // The script appends each argument with a zero byte after it and ends the request with a
        // line feed, which keeps blanks, quotes and commas in arguments intact. It records before
        // it answers, so an answer that exits or kills the shell still leaves its request behind.
        // The noise on standard error appears in none of the expected logs, so the program must
        // not pass it on. The second argument selects the answer, and anything other than preload
        // or wallpaper gets the unload one.
        hyprctl(
            "#!/bin/sh\n"
            "{ for a do printf '%s\\0' \"$a\"; done; printf '\\n'; } >> '" +
            dir / "calls" +
            "'\n"
            "printf 'daemon noise\\n' >&2\n"
            "case \"$2\" in\n"
            "preload) " +
            answers.preload +
            ";;\n"
            "wallpaper) " +
            answers.wallpaper +
            ";;\n"
            "*) " +
            answers.unload +
            ";;\n"
            "esac\n");
    }

    // calls gives the arguments of every request the stand-in received, in order.
    std::vector<std::vector<std::string>> calls() {
        std::vector<std::vector<std::string>> all;
        auto recorded = readFile(dir / "calls");
        // The script creates the file on its first request, so no file means no requests.
        if (!recorded) return all;
        std::vector<std::string> call;
        for (std::size_t at = 0; at < recorded->size();) {
            // A line feed ends a request only where an argument would start; inside an argument
            // the search for the zero byte passes over it. "hyprpaper", "preload" and a path, each
            // with its zero byte, then a line feed, read back as one call of three arguments.
            if ((*recorded)[at] == '\n') {
                all.push_back(std::move(call));
                call.clear();
                ++at;
                continue;
            }
            // Relies on the script putting a zero byte after every argument, the last one
            // included.
            std::size_t end = recorded->find('\0', at);
            // The zero byte is left out of the argument, and the next one starts right behind it.
            call.push_back(recorded->substr(at, end - at));
            at = end + 1;
        }
        return all;
    }

    // Holds for the constructor's configuration alone; tests that call config() state their own
    // echo.
    std::string echo() const {
        return "{ImageFilters:{Colorize:[200 0.5 30] Contrast:-20 Gamma:1.2} Root:" +
               dir / "collection" + "}\n";
    }
};

using Calls = std::vector<std::vector<std::string>>;

TEST_F(Walltint, CachedPictureDoesTheWholeJob) {
    // A subdirectory of the cache name counts as the cached picture too.
    for (bool subdirectory : {false, true}) {
        SCOPED_TRACE(subdirectory ? "subdirectory" : "file");
        std::string curr = cached("sunset.jpg", "sunset");
        // Swaps the cached file for an empty directory of the same name, which can only be
        // accepted by its name.
        if (subdirectory) {
            ASSERT_EQ(::unlink(curr.c_str()), 0);
            ASSERT_EQ(::mkdir(curr.c_str(), 0755), 0);
        }
        ::unlink((dir / "calls").c_str());

        RunOutcome r = run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, echo());
        expectLog(r.err,
                  {"curr:  " + curr, "file exists! skipping image processing", "path:  " + curr});
        // The comparison covers the order too: the picture is preloaded before it is set, and
        // unused ones are unloaded last.
        EXPECT_EQ(calls(), (Calls{{"hyprpaper", "preload", curr},
                                  {"hyprpaper", "wallpaper", "," + curr},
                                  {"hyprpaper", "unload", "unused"}}));
        ::unlink((dir / "collection/chsck/sunset.jpg").c_str());
    }
}

// Every run is a process of its own, started by a timer or a key, and each must draw
// afresh: a random source that starts alike in every process would show one picture
// forever. Six runs that draw independently among 100 pictures all show the same one with
// odds of 100^-5 = 1e-10: the first shows any, each of the other five must draw that one.
// The pictures are cached already, so a run only draws.
TEST_F(Walltint, EveryRunDrawsAfresh) {
    for (int i = 0; i < 100; ++i) cached(std::to_string(i) + ".png", std::to_string(i));
    for (int i = 0; i < 6; ++i) ASSERT_EQ(run().status, 0);

    std::set<std::string> shown;
    for (const std::vector<std::string>& call : calls()) {
        if (call.at(1) == "wallpaper") shown.insert(call.at(2));
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_GT(shown.size(), 1u) << "every run showed " << *shown.begin();
}

TEST_F(Walltint, OddPathReachesDaemonUnchanged) {
    // The name has a comma, both kinds of quote, a backslash and a double blank. In this exchange
    // the path must arrive as it is, with no shell or escaping in between, and the cache name
    // differs from the picture's just by the extension.
    std::string curr = cached(R"(a, "b" 'c' \d  e.png)", R"(a, "b" 'c' \d  e)");
    RunOutcome r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(calls(), (Calls{{"hyprpaper", "preload", curr},
                              {"hyprpaper", "wallpaper", "," + curr},
                              {"hyprpaper", "unload", "unused"}}));
}

// The one answer that passes is "ok" and a line feed with exit status 0. If the tool fails, the
// message gives its exit status or signal even when it printed something; otherwise it gives the
// output unaltered.
TEST_F(Walltint, DaemonAnswerOtherThanOkEndsTheRun) {
    struct Case {
        Answers answers;
        std::string fatal;
        // The failing request is the last one sent, so a refused preload leaves 1 request, a
        // refused wallpaper 2 and a refused unload 3.
        std::size_t requests;
    } cases[] = {
        {{.preload = "printf ok"}, "preload failed!ok", 1},
        {{.preload = "printf 'OK\\n'"}, "preload failed!OK\n", 1},
        {{.preload = "printf 'ok\\n\\n'"}, "preload failed!ok\n\n", 1},
        {{.preload = "printf 'loaded\\nok\\n'"}, "preload failed!loaded\nok\n", 1},
        {{.preload = "printf 'ok\\n'; exit 1"}, "preload failed!exit status 1", 1},
        {{.preload = "printf 'error: no daemon\\n'; exit 3"}, "preload failed!exit status 3", 1},
        {{.preload = "kill -KILL $$"}, "preload failed!signal: Killed", 1},
        // Today's tool outside a Hyprland session: its refusal is not the unknown request's.
        {{.preload =
              "printf 'HYPRLAND_INSTANCE_SIGNATURE not set! (is hyprland running?)\\n'; exit 1"},
         "preload failed!exit status 1",
         1},
        // A tool that refuses preload in its new words but exits 0 is still a classic one.
        {{.preload = "printf 'error: invalid hyprpaper request\\n'"},
         "preload failed!error: invalid hyprpaper request\n",
         1},
        {{.wallpaper = "printf 'wallpaper failed\\n'"},
         "set wallpaper failed!wallpaper failed\n",
         2},
        {{.wallpaper = "exit 3"}, "set wallpaper failed!exit status 3", 2},
        {{.unload = "true"}, "unload all failed!", 3},
        {{.unload = "printf 'ok\\n'; kill -TERM $$"}, "unload all failed!signal: Terminated", 3},
    };
    // One cached picture serves all the rows, since a run that finds it cached leaves it in place.
    std::string curr = cached("sunset.jpg", "sunset");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fatal);
        // Replaces the script for each row; answers the row does not set stay at ok, so the run
        // gets as far as the one under test.
        standIn(c.answers);
        ::unlink((dir / "calls").c_str());
        RunOutcome r = run();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, echo());
        expectLog(r.err, {"curr:  " + curr, "file exists! skipping image processing",
                          "path:  " + curr, c.fatal});
        EXPECT_EQ(calls().size(), c.requests);
    }
}

// A tool found through a relative search path entry ends the run instead of being run, and instead
// of a later entry being tried.
TEST_F(Walltint, HyprctlThatCannotBeRunEndsTheRunAtPreload) {
    struct Case {
        std::string searchPath, fatal;
    } cases[] = {
        {dir / "nowhere", R"(preload failed!exec: "hyprctl": executable file not found in $PATH)"},
        {"bin:/usr/bin:/bin",
         R"(preload failed!exec: "hyprctl": cannot run executable found relative to current directory)"},
        {":" + dir.path() + "/bin",
         R"(preload failed!exec: "hyprctl": cannot run executable found relative to current directory)"},
    };
    std::string curr = cached("sunset.jpg", "sunset");
    // An empty entry in the search path means the current directory, so this script is what the
    // last row finds first.
    writeFile(dir / "hyprctl", "#!/bin/sh\nprintf 'ok\\n'\n", 0755);  // for the empty entry
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searchPath);
        RunOutcome r = runOnPath(c.searchPath);
        EXPECT_EQ(r.status, 1);
        expectLog(r.err, {"curr:  " + curr, "file exists! skipping image processing",
                          "path:  " + curr, c.fatal});
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(Walltint, DaemonWithoutPreloadIsSentTheWallpaperAlone) {
    std::string curr = cached(R"(a, "b" 'c' \d,e.png)", R"(a, "b" 'c' \d,e)");
    std::string escaped = dir / R"(images/a\, "b" 'c' \d\,e)";
    struct Case {
        std::string refusal, wallpaper;
    } cases[] = {
        {"error: Unknown hyprpaper request", test::currentWallpaper},
        {"error: invalid hyprpaper request", test::currentWallpaper},
        // A daemon that confirms the wallpaper it shows, as the classic exchange does.
        {"error: invalid hyprpaper request", test::currentWallpaper + "\n    printf 'ok\\n'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal + " " + c.wallpaper);
        Answers answers = newPair(c.refusal);
        answers.wallpaper = c.wallpaper;
        standIn(answers);
        ::unlink((dir / "calls").c_str());
        ::unlink((dir / "shown").c_str());
        RunOutcome r = run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, echo());
        expectLog(r.err,
                  {"curr:  " + curr, "file exists! skipping image processing", "path:  " + curr,
                   "hyprctl refused preload; setting the wallpaper directly"});
        EXPECT_EQ(calls(), (Calls{{"hyprpaper", "preload", curr},
                                  {"hyprpaper", "wallpaper", "," + escaped}}));
        EXPECT_EQ(readFile(dir / "shown"), curr);
    }
}

TEST_F(Walltint, DaemonWithoutPreloadRefusingTheWallpaper) {
    struct Case {
        std::string name, cacheName, wallpaper, fatal;
    } cases[] = {
        // The daemon trims every field, so the trailing blank is lost and the file missed.
        {"sunset .jpg", "sunset ", "",
         "set wallpaper failed!error: bad path: " + dir / "images/sunset\n"},
        // hyprpaper is not running; the tool sometimes tells the socket's error first.
        {"sunset.jpg", "sunset",
         R"(printf "error: can't send: failed to connect to hyprpaper (is it running?)\n"; exit 1)",
         "set wallpaper failed!error: can't send: failed to connect to hyprpaper (is it "
         "running?)\n"},
        {"sunset.jpg", "sunset",
         R"(printf "[hw] err: err: 111\nerror: can't send: failed to connect to hyprpaper (is it running?)\n"; exit 1)",
         "set wallpaper failed![hw] err: err: 111\nerror: can't send: failed to connect to "
         "hyprpaper (is it running?)\n"},
        {"sunset.jpg", "sunset", "exit 2", "set wallpaper failed!exit status 2"},
        {"sunset.jpg", "sunset", "printf 'ok'", "set wallpaper failed!ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.wallpaper);
        std::string curr = cached(c.name, c.cacheName);
        Answers answers = newPair("error: invalid hyprpaper request");
        if (!c.wallpaper.empty()) answers.wallpaper = c.wallpaper;
        standIn(answers);
        RunOutcome r = run();
        EXPECT_EQ(r.status, 1);
        expectLog(r.err,
                  {"curr:  " + curr, "file exists! skipping image processing", "path:  " + curr,
                   "hyprctl refused preload; setting the wallpaper directly", c.fatal});
        ::unlink((dir / "collection/chsck/" + c.name).c_str());
        ::unlink(curr.c_str());
    }
}

TEST_F(Walltint, ConfigurationEchoWritesShortestNumbers) {
    // Fields left out echo as 0 or as empty text, keys match in any letter case, and -0 keeps its
    // sign.
    struct Case {
        std::string json, echo;
    } cases[] = {
        {"{}", "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:0} Root:}\n"},
        {R"({"Colorize": [0.1, -0, 25], "Gamma": 1000000, "Root": "/srv/walls"})",
         "{ImageFilters:{Colorize:[0.1 -0 25] Contrast:0 Gamma:1e+06} Root:/srv/walls}\n"},
        {R"({"contrast": 7, "GAMMA": 0.00001, "Colorize": [2.5e7, 0.0001, 123456]})",
         "{ImageFilters:{Colorize:[2.5e+07 0.0001 123456] Contrast:7 Gamma:1e-05} Root:}\n"},
    };
    for (const Case& c : cases) {
        config(c.json);
        // Just the echo is compared: it is written before a picture is looked for, so it does not
        // matter how the run ends with these roots.
        EXPECT_EQ(run().out, c.echo) << c.json;
    }
}

TEST_F(Walltint, BadConfigurationEndsTheRunBeforeTheEcho) {
    // 10.0 is refused because Contrast takes plain integers, and the other rows have a trailing
    // comma and an empty file.
    struct Case {
        std::string json, fatal;
    } cases[] = {
        {R"({"Contrast": 10.0})", "Couldn't unmarshal config!"},
        {R"({"Root": "a",})", "Couldn't unmarshal config!"},
        {"", "Couldn't unmarshal config!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        config(c.json);
        RunOutcome r = run();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Only the start of the message is fixed; [^\n]* takes whatever detail follows, as long as
        // it all stays on one line.
        EXPECT_TRUE(
            std::regex_match(r.err, std::regex(test::logStamp + regexEscape(c.fatal) + "[^\n]*\n")))
            << r.err;
    }
    ASSERT_EQ(::unlink((dir / "config.json").c_str()), 0);
    RunOutcome r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.find(" Couldn't open config file!") != std::string::npos) << r.err;
    // A file that opens but cannot be read fails the same step.
    ASSERT_EQ(::mkdir((dir / "config.json").c_str(), 0755), 0);
    // A directory in place of the file can be opened for reading, and the failure comes with the
    // first read.
    r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    expectLog(r.err, {"Couldn't open config file!read ./config.json: Is a directory"});
    EXPECT_TRUE(calls().empty());
}

TEST_F(Walltint, MissingDirectoriesEndTheRunBeforeTheCachePath) {
    cached("sunset.jpg", "sunset");
    // rmdir removes empty directories only, so the cached file has to go first.
    ASSERT_EQ(::unlink((dir / "images/sunset").c_str()), 0);
    ASSERT_EQ(::rmdir((dir / "images").c_str()), 0);
    RunOutcome r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, echo());
    expectLog(r.err, {"failure checking if file exists!open images: No such file or directory"});

    // The images directory is still gone, yet the message now names the collection: a picture is
    // picked before the cache is looked at.
    std::filesystem::rename(dir / "collection/chsck", dir / "collection/other");
    r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, echo());
    expectLog(r.err, {"couldn't pick a wallpaper: open " + dir / "collection/chsck" +
                      ": No such file or directory"});
    EXPECT_TRUE(calls().empty());
}

TEST_F(Walltint, NewPictureIsTintedCachedAndThenReused) {
    struct Case {
        std::string fixture;
        // In PNG, colour type 2 is RGB and 6 is RGB with alpha. The gray source is expected as 2,
        // since the tint gives it colour, and alpha is written just for the source that has it.
        int colorType;
    } cases[] = {{"ycc420.jpg", 2}, {"gray.jpg", 2}, {"rgb8.png", 2}, {"rgba8.png", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string source = dir / "collection/chsck/" + c.fixture;
        // The source is deleted at the end of each round, so this fixture is the one picture the
        // run can pick.
        writeFile(source, readFixture(c.fixture));
        // Cuts at the first dot, which fits because the fixture names have just one: "ycc420.jpg"
        // gives images/ycc420.
        std::string curr = dir / "images/" + c.fixture.substr(0, c.fixture.find('.'));
        ::unlink((dir / "calls").c_str());

        RunOutcome r = run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, echo());
        expectLog(r.err, {"curr:  " + curr, "filename:  " + source, "new filename:  " + curr,
                          "path:  " + curr});
        EXPECT_EQ(calls(), (Calls{{"hyprpaper", "preload", curr},
                                  {"hyprpaper", "wallpaper", "," + curr},
                                  {"hyprpaper", "unload", "unused"}}));
        std::string png = readFile(curr).value_or("");
        auto chunks = readChunks({reinterpret_cast<const uint8_t*>(png.data()), png.size()});
        ASSERT_FALSE(chunks.empty());
        PngHeader header = readHeader(chunks.front());
        // The picture keeps the fixture's size of 17 by 13 pixels.
        EXPECT_EQ(header.width, 17u);
        EXPECT_EQ(header.height, 13u);
        EXPECT_EQ(header.colorType, c.colorType);

        // The second run starts from the file the first one made: it must log the skip, and the
        // cached bytes must stay the same.
        r = run();
        EXPECT_EQ(r.status, 0);
        expectLog(r.err,
                  {"curr:  " + curr, "file exists! skipping image processing", "path:  " + curr});
        EXPECT_EQ(readFile(curr).value_or(""), png);
        ::unlink(source.c_str());
    }
}

TEST_F(Walltint, SourceThatCannotBeReadEndsTheRunBeforeTheDaemon) {
    // The "filename: " line comes first, also when the source cannot even be opened.
    std::string bmp = dir / "collection/chsck/a.bmp";
    std::string gone = dir / "collection/chsck/gone.jpg";  // a dangling link qualifies by name
    writeFile(bmp, "not really a picture");
    ASSERT_EQ(::symlink("missing.jpg", gone.c_str()), 0);
    struct Case {
        std::string source, curr, fatal;
    } cases[] = {
        {bmp, dir / "images/a", "decode failed: image: unknown format"},
        {gone, dir / "images/gone", "open failed: open " + gone + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The program could pick either picture, so the other one is renamed for the length of the
        // run; with the ending .away it no longer qualifies.
        std::string other = c.source == bmp ? gone : bmp;
        std::filesystem::rename(other, other + ".away");  // leaves the case's source alone
        RunOutcome r = run();
        std::filesystem::rename(other + ".away", other);
        EXPECT_EQ(r.status, 1);
        // No "new filename" line may follow, so the run stops before it reports a finished
        // picture.
        expectLog(r.err, {"curr:  " + c.curr, "filename:  " + c.source, c.fatal});
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(Walltint, ArgumentsAreAnsweredWithoutARun) {
    const std::string usage = "usage: walltint [--help | --version]\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out, err;  // out: how standard output begins
    } cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--version"}, 0, "walltint " WALLTINT_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "walltint: unexpected argument '--bogus'; " + usage},
        {{"help"}, 2, "", "walltint: unexpected argument 'help'; " + usage},
        {{""}, 2, "", "walltint: unexpected argument ''; " + usage},
        {{"--help", "--version"}, 2, "", "walltint: too many arguments; " + usage},
        {{"-h", "-h"}, 2, "", "walltint: too many arguments; " + usage},
        {{"--version", "extra"}, 2, "", "walltint: unexpected argument 'extra'; " + usage},
        {{"two\nlines"}, 2, "", "walltint: unexpected argument 'two?lines'; " + usage},
        {{"--v\u00e9rsion"}, 2, "", "walltint: unexpected argument '--v\u00e9rsion'; " + usage},
    };
    // A run would tint this picture, cache it and send it to the stand-in.
    picture("sunset.png", readFixture("rgb8.png"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        RunOutcome r = runWith(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(c.out.empty() ? r.out.empty() : r.out.starts_with(c.out)) << r.out;
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(std::filesystem::is_empty(images()));
    EXPECT_TRUE(calls().empty());
}

// An answer that cannot be written is no success: a script that reads $(walltint --version)
// must be able to tell.
TEST_F(Walltint, AnswerThatCannotBeWrittenFails) {
    struct Case {
        std::string command;  // the shell's, "$0" the program
        std::string reason;
    } cases[] = {
        {R"(exec "$0" --help >/dev/full)", "No space left on device"},
        {R"(exec "$0" --version >/dev/full)", "No space left on device"},
        {R"(exec "$0" --version >&-)", "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        UniqueFd err(::memfd_create("standard error", MFD_CLOEXEC));
        ASSERT_GE(err.get(), 0);
        int status =
            test::waitFor(start(test::toNullDevice, err.get(), {"/bin/sh", "-c", c.command}));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
        EXPECT_EQ(test::contentOf(err.get()), "walltint: write error: " + c.reason + "\n");
    }
}

}  // namespace
}  // namespace walltint
