#include <gtest/gtest.h>

#include "platform/qt_shell.h"

using namespace platform;

// Only refusals are exercised: an accepted target would start a real handler.
TEST(ShellOpen, RefusesEmptyAndForeignSchemes) {
    for (const char* target : {"", "javascript:alert(1)", "smb://host/share", "ftp://host/file",
                               "vbscript:run", "ht!tp://bad"})
        EXPECT_FALSE(open_with_shell_qt(target)) << target;
}
