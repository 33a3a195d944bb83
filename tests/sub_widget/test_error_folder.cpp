// The clean-up dialog and its size and removal workers, on a temporary
// detect_error_img tree in the working folder.
#include <atomic>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

#include "game_variables/variables.h"
#include "popup_driver.h"
#include "sub_widget/cancel_registry.h"
#include "sub_widget/remove_detect_error_folder.h"
#include "test_env.h"

using namespace subw_test;

namespace {

const fs::path kDir = "detect_error_img";

void file(const fs::path& p, size_t bytes) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(kDir);
        mark = log_mark();
    }
    void TearDown() override { fs::remove_all(kDir); }
    // One count on the calling thread; every clock reading moves `step` s on.
    std::vector<QString> count(double step = 0.0, bool* finished = nullptr) {
        Calculate_Error_Detect_Folder_Worker w(nullptr, dmlog::get_logger("t"));
        double t = 0;
        w.now = [&] { return t += step; };
        std::vector<QString> texts;
        bool fin = false;
        QObject::connect(&w, &Calculate_Error_Detect_Folder_Worker::update_label_text,
                         [&](const QString& s) { texts.push_back(s); });
        QObject::connect(&w, &Calculate_Error_Detect_Folder_Worker::calculate_finish, [&] { fin = true; });
        w.run();
        if (finished) *finished = fin;
        return texts;
    }
    size_t mark = 0;
};

}  // namespace

TEST(FolderSizeText, UnitBoundaries) {
    const std::uint64_t K = 1024, M = K * K, G = M * K;
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 KB"},          {1023, "0 KB"},      {1024, "1 KB"},     {M, "1024 KB"},
        {M + 1, "1 MB"},      {G, "1024 MB"},      {G + 1, "1 GB"},    {5 * G * K, "5120 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(folder_size_text(bytes), text) << bytes;
}

TEST_F(FolderTest, SizeWorkerCountsSubFoldersAndSumsTheirTrees) {
    bool finished = true;
    EXPECT_TRUE(count(0, &finished).empty());   // no folder: no signal at all
    EXPECT_FALSE(finished);

    fs::create_directories(kDir);
    file(kDir / "loose.jpg", 5000);   // files directly inside: neither counted nor sized
    EXPECT_EQ(count(0, &finished), std::vector<QString>{"暫存檔大小: 0 KB,  共 0 個資料夾"});
    EXPECT_TRUE(finished);

    file(kDir / "a" / "1.jpg", 1024);
    file(kDir / "a" / "deep" / "er" / "2.jpg", 2048);
    fs::create_directories(kDir / "empty");
    file(kDir / "b" / "3.jpg", 1024 * 1024);
    // Throttle: with the clock still, only the final text.
    EXPECT_EQ(count(0), std::vector<QString>{"暫存檔大小: 1 MB,  共 3 個資料夾"});
    // Readings 0.125 s apart: one progress text per sub-folder.
    const auto texts = count(0.125);
    ASSERT_EQ(texts.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(texts[i].startsWith("正在計算暫存檔大小: ") && texts[i].endsWith(QString(",  共 %1 個資料夾").arg(i + 1)))
            << texts[i].toStdString();
    EXPECT_EQ(texts[3], "暫存檔大小: 1 MB,  共 3 個資料夾");
}

TEST_F(FolderTest, SizeWorkerEndsQuietlyOnAnUnreadableFile) {
    file(kDir / "a" / "1.jpg", 10);
    fs::create_symlink("/nonexistent/target", kDir / "a" / "dangling.jpg");
    bool finished = true;
    EXPECT_TRUE(count(0, &finished).empty());
    EXPECT_FALSE(finished);
}

TEST_F(FolderTest, RemovalWorkerClearsSubFoldersOnly) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"absent", [] {}, {}},
        {"a file of that name", [] { file(kDir, 3); }, {"detect_error_img"}},
        {"files and nested sub-folders",
         [] {
             file(kDir / "keep.jpg", 3);
             file(kDir / "a" / "x" / "1.jpg", 3);
             file(kDir / "b" / "2.jpg", 3);
         },
         {"detect_error_img", "detect_error_img/keep.jpg"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(kDir);
        c.make();
        my_var().loading_success_flag = my_var().loading_error_flag = false;
        mark = log_mark();
        Remove_Error_Detect_Folder_Worker w(nullptr, dmlog::get_logger("Remove_Detect_Error_Rolder"));
        w.run();
        EXPECT_TRUE(my_var().loading_success_flag) << c.name;
        EXPECT_FALSE(my_var().loading_error_flag) << c.name;
        EXPECT_TRUE(log_since(mark).empty()) << c.name;
        std::vector<std::string> left;
        if (fs::exists(kDir)) left.push_back(kDir.string());
        if (fs::is_directory(kDir))
            for (const auto& e : fs::recursive_directory_iterator(kDir)) left.push_back(e.path().string());
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(my_var().loading_cancel_thread_id.load(), sub_widget::current_os_thread_id());
    }
}

TEST_F(FolderTest, RemovalWorkerStopsAtTheNextEntryWhenCancelled) {
    const int n = 100;
    for (int i = 0; i < n; ++i) file(kDir / ("f" + std::to_string(i)) / "1.jpg", 1);
    my_var().loading_success_flag = my_var().loading_error_flag = false;
    my_var().loading_cancel_thread_id = 0;
    std::thread worker([] {
        Remove_Error_Detect_Folder_Worker w(nullptr, dmlog::get_logger("Remove_Detect_Error_Rolder"));
        w.run();
    });
    while (my_var().loading_cancel_thread_id == 0) std::this_thread::yield();
    const int ret = sub_widget::Cancel_Registry::instance().request(my_var().loading_cancel_thread_id);
    worker.join();
    ASSERT_EQ(ret, 1);
    EXPECT_TRUE(my_var().loading_error_flag);
    EXPECT_FALSE(my_var().loading_success_flag);
    EXPECT_TRUE(log_has(mark, "Remove_Detect_Error_Rolder|INFO|Remove_Error_Detect_Folder_Worker, 偵測到停止運行或是例外狀況"));
    int left = 0;
    for (const auto& e : fs::directory_iterator(kDir)) left += e.is_directory();
    EXPECT_GT(left, 0);
    EXPECT_LT(left, n);
}

TEST_F(FolderTest, RemovalWorkerReportsAFailedRemoval) {
    if (::geteuid() == 0) GTEST_SKIP() << "root removes read-only folders";
    file(kDir / "a" / "locked" / "1.jpg", 1);
    fs::permissions(kDir / "a" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    my_var().loading_success_flag = my_var().loading_error_flag = false;
    Remove_Error_Detect_Folder_Worker w(nullptr, dmlog::get_logger("Remove_Detect_Error_Rolder"));
    w.run();
    fs::permissions(kDir / "a" / "locked", fs::perms::owner_all);
    EXPECT_TRUE(my_var().loading_error_flag);
    const auto lines = log_since(mark);
    EXPECT_TRUE(log_has(mark, "Remove_Detect_Error_Rolder|INFO|Remove_Error_Detect_Folder_Worker, 偵測到其他例外狀況"));
    EXPECT_FALSE(log_has(mark, "Remove_Detect_Error_Rolder|INFO|Remove_Error_Detect_Folder_Worker, 偵測到停止運行或是例外狀況"));
}

TEST_F(FolderTest, DialogAnimatesCountsAndShowsTheRemoveButton) {
    my_var().loading_frame_30 = numbered_frames(100, 30);
    QWidget parent;
    parent.setGeometry(0, 0, 800, 600);
    auto* d = new Remove_Detect_Error_Folder(&parent);
    EXPECT_EQ(d->pos(), parent.frameGeometry().center() - QPoint(299, 299));
    EXPECT_EQ(&d->loading_frame, &my_var().loading_frame_30);
    EXPECT_TRUE(d->btn_remove->isHidden());
    EXPECT_EQ(d->label_text->text(), "正在計算暫存檔大小: 0 KB,  共 0 個資料夾");
    EXPECT_FALSE(d->calculate_thread->isRunning());
    EXPECT_EQ(d->btn_remove->geometry(), QRect(20, 150, 200, 35));

    auto shown = [&] { return frame_number(d->label_loading_img->pixmap()); };
    std::vector<int> seen;
    for (int i = 0; i < 65; ++i) {   // the count has not ended: the loop repeats
        d->update_loading_label();
        seen.push_back(shown());
    }
    EXPECT_EQ(seen[59], 59);
    EXPECT_EQ(seen[60], 0);
    EXPECT_EQ(seen[64], 4);
    d->calculate_finish_flag = true;
    for (int i = 0; i < 55 + 40; ++i) d->update_loading_label();
    EXPECT_EQ(shown(), 99);
    EXPECT_TRUE(d->btn_remove->isHidden());
    d->loading_timer->start(20);
    d->update_loading_label();   // the tick after frame 99
    EXPECT_FALSE(d->btn_remove->isHidden());
    EXPECT_FALSE(d->loading_timer->isActive());
    EXPECT_EQ(d->loading_frame_cou, 101);
    EXPECT_EQ(shown(), 99);
    delete d;
    my_var().loading_frame_30.clear();
}

TEST_F(FolderTest, DialogRemovesThroughThePopupAndReports) {
    file(kDir / "a" / "1.jpg", 1);
    file(kDir / "keep.jpg", 1);
    QWidget parent;
    auto* d = new Remove_Detect_Error_Folder(&parent);
    std::vector<QString> boxes;
    d->outcome_box = [&](QWidget*, const QString& t) { boxes.push_back(t); };
    for (int round = 0; round < 2; ++round) {   // a second removal finds nothing and succeeds again
        Popup_Driver drv;
        d->btn_remove_clicked();
    }
    EXPECT_EQ(boxes, (std::vector<QString>(2, "清除暫存檔成功, 可以關閉此視窗離開")));
    EXPECT_EQ(d->label_text->text(), "清除暫存檔成功, 可以關閉此視窗離開");
    EXPECT_FALSE(fs::exists(kDir / "a"));
    EXPECT_TRUE(fs::exists(kDir / "keep.jpg"));
    delete d;
}

TEST_F(FolderTest, ClosingDuringTheCountStopsAndWaitsForTheWorker) {
    file(kDir / "a" / "1.jpg", 1);
    QWidget parent;
    QPointer<Remove_Detect_Error_Folder> d = new Remove_Detect_Error_Folder(&parent);
    // The count is held at its first clock reading until asked to stop.
    Calculate_Error_Detect_Folder_Worker* w = d->calculate_worker.get();
    std::atomic<bool> inside{false};
    w->now = [w, &inside] {
        inside = true;
        while (!w->stop_requested) std::this_thread::yield();
        return 0.0;
    };
    d->open_close_anim->open_animation->setCurrentTime(500);   // starts the timer and the count
    while (!inside) std::this_thread::yield();
    EXPECT_TRUE(d->calculate_thread->isRunning());
    d->on_close();
    d->open_close_anim->close_animation->setCurrentTime(500);   // ends with close
    ASSERT_FALSE(d.isNull());
    EXPECT_FALSE(d->calculate_thread->isRunning());
    EXPECT_FALSE(d->loading_timer->isActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.isNull());
}
