#pragma once

// Runs the built program over a working directory of its own: config.json with a neutral
// tint, an empty cache (images/), a collection, and in bin/, first on the program's PATH, a
// stand-in hyprctl that answers as today's hyprctl and hyprpaper do.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/png_encode.hpp"
#include "raster/raster.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "sys/unique_fd.hpp"

extern char** environ;

namespace walltint::test {

// logStamp matches the local date and time that begin each line the program logs.
inline const std::string logStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

// The answers of hyprctl 0.57 with hyprpaper 0.8.4, as seen on a real desktop. Every request
// but wallpaper is refused, whether a daemon runs or not. wallpaper splits its argument at the
// commas not written as "\," and trims each field; it answers nothing when it shows the file,
// whose path the stand-in writes to the file shown beside bin/, and names a path it cannot find.
inline const std::string currentRefusal = "printf 'error: invalid hyprpaper request\\n'; exit 1";
inline const std::string currentWallpaper = R"(fields=$(printf '%s' "$3" | sed 's/\\,/\x01/g')
    IFS=,; set -f; set -- $fields; unset IFS
    path=$(printf '%s' "$2" | tr '\001' , | sed 's/^[[:blank:]]*//; s/[[:blank:]]*$//')
    [ -f "$path" ] || { printf 'error: bad path: %s\n' "$path"; exit 1; }
    printf '%s' "$path" > "$(dirname "$0")/../shown")";

struct RunOutcome {
    std::string out, err;
    int status = -1;  // the exit status; a program that does not exit by itself fails the test
};

// Where start sends an output stream, other than to a descriptor of the caller's.
inline constexpr int toNullDevice = -1;
inline constexpr int closedStream = -2;

// contentOf is what the file fd holds, read from its start.
inline std::string contentOf(int fd) {
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()));
        if (n < 0 && errno == EINTR) continue;
        EXPECT_GE(n, 0) << "errno " << errno;
        if (n <= 0) return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

class WalltintRun {
public:
    WalltintRun() {
        for (const char* sub : {"images", "collection", "collection/chsck", "bin"})
            EXPECT_EQ(::mkdir((dir / sub).c_str(), 0755), 0) << sub;
        tint(R"("Colorize": [0, 0, 0], "Contrast": 0, "Gamma": 1)");
        hyprctl("#!/bin/sh\ncase \"$2\" in\nwallpaper) " + currentWallpaper + ";;\n*) " +
                currentRefusal + ";;\nesac\n");
    }

    // config replaces config.json with json.
    void config(const std::string& json) const { writeFile(dir / "config.json", json); }

    // tint sets the tint members of config.json, its collection the one here.
    void tint(const std::string& members) const {
        config("{" + members + R"(, "Root": "collection"})");
    }

    // hyprctl replaces the stand-in with the shell script given.
    void hyprctl(std::string_view script) const { writeFile(dir / "bin/hyprctl", script, 0755); }

    // picture puts a source into the collection.
    void picture(const std::string& name, std::string_view content) const {
        writeFile(dir / "collection/chsck/" + name, content);
    }

    std::string images() const { return dir / "images"; }
    std::string cachePath(const std::string& name) const { return dir / "images/" + name; }

    // run runs the program to its end; environment entries ("NAME=value") are added to the
    // little it gets.
    RunOutcome run(const std::vector<std::string>& environment = {}) const {
        return runOnPath(searchPath(), environment);
    }

    // runUnder is run with the program started by command, which ends in the option that
    // leaves the rest of the line to the program ({"/usr/bin/prlimit", "--as=N", "--"}).
    RunOutcome runUnder(const std::vector<std::string>& command) const {
        return runOnPath(searchPath(), command);
    }

    // runOnPath is run with PATH set to path in place of bin/ and the system's directories.
    RunOutcome runOnPath(const std::string& path,
                         const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> args = arguments(path);
        args.insert(args.end() - 1, environment.begin(), environment.end());
        return runEnv(std::move(args));
    }

    // runWith is run with these command-line arguments after the program's name.
    RunOutcome runWith(const std::vector<std::string>& programArguments) const {
        std::vector<std::string> args = arguments(searchPath());
        args.insert(args.end(), programArguments.begin(), programArguments.end());
        return runEnv(std::move(args));
    }

    // start runs the program without waiting for it, reading the null device; each of its
    // output streams goes to the null device, to a descriptor of the caller's, or is closed
    // (closedStream). A command starts it as for runUnder. The caller waits for the process
    // it gives.
    pid_t start(int out = toNullDevice, int err = toNullDevice,
                const std::vector<std::string>& command = {}) const {
        std::vector<std::string> args = arguments(searchPath());
        args.insert(args.end() - 1, command.begin(), command.end());
        return spawn(std::move(args), out, err);
    }

    TempDir dir;

private:
    // runEnv runs /usr/bin/env with args to the program's end.
    static RunOutcome runEnv(std::vector<std::string> args) {
        // Files in memory take both streams whole, with no reading while the program runs.
        UniqueFd out(::memfd_create("standard output", MFD_CLOEXEC));
        UniqueFd err(::memfd_create("standard error", MFD_CLOEXEC));
        EXPECT_TRUE(out.get() >= 0 && err.get() >= 0) << "errno " << errno;
        pid_t pid = spawn(std::move(args), out.get(), err.get());
        if (pid < 0) return {};
        int status = waitFor(pid);
        bool exited = WIFEXITED(status);
        EXPECT_TRUE(exited) << "wait status " << status;
        return {contentOf(out.get()), contentOf(err.get()), exited ? WEXITSTATUS(status) : -1};
    }

    std::string searchPath() const { return dir / "bin" + ":/usr/bin:/bin"; }

    std::vector<std::string> arguments(const std::string& path) const {
        return {"env",          "-i",           "-C", dir.path(), "PWD=" + dir.path(),
                "PATH=" + path, WALLTINT_BINARY};
    }

    // spawn starts /usr/bin/env with args, its output streams sent as start says; -1 when
    // it could not start.
    static pid_t spawn(std::vector<std::string> args, int out, int err) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        for (auto [fd, to] : {std::pair{1, out}, std::pair{2, err}}) {
            if (to == toNullDevice)
                posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
            else if (to == closedStream)
                posix_spawn_file_actions_addclose(&actions, fd);
            else
                posix_spawn_file_actions_adddup2(&actions, to, fd);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        int error = posix_spawn(&pid, "/usr/bin/env", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0);
        return error == 0 ? pid : -1;
    }
};

// encoded is img as a PNG file.
inline std::string encoded(const RGBAImage& img) {
    std::string file;
    auto written = encodePng(img, [&file](std::span<const uint8_t> bytes) -> Result<void> {
        file.append(bytes.begin(), bytes.end());
        return {};
    });
    EXPECT_TRUE(written.has_value());
    return file;
}

// noiseImage is an opaque picture of random pixels, which no compression shrinks much.
inline RGBAImage noiseImage(int64_t width, int64_t height, unsigned seed) {
    RGBAImage img(rect(0, 0, width, height));
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < img.pix.size(); ++i)
        img.pix[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
    return img;
}

// noisePng is noiseImage as a PNG file.
inline std::string noisePng(int64_t width, int64_t height, unsigned seed) {
    return encoded(noiseImage(width, height, seed));
}

}  // namespace walltint::test
