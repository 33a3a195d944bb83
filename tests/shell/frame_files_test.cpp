#include <gtest/gtest.h>

#include <filesystem>

#include "ui_loading/frame_files.h"
#include "test_support.h"

TEST(FrameFiles, SortedByNameRegularFilesOnly) {
    shell_test::TempDir dir;
    for (const char* n : {"010.png", "002.png", "001.png", "100.png", "B.png", "a.png"}) {
        shell_test::write_file(dir.file(n), n);
    }
    std::filesystem::create_directory(dir.file("005.png"));
    const auto files = loading_frames::list_frame_files(dir.path());
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(std::filesystem::path(f).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"001.png", "002.png", "010.png", "100.png", "B.png", "a.png"}));

    const auto frames = loading_frames::read_frame_set(dir.path());
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0], QByteArray("001.png"));
    EXPECT_EQ(frames[3], QByteArray("100.png"));

    EXPECT_TRUE(loading_frames::list_frame_files(dir.file("missing")).empty());
}
