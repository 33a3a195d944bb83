// The feedback and error-report dialogs with their workers, against a
// loopback object store.
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <fstream>
#include <gtest/gtest.h>

#include "game_variables/variables.h"
#include "popup_driver.h"
#include "sub_widget/feedback.h"
#include "sub_widget/send_app_log.h"
#include "sub_widget/upload_host.h"
#include "sub_widget/watched_work.h"
#include "test_env.h"
#include "cloud_server.h"
#include "updater/updater.h"

using namespace subw_test;

namespace {

class Host : public QWidget, public Upload_Host {
public:
    std::shared_ptr<updater::Updater> u;
    std::shared_ptr<updater::Updater> updater_client() const override { return u; }
};

struct Box {
    QString title, text;
};

enum class Act { Ok, Fail, Cancel };

class UploadDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        my_var().USER_NAME.set("abc_1");
        host.setGeometry(0, 0, 800, 600);  // the dialogs, centred on it, fit the 800 x 600 test screen
        host.u = std::make_shared<updater::Updater>(server().settings(work_dir()));
        server().set_upload_status(200);
        mark = log_mark();
    }
    static cloud_test::CloudServer& server() {
        static cloud_test::CloudServer s;
        return s;
    }
    void TearDown() override {
        server().set_upload_stall(false);
        server().set_upload_trickle(false);
    }
    // The driver for one exchange. Cancel: the store holds the upload and
    // the cancel is clicked once the worker has recorded itself.
    std::unique_ptr<Popup_Driver> driver(Act act) {
        server().set_upload_status(act == Act::Fail ? 500 : 200);
        server().set_upload_stall(act == Act::Cancel);
        my_var().loading_cancel_thread_id = 0;
        return std::make_unique<Popup_Driver>([act](Loading_Popup* p) {
            if (act == Act::Cancel && !p->btn_close->isHidden() && my_var().loading_cancel_thread_id != 0)
                p->btn_close->click();
        });
    }
    template <class D>
    D* open() {
        auto* d = new D(&host);
        d->info_box = [this](QWidget*, const QString& t, const QString& x) { boxes.push_back({t, x}); };
        d->open_close_anim->open_animation->setCurrentTime(500);
        return d;
    }
    Host host;
    std::vector<Box> boxes;
    size_t mark = 0;
};

const QString kThanks = "謝謝您的回饋, 小編已經收到囉";
const QString kFailed = "上傳失敗, 請確認網路狀態是否可上網再重新上傳, 如果一直無法上傳請聯絡開發人員";

}  // namespace

TEST_F(UploadDialogTest, FeedbackFrameAndRefusedSends) {
    Feedback* d = open<Feedback>();
    EXPECT_EQ(d->windowTitle(), "意見回饋");
    EXPECT_EQ(d->size(), QSize(600, 560));
    EXPECT_EQ(d->parentWidget(), nullptr);
    EXPECT_EQ(d->pos() + d->rect().center(), host.frameGeometry().center());
    EXPECT_EQ(d->btn_exit->geometry(), QRect(550, 20, 30, 30));
    EXPECT_TRUE(d->testAttribute(Qt::WA_DeleteOnClose));
    Popup_Driver drv;
    d->btn_send_clicked();   // empty text: nothing at all
    EXPECT_EQ(drv.popups_seen(), 0);
    EXPECT_TRUE(boxes.empty());
    delete d;
}

TEST_F(UploadDialogTest, FeedbackSendReportsEachOutcome) {
    struct Case {
        Act act;
        std::vector<QString> box_texts;
        bool text_kept;
        std::vector<std::string> lines;   // in this order
    };
    const Case cases[] = {
        {Act::Ok, {kThanks}, false, {"Feedback|INFO|OK"}},
        {Act::Fail, {kFailed}, true, {"Feedback|INFO|網路連錯誤"}},
        {Act::Cancel, {}, true,
         {"Loading_Popup|INFO|loading_cancel_thread_id, ret: 1",
          "Feedback|INFO|Send_Feedback_Worker, 偵測到停止運行或是例外狀況",
          "Feedback|INFO|user cancel Loading_Popup window"}},
    };
    for (const Case& c : cases) {
        boxes.clear();
        mark = log_mark();
        const size_t before = server().uploads().size();
        Feedback* d = open<Feedback>();
        d->text_edit->setPlainText("  needs a bigger map \n");
        {
            auto drv = driver(c.act);
            d->btn_send_clicked();
        }
        server().set_upload_stall(false);
        std::vector<QString> texts;
        for (const Box& b : boxes) texts.push_back(b.text);
        EXPECT_EQ(texts, c.box_texts);
        EXPECT_EQ(!d->text_edit->toPlainText().isEmpty(), c.text_kept);
        auto lines = log_since(mark);
        size_t at = 0;
        for (const auto& want : c.lines) {
            while (at < lines.size() && lines[at] != want) ++at;
            EXPECT_LT(at, lines.size()) << "missing or out of order: " << want;
        }
        if (c.act == Act::Ok) {
            ASSERT_EQ(server().uploads().size(), before + 1);
            const auto up = server().uploads().back();
            EXPECT_EQ(up.body, "  needs a bigger map \n");   // sent untrimmed
            EXPECT_EQ(up.name, "DUSKMERE/feedback/abc_1/feedback_20240131_09_05_07.txt");
        }
        EXPECT_FALSE(d->btn_send_thread->isRunning());
        delete d;
    }
}

namespace {

// The longest wait between two ticks of a 20 ms timer on the GUI thread, as
// the main window's status panels and exception watch would see it.
class Gui_Heartbeat {
public:
    Gui_Heartbeat() {
        since_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, since_.restart()); });
        timer_.start(20);
    }
    qint64 longest_gap_ms() const { return std::max(longest_, since_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

}  // namespace

TEST_F(UploadDialogTest, CancelAgainstASlowStoreEndsQuicklyAndTheWindowKeepsAnswering) {
    struct Case {
        const char* what;
        bool stall, trickle;
    };
    for (const Case& c : {Case{"store that never answers", true, false}, Case{"store that trickles", false, true}}) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        mark = log_mark();
        server().set_upload_status(200);
        server().set_upload_stall(c.stall);
        server().set_upload_trickle(c.trickle);
        my_var().loading_cancel_thread_id = 0;
        Feedback* d = open<Feedback>();
        d->text_edit->setPlainText("slow store");
        QElapsedTimer since_recorded, since_cancel;
        std::unique_ptr<Gui_Heartbeat> beat;
        {
            // Once the upload has waited on the store for a while, cancel.
            Popup_Driver drv([&](Loading_Popup* p) {
                if (my_var().loading_cancel_thread_id == 0 || since_cancel.isValid()) return;
                if (!since_recorded.isValid()) since_recorded.start();
                if (since_recorded.elapsed() < 800) return;
                beat = std::make_unique<Gui_Heartbeat>();
                since_cancel.start();
                p->btn_close->click();
            });
            d->btn_send_clicked();
        }
        ASSERT_TRUE(since_cancel.isValid());
        EXPECT_LT(since_cancel.elapsed(), 1500);
        EXPECT_LT(beat->longest_gap_ms(), 1500);
        EXPECT_FALSE(d->btn_send_thread->isRunning());
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(log_has(mark, "Feedback|INFO|Send_Feedback_Worker, 偵測到停止運行或是例外狀況"));
        EXPECT_TRUE(log_has(mark, "Feedback|INFO|user cancel Loading_Popup window"));
        EXPECT_FALSE(log_has(mark, "Feedback|INFO|網路連錯誤"));
        EXPECT_FALSE(d->text_edit->toPlainText().isEmpty());
        server().set_upload_stall(false);
        server().set_upload_trickle(false);
        delete d;
    }
}

TEST_F(UploadDialogTest, WaitForAWorkerAfterTheCloseFlagKeepsTheWindowAnswering) {
    // The close flag ends the pop-up while the store holds the upload; the
    // dialog waits for the worker's real outcome without freezing.
    server().set_upload_stall(true);
    Feedback* d = open<Feedback>();
    d->text_edit->setPlainText("x");
    std::unique_ptr<Gui_Heartbeat> beat;
    QElapsedTimer since_close;
    QTimer release;
    release.setSingleShot(true);
    release.setTimerType(Qt::PreciseTimer);
    QObject::connect(&release, &QTimer::timeout, [] { server().set_upload_stall(false); });
    {
        Popup_Driver drv([&](Loading_Popup*) {
            if (my_var().loading_cancel_thread_id == 0 || since_close.isValid()) return;
            beat = std::make_unique<Gui_Heartbeat>();
            since_close.start();
            my_var().loading_close_flag = true;
            release.start(2500);
        });
        my_var().loading_cancel_thread_id = 0;
        d->btn_send_clicked();
    }
    ASSERT_TRUE(since_close.isValid());
    EXPECT_GE(since_close.elapsed(), 2000);   // it did wait for the worker
    EXPECT_LT(beat->longest_gap_ms(), 1500);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kThanks);
    delete d;
}

TEST_F(UploadDialogTest, FeedbackWithoutUpdaterFails) {
    host.u.reset();
    Feedback* d = open<Feedback>();
    d->text_edit->setPlainText("x");
    {
        Popup_Driver drv;
        d->btn_send_clicked();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "錯誤");
    EXPECT_TRUE(log_has(mark, "Feedback|INFO|網路連錯誤"));
    delete d;
}

TEST_F(UploadDialogTest, ThankYouOnlyForAReportedSuccess) {
    // The upload fails; before the dialog reports, another pop-up (a run
    // start) is built, which clears the outcome flags, and a close ends ours.
    Feedback* d = open<Feedback>();
    d->text_edit->setPlainText("x");
    {
        server().set_upload_status(500);
        Popup_Driver drv([](Loading_Popup*) {
            if (my_var().loading_error_flag) {
                auto* run_start = new Loading_Popup(nullptr, false);
                delete run_start;
                my_var().loading_close_flag = true;
            }
        });
        d->btn_send_clicked();
    }
    EXPECT_FALSE(my_var().loading_success_flag || my_var().loading_error_flag);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kFailed);
    EXPECT_FALSE(d->text_edit->toPlainText().isEmpty());
    delete d;
}

TEST_F(UploadDialogTest, ErrorReportModesAndUploads) {
    {
        std::ofstream(work_dir() / my_var().app_log_name) << "line 1\nline 2\n";
    }
    Send_App_Log* d = open<Send_App_Log>();
    EXPECT_EQ(d->windowTitle(), "錯誤回報");
    EXPECT_EQ(d->comboBox_mode->count(), 2);
    EXPECT_TRUE(d->btn_send->isHidden());
    EXPECT_TRUE(d->todoView->isHidden());
    d->btn_send_clicked();   // mode 0: nothing
    EXPECT_TRUE(boxes.empty());
    d->comboBox_mode->setCurrentIndex(1);
    EXPECT_FALSE(d->btn_send->isHidden());
    EXPECT_TRUE(d->todoView->isHidden());

    struct Case {
        Act act;
        std::vector<QString> box_texts;
        int mode_after;
    };
    for (const Case& c : {Case{Act::Fail, {kFailed}, 1}, Case{Act::Cancel, {}, 1}, Case{Act::Ok, {kThanks}, 0}}) {
        boxes.clear();
        mark = log_mark();
        {
            auto drv = driver(c.act);
            d->btn_send_clicked();
        }
        server().set_upload_stall(false);
        std::vector<QString> texts;
        for (const Box& b : boxes) texts.push_back(b.text);
        EXPECT_EQ(texts, c.box_texts);
        EXPECT_EQ(d->comboBox_mode->currentIndex(), c.mode_after);
        EXPECT_EQ(d->btn_send->isHidden(), c.mode_after == 0);
        if (c.act == Act::Cancel) {
            EXPECT_TRUE(log_has(mark, "Send_App_Log|INFO|Send_Error_Log_Worker, 偵測到停止運行或是例外狀況"));
        }
    }
    const auto up = server().uploads().back();
    EXPECT_EQ(up.name, "DUSKMERE/error_log_upload_by_user/abc_1/app_20240131_09_05_07.log");
    EXPECT_EQ(up.body, "line 1\nline 2\n");
    delete d;
}

TEST_F(UploadDialogTest, ErrorLogWorkerWithoutModeEndsWithError) {
    Send_App_Log* d = open<Send_App_Log>();
    {
        Popup_Driver drv;
        sub_widget::run_under_popup(d, d->btn_send_thread);
    }
    EXPECT_TRUE(my_var().loading_error_flag);
    const auto lines = log_since(mark);
    auto net = std::find(lines.begin(), lines.end(), "Send_App_Log|INFO|網路連錯誤");
    ASSERT_NE(net, lines.end());
    EXPECT_NE(std::find_if(lines.begin(), net, [](const std::string& l) { return l.rfind("Send_App_Log|ERROR|", 0) == 0; }),
              net);
    delete d;
}

TEST_F(UploadDialogTest, ErrorReportFolderModeUploadsTheChosenFolder) {
    // The selector offers no item for this mode; a third item reaches it.
    fs::create_directories(work_dir() / "detect_error_img" / "f1");
    std::ofstream(work_dir() / "detect_error_img" / "f1" / "a.jpg") << "jpg";
    Send_App_Log* d = open<Send_App_Log>();
    d->model->todos = {{false, "detect_error_img/f1"}, {true, "other"}};
    Q_EMIT d->model->layoutChanged();
    d->comboBox_mode->addItem("images");
    d->comboBox_mode->setCurrentIndex(2);
    EXPECT_FALSE(d->todoView->isHidden());

    d->btn_send_clicked();   // nothing selected
    EXPECT_TRUE(log_has(mark, "Send_App_Log|INFO|請至少選一個"));
    EXPECT_TRUE(boxes.empty());

    d->todoView->setCurrentIndex(d->model->index(0));
    const size_t before = server().uploads().size();
    {
        auto drv = driver(Act::Ok);
        d->btn_send_clicked();
    }
    ASSERT_EQ(server().uploads().size(), before + 1);
    const std::string name = server().uploads().back().name;
    EXPECT_EQ(name.rfind("DUSKMERE/detect_error/abc_1", 0), 0u) << name;
    EXPECT_NE(name.find("f1/a.jpg"), std::string::npos) << name;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kThanks);
    EXPECT_EQ(d->model->todos, (std::vector<TodoModel::Row>{{true, "other"}}));
    EXPECT_EQ(d->comboBox_mode->currentIndex(), 0);
    EXPECT_TRUE(d->todoView->isHidden());
    delete d;
    fs::remove_all(work_dir() / "detect_error_img");
}

// A dialog centred on a window near the screen's corner, or on one taller
// than the screen, would stand partly off the screen: it opens inside the
// screen's available area instead, at its own size.
TEST_F(UploadDialogTest, DialogsOpenInsideTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QRect& at : {QRect(500, 400, 800, 600), QRect(-300, -200, 800, 900), QRect(0, 0, 800, 900)}) {
        host.setGeometry(at);
        for (QDialog* d : std::initializer_list<QDialog*>{open<Feedback>(), open<Send_App_Log>()}) {
            EXPECT_TRUE(screen.contains(d->geometry())) << d->windowTitle().toStdString() << " at "
                                                        << d->x() << "," << d->y() << " on a window at " << at.x()
                                                        << "," << at.y();
            EXPECT_EQ(d->size(), d->windowTitle() == "意見回饋" ? QSize(600, 560) : QSize(600, 600));
            delete d;
        }
    }
}
