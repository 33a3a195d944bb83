#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/runtime_dir.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

mode_t mode_of(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Keeps the process's XDG_RUNTIME_DIR as it was.
class KeepRuntimeVariable {
public:
    KeepRuntimeVariable() {
        if (const char* v = std::getenv("XDG_RUNTIME_DIR")) old_ = v;
    }
    ~KeepRuntimeVariable() {
        if (old_) ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::optional<std::string> old_;
};

}  // namespace

TEST(RuntimeDir, UnsetVariableGetsAPrivateFolderASetOneIsKept) {
    KeepRuntimeVariable keep;
    shell_test::TempDir tmp;
    const std::string usual = tmp.path() + "/runtime-" + std::to_string(::getuid());

    ::setenv("XDG_RUNTIME_DIR", "/somewhere/set", 1);
    EXPECT_EQ(shell::provide_runtime_dir(tmp.path()), "");
    EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/somewhere/set");
    EXPECT_FALSE(fs::exists(usual));

    // Unset (or empty): the folder Qt would pick, made private.
    for (const bool empty : {false, true}) {
        if (empty) ::setenv("XDG_RUNTIME_DIR", "", 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(shell::provide_runtime_dir(tmp.path()), usual);
        EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), usual);
        EXPECT_EQ(mode_of(usual), 0700u);
    }

    // That folder open to others is not used: a private one of its own.
    ASSERT_EQ(::chmod(usual.c_str(), 0755), 0);
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string other = shell::provide_runtime_dir(tmp.path());
    EXPECT_NE(other, usual);
    EXPECT_EQ(other.rfind(usual + "-", 0), 0u) << other;
    EXPECT_EQ(mode_of(other), 0700u);
    EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), other);
}
