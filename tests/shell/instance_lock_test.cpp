#include <gtest/gtest.h>

#include <filesystem>

#include "shell/instance_lock.h"
#include "test_support.h"

using shell_test::TempDir;

TEST(InstanceLock, TakesSmallestNumberNotHeldByARunningCopy) {
    TempDir dir;
    InstanceLock first = InstanceLock::acquire(dir.path());
    ASSERT_EQ(first.number(), 1);
    EXPECT_EQ(first.log_name(), "app_log_1.log");

    // A second copy while the first runs (its log file is locked) takes 2.
    InstanceLock second = InstanceLock::acquire(dir.path());
    EXPECT_EQ(second.number(), 2);
    EXPECT_EQ(second.log_path(), dir.file("app_log_2.log"));

    InstanceLock third = InstanceLock::acquire(dir.path());
    EXPECT_EQ(third.number(), 3);

    // Copy 2 ends: the next copy takes 2 while 1 and 3 still run.
    second.release();
    InstanceLock again = InstanceLock::acquire(dir.path());
    EXPECT_EQ(again.number(), 2);
}

TEST(InstanceLock, EmptiesALeftoverLogAndSkipsWhatIsNotAFile) {
    TempDir dir;
    shell_test::write_file(dir.file("app_log_1.log"), "old run\n");
    std::filesystem::create_directory(dir.file("app_log_2.log"));
    {
        InstanceLock one = InstanceLock::acquire(dir.path());
        EXPECT_EQ(one.number(), 1);
        EXPECT_EQ(std::filesystem::file_size(dir.file("app_log_1.log")), 0u);
        // A folder in the way is left alone and its number skipped.
        InstanceLock next = InstanceLock::acquire(dir.path());
        EXPECT_EQ(next.number(), 3);
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("app_log_2.log")));
    }
    EXPECT_THROW(
        {
            InstanceLock a = InstanceLock::acquire(dir.path(), 1);
            InstanceLock b = InstanceLock::acquire(dir.path(), 1);
        },
        std::runtime_error);
}
