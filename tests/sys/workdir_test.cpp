#include "sys/workdir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/temp_dir.hpp"

namespace walltint {
namespace {

// InDirectory moves the test into a fresh directory reached through a symbolic link, so
// the path kept in PWD differs from the one the system reports; it puts back the current
// directory and PWD afterwards.
class InDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
        ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
        if (const char* pwd = std::getenv("PWD")) savedPwd = pwd;
        here.emplace(dir / "link");
        reported = std::filesystem::current_path().string();
    }
    void TearDown() override {
        here.reset();
        if (savedPwd)
            ::setenv("PWD", savedPwd->c_str(), 1);
        else
            ::unsetenv("PWD");
    }

    test::TempDir dir;
    std::string reported;  // what the system reports for the current directory

private:
    std::optional<std::string> savedPwd;
    std::optional<test::CurrentDirectory> here;
};

TEST_F(InDirectory, TakesPwdWhenItLeadsHere) {
    ::setenv("PWD", (dir / "link").c_str(), 1);
    EXPECT_EQ(workingDirectory(), dir / "link");
}

TEST_F(InDirectory, AsksTheSystemWhenPwdCannotBeTrusted) {
    ASSERT_NE(reported, dir / "link");
    for (const char* pwd : {"link", "/", "/nonexistent/walltint"}) {
        ::setenv("PWD", pwd, 1);
        EXPECT_EQ(workingDirectory(), reported) << pwd;
    }
    ::unsetenv("PWD");
    EXPECT_EQ(workingDirectory(), reported);
}

}  // namespace
}  // namespace walltint
