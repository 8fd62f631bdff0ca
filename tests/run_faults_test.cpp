// Faults around a run rather than in its picture: standard streams that nobody reads, files
// that are not files, a control tool gone wrong. Each must end the run with its step's
// outcome, never with a signal or a run that does not end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "reference/png_reader.hpp"
#include "support/recording_run.hpp"

namespace walltint {
namespace {

using test::endsWithFatal;
using test::RecordingRun;

// A pipe whose reader has gone, as when `walltint | head -n1` has read its line.
int pipeWithoutReader() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    return fds[1];
}

TEST(RunFaults, OutputStreamsNobodyReadsDoNotEndTheRun) {
    struct Case {
        std::string name;
        int out, err;
    } cases[] = {
        {"standard output closed", test::closedStream, test::toNullDevice},
        {"standard error closed", test::toNullDevice, test::closedStream},
        {"standard output's reader gone", pipeWithoutReader(), test::toNullDevice},
        {"standard error's reader gone", test::toNullDevice, pipeWithoutReader()},
        {"both closed", test::closedStream, test::closedStream},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRun run;
        int status = test::waitFor(run.start(c.out, c.err));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        EXPECT_EQ(decodePngFileIndependently(run.cachePath("noise")).error, "");
        EXPECT_EQ(run.requests(), "preload\nwallpaper\nunload\n");
        for (int fd : {c.out, c.err}) {
            if (fd >= 0) ::close(fd);
        }
    }
}

// Opening a FIFO would wait for a writer forever; it is not read either, as a directory is
// not.
TEST(RunFaults, FifoNamedLikeAPictureEndsTheRunAtDecode) {
    for (std::string target : {"", "elsewhere"}) {
        SCOPED_TRACE(target.empty() ? "a FIFO" : "a link to a FIFO");
        RecordingRun run;
        std::string source = run.dir / "collection/chsck/noise.png";
        ASSERT_EQ(::unlink(source.c_str()), 0);
        std::string fifo = target.empty() ? source : run.dir / target;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        if (!target.empty()) {
            ASSERT_EQ(::symlink(fifo.c_str(), source.c_str()), 0);
        }

        test::RunOutcome r = run.run();
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(endsWithFatal(r.err, "decode failed: image: unknown format")) << r.err;
        EXPECT_EQ(run.requests(), "");
        EXPECT_EQ(test::directoryEntries(run.images()), std::vector<std::string>{});
    }
}

TEST(RunFaults, FifoAsConfigurationEndsTheRunAtItsOpen) {
    RecordingRun run;
    ASSERT_EQ(::unlink((run.dir / "config.json").c_str()), 0);
    ASSERT_EQ(::mkfifo((run.dir / "config.json").c_str(), 0644), 0);
    test::RunOutcome r = run.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(
        endsWithFatal(r.err, "Couldn't open config file!read ./config.json: Invalid argument"))
        << r.err;
    EXPECT_EQ(run.requests(), "");
}

// The tool's standard error is never shown, so none of it is kept; its answer is kept only
// up to a bound far above any real one, so that a tool gone wrong cannot exhaust the memory.
TEST(RunFaults, ControlToolThatWritesTooMuch) {
    struct Case {
        std::string answer, fatal;  // no fatal line when the run succeeds
    } cases[] = {
        {"head -c 100000000 /dev/zero >&2; printf 'ok\\n'", ""},
        {"head -c 1048577 /dev/zero", "preload failed!standard output longer than 1048576 bytes"},
        {"yes", "preload failed!standard output longer than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        RecordingRun run;
        run.answering(c.answer);
        test::RunOutcome r = run.run();
        if (c.fatal.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(run.requests(), "preload\nwallpaper\nunload\n");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(endsWithFatal(r.err, c.fatal)) << r.err.substr(0, 2000);
            EXPECT_EQ(run.requests(), "preload\n");
        }
    }
}

}  // namespace
}  // namespace walltint
