/*
 * Feeds JSON documents to Config::decode and checks the record or the error text that comes out.
 * decode pulls its input from a callable that gives the next piece, so a document can arrive
 * whole, byte by byte or from a file. The table tests go through echoOf, which turns either
 * outcome into one string: the echo line of the filled record, or "failed: " and the error text.
 * Later tests look at the record itself to see what a failed decode leaves in it, and the last
 * group reads a real config.json from the working directory.
 */
#include "config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>
#include <utility>

#include "support/in_memory.hpp"
#include "support/temp_dir.hpp"
#include "sys/file.hpp"

namespace walltint {
namespace {

using ::testing::StartsWith;

// A document that sets nothing and one whose values come to zero, such as a Gamma of 1e-400, both
// give this line.
const std::string zeroEcho = "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:0} Root:}\n";

// Each call starts from a fresh Config, so no case sees values left by an earlier one.
std::string echoOf(const json::Pieces& document) {
    Config config;
    auto decoded = config.decode(document);
    if (!decoded) return "failed: " + decoded.error().text;
    return echoLine(config);
}

// echoOf decodes the document whole and a byte at a time, as if a file were read in pieces
// that cut it anywhere; both must come to the same.
std::string echoOf(const std::string& document) {
    std::string_view rest = document;
    // rest is captured by reference so that the position carries over from call to call. At the
    // end substr(0, 1) of the empty view is an empty piece, not an exception: "{}" arrives as "{",
    // "}" and then empty pieces.
    std::string bytewise = echoOf([&rest] {
        std::string_view piece = rest.substr(0, 1);
        rest.remove_prefix(piece.size());
        return piece;
    });
    std::string whole = echoOf(onePiece(document));
    // This has to be an EXPECT: the ASSERT macros return without a value, which a function
    // returning a string does not allow.
    EXPECT_EQ(bytewise, whole) << document;
    return whole;
}

TEST(Config, EchoesTheExampleRecord) {
    Config config;
    config.Colorize = {200, 0.5f, 30};
    config.Contrast = -20;
    config.Gamma = 1.2;
    config.Root = "/srv/walls";
    EXPECT_EQ(echoLine(config),
              "{ImageFilters:{Colorize:[200 0.5 30] Contrast:-20 Gamma:1.2} Root:/srv/walls}\n");
}

TEST(Config, DecodesDocumentsByTheMappingRules) {
    struct Case {
        std::string document;
        std::string echo;
    };
    // Some results worth tracing: [1, 2, 3] followed by [null, 5] keeps the 1, replaces the 2 and
    // zeroes the missing third, giving [1 5 0]. Elements past the third are skipped like unknown
    // keys, so even 1e400 passes there. 1e-50 is too small for a float32 and becomes 0, while
    // 5e-324 is still a float64. In Root a surrogate pair becomes one four-byte character, and a
    // lone surrogate or a bad byte becomes U+FFFD, the bytes EF BF BD.
    const Case cases[] = {
        {"{}", zeroEcho},
        {"null", zeroEcho},
        {" \n{ }\t", zeroEcho},
        {R"({"Colorize": [200, 0.5, 30], "Contrast": -20, "Gamma": 1.2, "Root": "/srv/walls"})",
         "{ImageFilters:{Colorize:[200 0.5 30] Contrast:-20 Gamma:1.2} Root:/srv/walls}\n"},
        // The embedded record has no key of its own.
        {R"({"ImageFilters": {"Colorize": [1, 2, 3], "Contrast": 5, "Gamma": 2}})", zeroEcho},
        // Keys fold letter case, also through the long s.
        {R"({"colorize": [1], "CONTRAST": 3, "gamma": 2, "rOOT": "/x"})",
         "{ImageFilters:{Colorize:[1 0 0] Contrast:3 Gamma:2} Root:/x}\n"},
        {R"({"Contra\u017Ft": 7, "GAMMA": 0.25})",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:7 Gamma:0.25} Root:}\n"},
        {"{\"contra\xC5\xBFt\": 8}",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:8 Gamma:0} Root:}\n"},
        {R"({"R\u006fot": "/escaped/key"})",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:0} Root:/escaped/key}\n"},
        // Repeated keys apply in document order.
        {R"({"Root": "a", "root": "b"})",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:0} Root:b}\n"},
        {R"({"root": "b", "Root": "a"})",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:0} Root:a}\n"},
        // null leaves a field, or a Colorize number, as it was; a shorter array zeroes the rest.
        {R"({"Gamma": 2, "Gamma": null, "Root": null})",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:2} Root:}\n"},
        {R"({"Colorize": [1, 2, 3], "Colorize": [null, 5]})",
         "{ImageFilters:{Colorize:[1 5 0] Contrast:0 Gamma:0} Root:}\n"},
        {R"({"Colorize": [1, 2, 3], "Colorize": []})", zeroEcho},
        {R"({"Colorize": [1, 2]})", "{ImageFilters:{Colorize:[1 2 0] Contrast:0 Gamma:0} Root:}\n"},
        {R"({"Colorize": [1, 2, 3, 4]})",
         "{ImageFilters:{Colorize:[1 2 3] Contrast:0 Gamma:0} Root:}\n"},
        {R"({"Colorize": [1, 2, 3, "four", {"x": [true]}, 1e400]})",
         "{ImageFilters:{Colorize:[1 2 3] Contrast:0 Gamma:0} Root:}\n"},
        // Numbers at each field's own width.
        {R"({"Colorize": [0.1, 1e-50, -0]})",
         "{ImageFilters:{Colorize:[0.1 0 -0] Contrast:0 Gamma:0} Root:}\n"},
        {R"({"Contrast": -0})", zeroEcho},
        {R"({"Gamma": 1000000})",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:1e+06} Root:}\n"},
        {R"({"Gamma": 0.00001})",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:1e-05} Root:}\n"},
        {R"({"Gamma": 123456})",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:123456} Root:}\n"},
        {R"({"Gamma": 1e-400})", zeroEcho},
        {R"({"Gamma": 5e-324})",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:5e-324} Root:}\n"},
        // Root is stored decoded and echoed as it is.
        {R"({"Root": "/a\\b\"c d\u00e9\ud83d\ude00\ud800"})",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:0} Root:/a\\b\"c d\xC3\xA9"
         "\xF0\x9F\x98\x80\xEF\xBF\xBD}\n"},
        {"{\"Root\": \"/w\xFF\xC3\"}",
         "{ImageFilters:{Colorize:[0 0 0] Contrast:0 Gamma:0} Root:/w\xEF\xBF\xBD\xEF\xBF\xBD}\n"},
        // Unknown keys are skipped whatever they hold.
        {R"({"Other": 1e400, "x": [1e400, {"y": [true, null, "s"]}], "ImageFilters": null})",
         zeroEcho},
    };
    for (const auto& [document, echo] : cases) {
        EXPECT_EQ(echoOf(document), echo) << document;
    }
}

TEST(Config, ReportsTheFirstProblem) {
    struct Case {
        std::string document;
        std::string problem;
    };
    // Contrast goes by spelling as well as value: 10.0 and 1e1 are whole numbers but are refused
    // for their fraction or exponent, and 9223372036854775808 is one more than an int64 holds.
    // 1e39 would fit a float64 but not the float32 of Colorize. The message quotes the number as
    // the document writes it, yet names the field as the record does, so the key "gamma" is
    // reported as Gamma.
    const Case cases[] = {
        {R"({"Contrast": 10.0})", "the number 10.0 does not fit field Contrast of type int64"},
        {R"({"Contrast": 1e1})", "the number 1e1 does not fit field Contrast of type int64"},
        {R"({"Contrast": 9223372036854775808})",
         "the number 9223372036854775808 does not fit field Contrast of type int64"},
        {R"({"Contrast": "5"})", "cannot put a string into field Contrast of type int64"},
        {R"({"Gamma": 1e400})", "the number 1e400 does not fit field Gamma of type float64"},
        {R"({"gamma": -1e400})", "the number -1e400 does not fit field Gamma of type float64"},
        {R"({"Gamma": false})", "cannot put a boolean into field Gamma of type float64"},
        {R"({"Colorize": [1e39]})",
         "the number 1e39 does not fit field Colorize[0] of type float32"},
        {R"({"Colorize": [1, "2"]})", "cannot put a string into field Colorize[1] of type float32"},
        {R"({"Colorize": [1, 2, []]})",
         "cannot put an array into field Colorize[2] of type float32"},
        {R"({"Colorize": {}})", "cannot put an object into field Colorize of type float32[3]"},
        {R"({"Colorize": 5})", "cannot put a number into field Colorize of type float32[3]"},
        {R"({"Root": 5})", "cannot put a number into field Root of type string"},
        {R"({"Root": ["/a"]})", "cannot put an array into field Root of type string"},
        {"[]", "cannot put an array into the configuration, which takes an object"},
        {"5", "cannot put a number into the configuration, which takes an object"},
        {"\"x\"", "cannot put a string into the configuration, which takes an object"},
        {"true", "cannot put a boolean into the configuration, which takes an object"},
        // In document order: the first problem wins.
        {R"({"Root": 1, "Contrast": "x"})", "cannot put a number into field Root of type string"},
        {R"({"Contrast": "x", "Root": 1})",
         "cannot put a string into field Contrast of type int64"},
        {R"({"Colorize": [true], "Gamma": 1e400})",
         "cannot put a boolean into field Colorize[0] of type float32"},
    };
    for (const auto& [document, problem] : cases) {
        EXPECT_EQ(echoOf(document), "failed: " + problem) << document;
    }
}

TEST(Config, ChecksTheWholeDocumentBeforeDecoding) {
    // A skipped value must still be well formed: tru under the unknown key x fails, although 1e400
    // there is accepted. The last document opens 100000 arrays and closes none; it must come back
    // as an ordinary error and not overflow the stack.
    const std::string documents[] = {
        "",
        "\xEF\xBB\xBF{}",
        "{} {}",
        "{} null",
        R"({"Root": "a",})",
        R"({"Root": 1, "Gamma": })",  // the syntax error beats the earlier wrong kind
        R"({"x": [tru]})",
        "{\"x\": " + std::string(100000, '['),
    };
    for (const auto& document : documents) {
        EXPECT_THAT(echoOf(document), StartsWith("failed: syntax error at offset ")) << document;
    }
}

TEST(Config, FailedDecodeLeavesTheRecordAsItWas) {
    Config config;
    config.Root = "/kept";
    config.Gamma = 2;
    // Root comes first and is valid, so a decoder that wrote each field as it met it would have
    // changed Root before failing on Gamma.
    EXPECT_FALSE(config.decode(onePiece(R"({"Root": "/changed", "Gamma": "bad"})")));
    EXPECT_EQ(config.Root, "/kept");
    EXPECT_EQ(config.Gamma, 2);
}

// Running out of memory anywhere in decoding is a failure like any other problem.
TEST(Config, OutOfMemoryFailsTheDecodeAndLeavesTheRecord) {
    Config config;
    config.Root = "/kept";
    bool given = false;
    // The first call finds given false and hands out a piece; the second finds it true and throws.
    // The piece stops inside an array, so the decoder has to ask for more after it has already
    // seen good values for Root and Gamma. The return type is spelled out because the literal
    // alone would make the lambda return a const char*.
    auto decoded = config.decode([&given]() -> std::string_view {
        if (std::exchange(given, true)) throw std::bad_alloc();
        return R"({"Root": "/changed", "Gamma": 2, "x": [1, )";
    });
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().text, "out of memory");
    EXPECT_EQ(config.Root, "/kept");
    EXPECT_EQ(config.Gamma, 0);
}

// LoadInTempDir runs each test in an empty working directory of its own, and reads
// config.json there as a run does.
class LoadInTempDir : public test::InTempDir {
protected:
    static void writeConfig(const std::string& content) { test::writeFile("config.json", content); }

    // load decodes config.json into config while reading it, and gives the failure of the
    // file, if any, else the decoder's.
    static Result<void> load(Config& config) {
        // The relative path works because the fixture has made the temporary directory the working
        // directory.
        FilePieces file("./config.json");
        auto decoded = config.decode([&file] { return file.next(); });
        // The file is read only as decode calls next, so its status is final only after decode
        // returns. It is asked first because a missing or unreadable file must be reported as
        // such, whatever the decoder made of the input it got.
        if (!file.status()) return file.status();
        return decoded;
    }
};

TEST_F(LoadInTempDir, FillsTheRecordFromConfigJson) {
    writeConfig(R"({"Root": "/srv/walls", "Contrast": -20})");
    Config config;
    ASSERT_TRUE(load(config));
    EXPECT_EQ(config.Root, "/srv/walls");
    EXPECT_EQ(config.Contrast, -20);
}

TEST_F(LoadInTempDir, ReadsAFileOfManyPieces) {
    std::string zeros;
    while (zeros.size() < 3 * FilePieces::pieceSize) zeros += "0, ";
    // The filler is over three pieces long and sits under an unknown key, so the second Root is
    // found only if decoding carries on across the piece boundaries. The closing 0 is needed
    // because zeros ends in a comma, which may not stand before the bracket.
    writeConfig(R"({"Root": "/near", "x": [)" + zeros + R"(0], "Root": "/far", "Gamma": 2})");
    Config config;
    ASSERT_TRUE(load(config));
    EXPECT_EQ(config.Root, "/far");
    EXPECT_EQ(config.Gamma, 2);
}

TEST_F(LoadInTempDir, MissingFileFailsToOpen) {
    Config config;
    auto loaded = load(config);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().text, "open ./config.json: No such file or directory");
}

TEST_F(LoadInTempDir, DirectoryFailsToOpen) {
    ASSERT_EQ(mkdir("config.json", 0755), 0);
    Config config;
    auto loaded = load(config);
    ASSERT_FALSE(loaded);
    // A directory can be opened for reading; it is the read that fails, so the text begins with
    // "read" where a missing file gives "open".
    EXPECT_EQ(loaded.error().text, "read ./config.json: Is a directory");
}

TEST_F(LoadInTempDir, BadContentFailsToUnmarshal) {
    writeConfig("");
    Config config;
    auto loaded = load(config);
    ASSERT_FALSE(loaded);
    EXPECT_THAT(loaded.error().text, StartsWith("syntax error at offset 0"));

    writeConfig(R"({"Root": 5})");
    // The same Config serves again, since the failed load before it changed nothing.
    loaded = load(config);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().text, "cannot put a number into field Root of type string");
}

}  // namespace
}  // namespace walltint
