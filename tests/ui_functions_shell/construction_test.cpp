// Both construction steps on the sample data, and what the page set-ups put
// into the selectors.
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <QTimer>
#include <QWheelEvent>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <fstream>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "game_ctrl/main_app_view.h"
#include "image_files/image_files.h"
#include "shell_fixture.h"
#include "sub_widget/version_log.h"
#include "ui_functions/guide_document.h"
#include "ui_functions/ui_main_window.h"

using namespace shelltest;

TEST(Construction, FirstStepShowsHomeHiddenTransparentWithIdleTimer) {
    ShellFixture f;
    UIFunctions& w = f.window();
    EXPECT_EQ(w.ui->stackedWidget->currentWidget()->objectName(), "home");
    EXPECT_EQ(w.windowTitle(), "Duskmere AUTO - Tarnvellisk - 1");
    EXPECT_FALSE(w.isVisible());
    EXPECT_DOUBLE_EQ(w.windowOpacity(), 0.0);
    EXPECT_FALSE(w.returStatus());
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    ASSERT_NE(w.detect_exception_timer, nullptr);
    EXPECT_FALSE(w.detect_exception_timer->isActive());
    EXPECT_TRUE(w.ui->toggleButton->isCheckable());
    // The home button carries the pressed colour, the six others the rest colour.
    EXPECT_TRUE(w.ui->btn_home->styleSheet().endsWith("background-color: #3e4249;")) << w.ui->btn_home->styleSheet().toStdString();
    for (QPushButton* b : {w.ui->btn_guide, w.ui->btn_about, w.ui->btn_afk_point_setting, w.ui->btn_hotkey_setting,
                           w.ui->btn_bg_setting, w.ui->btn_setting}) {
        EXPECT_TRUE(b->styleSheet().endsWith("background-color: #252930;")) << b->objectName().toStdString();
    }
}

TEST(Construction, SecondStepOnTheSampleData) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();

    // Seven font registrations, one line each, whether or not the file exists.
    const std::string log = f.log();
    int font_lines = 0;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("Main_UI|INFO|[", 0) == 0) ++font_lines;
    }
    EXPECT_EQ(font_lines, 7) << log;

    EXPECT_EQ(w.ui->titleRightInfo->text(), "Duskmere AUTO - Tarnvellisk - 1");
    EXPECT_EQ(w.ui->label_username->text(), "USER NAME: tester01");
    EXPECT_EQ(w.ui->version->text(), "v2.10.0");
    EXPECT_EQ(w.ui->label_status->styleSheet(), "color: #EA5783");
    EXPECT_FALSE(w.ui->btn_stop->isEnabled());
    for (QWidget* hidden : {static_cast<QWidget*>(w.ui->btn_bg_return_base),
                            static_cast<QWidget*>(w.ui->checkBox_auto_atk_enemy),
                            static_cast<QWidget*>(w.ui->label_bf_map_level),
                            static_cast<QWidget*>(w.ui->comboBox_bf_map_level),
                            static_cast<QWidget*>(w.ui->slider_timeout),
                            static_cast<QWidget*>(w.ui->label_slider_timeout),
                            static_cast<QWidget*>(w.ui->comboBox_HP_size)}) {
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    }
    for (QWidget* off : {static_cast<QWidget*>(w.ui->comboBox_bg_setting_list_windows),
                         static_cast<QWidget*>(w.ui->btn_bg_setting_bind),
                         static_cast<QWidget*>(w.ui->btn_bg_setting_check_bg_screen),
                         static_cast<QWidget*>(w.ui->slider_timeout)}) {
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    }
    EXPECT_TRUE(w.ui->btn_bg_setting_check_init->isEnabled());
    ASSERT_NE(w.version_log_win, nullptr);
    EXPECT_FALSE(w.version_log_win->isVisible());

    // The large logo is decoded at the label's height, not at full size.
    EXPECT_FALSE(w.temp_img.isNull());
    EXPECT_EQ(w.temp_img.height(), w.ui->about_label->height());
    EXPECT_LT(w.temp_img.width(), 9385);

    // The busy-animation frames of both sizes: every file of each folder.
    struct Frames {
        const std::vector<cv::Mat>& list;
        std::size_t count;
        int side;
    };
    for (const Frames& c : {Frames{f.vars().loading_frame_50, 140, 50}, Frames{f.vars().loading_frame_30, 100, 30}}) {
        ASSERT_EQ(c.list.size(), c.count);
        for (const cv::Mat& frame : c.list) {
            EXPECT_EQ(frame.cols, c.side);
            EXPECT_EQ(frame.rows, c.side);
        }
    }

    // The delay fields take whole numbers 0 to 9999 only.
    QLineEdit* min = w.ui->lineEdit_delay_start_min;
    min->setEnabled(true);  // off while delayed start is off (the stored default)
    min->clear();
    QTest::keyClicks(min, "-123456");
    EXPECT_EQ(min->text(), "1234");
}

TEST(Construction, MissingPictureOrFrameFolderNamesTheFile) {
    struct Case {
        const char* leave_out;
        const char* named;
    };
    for (const Case& c : {Case{"images/app_logo_long.png", "app_logo_long.png"},
                          Case{"images/loading_50", "loading_50"}, Case{"images/loading_30", "loading_30"}}) {
        ShellFixture f({{c.leave_out}, ""});
        UIFunctions& w = f.window();
        try {
            w.later_init();
            ADD_FAILURE() << "later_init went through without " << c.leave_out;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

// What a file manager or a user leaves among the frames is skipped and
// logged; the pictures around it keep their order.
TEST(Construction, StrayFilesAmongTheFramesAreSkipped) {
    ShellFixture f({{"images/loading_50", "images/loading_30"}, ""});
    const fs::path source = fs::path(DM_SOURCE_DIR) / "data" / "images";
    for (const char* folder : {"loading_50", "loading_30"}) {
        const fs::path dir = f.root / "data" / "images" / folder;
        fs::create_directory(dir);
        for (const auto& e : fs::directory_iterator(source / folder)) fs::create_symlink(e.path(), dir / e.path().filename());
        std::ofstream(dir / ".directory") << "[Desktop Entry]\nIcon=folder-pictures\n";
        std::ofstream(dir / "Thumbs.db", std::ios::binary) << std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8);
        std::ofstream(dir / "050.png.txt") << "keep the ring slower here";
        std::ofstream(dir / "000a.png") << "not really a picture";  // sorts between the first two frames
        fs::create_directory(dir / "old");
    }
    f.completed_window();
    ASSERT_EQ(f.vars().loading_frame_50.size(), 140u);
    ASSERT_EQ(f.vars().loading_frame_30.size(), 100u);
    const cv::Mat second = image_files::imread((source / "loading_50" / "001.png").string(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(cv::norm(f.vars().loading_frame_50[1], second, cv::NORM_INF), 0.0);
    for (const char* name : {".directory", "Thumbs.db", "050.png.txt", "000a.png"}) {
        for (const char* folder : {"loading_50", "loading_30"}) {
            const std::string line = std::string("busy-animation frames: skipped ") +
                                     (f.root / "data" / "images" / folder / name).string() + " (not a picture)";
            EXPECT_EQ(f.count_in_log(line), 1) << line << "\n" << f.log();
        }
    }
}

// A picture of the data folder that is a FIFO once stopped the window's
// construction in Qt's open of it for good. It is not opened for reading at
// all: the construction ends and the picture stays empty.
TEST(Construction, PictureThatIsAFifoDoesNotStopTheWindow) {
    ShellFixture f({{"images/HP_0.png"}, ""});
    const fs::path fifo = f.root / "data" / "images" / "HP_0.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> built{false}, released{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!built && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (built) return;
        released = true;  // a writer lets a blocked open through, so the test ends and says so
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    UIFunctions& w = f.completed_window();
    built = true;
    watchdog.join();
    EXPECT_FALSE(released) << "the construction waited on " << fifo;
    EXPECT_TRUE(w.ui->label_img_HP_size->pixmap().isNull());
}

// The guide, the version log and the log viewer on this desktop: the guide
// speaks of this build's system and shows every picture it names; with no
// update address installed and no program that opens pages, the boxes say so.
TEST(Construction, WhatTheUserIsToldOnThisDesktop) {
    ShellFixture f;
    int opens = 0;
    f.open_url = [&](const QUrl&) {
        ++opens;
        return false;
    };
    UIFunctions& w = f.completed_window();

    QTextDocument* guide = w.ui->textEdit_guide->document();
    const QString text = guide->toPlainText();
    EXPECT_FALSE(text.contains("Win 10")) << text.toStdString();
    EXPECT_TRUE(text.contains("X11")) << text.toStdString();
    const QRegularExpression img("<img src=\"([^\"]+)\"");
    int pictures = 0;
    for (auto m = img.globalMatch(guide_document::html()); m.hasNext(); ++pictures) {
        const QString src = m.next().captured(1);
        // Loaded as the file's bytes, or already decoded by the layout.
        const QVariant data = guide->resource(QTextDocument::ImageResource, QUrl(src));
        const QImage picture = data.userType() == QMetaType::QImage    ? data.value<QImage>()
                               : data.userType() == QMetaType::QPixmap ? data.value<QPixmap>().toImage()
                                                                       : QImage::fromData(data.toByteArray());
        EXPECT_FALSE(picture.isNull()) << src.toStdString() << " " << data.typeName();
    }
    EXPECT_EQ(pictures, 16);  // the health-bar picture in both halves

    struct Case {
        const char* language;
        const char* version_log_title;
        const char* version_log_text;
        const char* log_viewer_title;
        const char* log_viewer_text;
    };
    const std::string page = fs::absolute(f.vars().abs_path(f.vars().LOG_VIEWER_HTML_FILE)).string();
    for (const Case& c :
         {Case{"zh-TW", "提示", "此安裝沒有設定更新位址, 無法取得版本紀錄", "提示", "找不到可以開啟網頁的程式, 詳細紀錄的網頁在:\n"},
          Case{"en-US", "INFO", "No update address is installed, so the version log cannot be fetched", "INFO",
               "No program to open web pages was found. The detailed log page is at:\n"}}) {
        f.vars().cfg_set("now_language", c.language);
        f.messages->boxes.clear();
        w.open_version_log();
        w.btn_open_log_viewer_clicked();  // the page is built off the GUI thread
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (f.messages->boxes.size() < 2 && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(f.messages->boxes.size(), 2u) << c.language;
        EXPECT_EQ(f.messages->boxes[0].title, QString::fromUtf8(c.version_log_title));
        EXPECT_EQ(f.messages->boxes[0].text, QString::fromUtf8(c.version_log_text));
        EXPECT_EQ(f.messages->boxes[1].title, QString::fromUtf8(c.log_viewer_title));
        EXPECT_EQ(f.messages->boxes[1].text, QString::fromUtf8(c.log_viewer_text) + QString::fromStdString(page));
        EXPECT_FALSE(w.version_log_win->isVisible());
    }
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(fs::is_regular_file(page));
}

namespace {
struct SelectorCase {
    const char* name;
    int count;
    std::vector<std::pair<int, const char*>> entries;  // index -> text
};
}  // namespace

TEST(Construction, SelectorContentsOfEveryPage) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    const std::vector<SelectorCase> cases = {
        {"comboBox_select_window", 1, {{0, " "}}},
        {"comboBox_bf_map", 44, {{0, "-"}, {1, "BF1_0_0"}, {36, "BF5_7"}, {37, "EPIC_HS_90_0"}, {43, "EPIC_TS_126_0"}}},
        {"comboBox_bf_map_mode", 4, {{0, "-"}, {1, "新增 (Add)"}, {2, "修改 (Modify)"}, {3, "刪除 (Delete)"}}},
        {"comboBox_bf_map_level", 54, {{0, "BF1 - Lv40"}, {7, "BF1 - Lv76"}, {8, "BF2 - Lv64"}, {47, "BF5 - Lv160"},
                                       {48, "EPIC_HS_90 - Lv90"}, {53, "EPIC_TS_126 - Lv126"}}},
        {"comboBox_hotkey_jump", 67, {{0, "SPACE"}, {1, "TAB"}, {66, "/"}}},
        {"comboBox_hotkey_sleep_mode", 67, {{0, "SPACE"}, {66, "/"}}},
        {"comboBox_bg_setting_list_windows", 0, {}},
        {"comboBox_ai_infer_speed", 3, {{0, "短 (Short)"}, {1, "中 (Medium)"}, {2, "長 (Long)"}}},
        {"comboBox_server_type", 2, {{0, "國際服 (Global)"}, {1, "私服 (Private)"}}},
        {"comboBox_zuve_area", 10, {{0, "全區 (All)"}, {4, "南 (South)"}, {9, "西 50"}}},
        {"comboBox_zuve_area_in_out", 3, {{0, "內圈 (Inner)"}, {1, "外圈 (Outer)"}, {2, "內 + 外"}}},
        {"comboBox_zuve_dist", 3, {{0, "20m"}, {2, "60m"}}},
        {"comboBox_bf_farm", 48, {{0, "BF1 - Lv40"}, {47, "BF5 - Lv160"}}},
        {"comboBox_EPIC_area", 6, {{0, "EPIC_HS_90 - Lv90"}, {2, "EPIC_TS_86 - Lv86"}, {5, "EPIC_TS_126 - Lv126"}}},
        {"comboBox_auto_dismantle", 2, {{0, "一般 (Common)"}, {1, "高級 (Uncommon)"}}},
        {"comboBox_resurrect_click_num", 68, {{0, " "}, {1, "SPACE"}, {38, "Z"}, {67, "/"}}},
        {"comboBox_escape_method", 3, {{0, "收藏 (Bookmark)"}, {1, "返回據點 (Base)"}, {2, "瞬間移動 (TP)"}}},
        {"comboBox_cancel_fly_method", 3, {{0, "取消飛行 (Flight Cancel)"}, {1, "飛行衝刺 (Flight Rush)"}, {2, "無動作 (None)"}}},
        {"comboBox_1", 5, {{0, "-"}, {1, "TP"}, {2, "Base"}, {3, "Blue"}, {4, "White"}}},
        {"comboBox_expanded_4", 5, {{0, "-"}, {4, "White"}}},
        {"comboBox_HP_size", 3, {{0, "S"}, {1, "M"}, {2, "L"}}},
        {"comboBox_HP_low_click_num", 68, {{0, " "}, {1, "SPACE"}, {38, "Z"}, {67, "/"}}},
        {"comboBox_fixed_interval_click_num_2", 68, {{0, " "}, {67, "/"}}},
    };
    for (const SelectorCase& c : cases) {
        auto* box = w.findChild<QComboBox*>(c.name);
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->count(), c.count) << c.name;
        for (const auto& [i, text] : c.entries) EXPECT_EQ(box->itemText(i), QString::fromUtf8(text)) << c.name << " " << i;
        if (c.count > 0) {
            EXPECT_EQ(box->styleSheet(), w.small_combobox_style) << c.name;
        }
    }
    // Keys the game cannot take are not offered.
    for (const char* key : {"F10", "F11", "F12", "="}) {
        EXPECT_EQ(w.ui->comboBox_resurrect_click_num->findText(key), -1) << key;
    }
    EXPECT_TRUE(w.small_combobox_style.startsWith("\n        QComboBox QAbstractItemView {"));
}

TEST(Construction, WheelNeverChangesASelectorOrSlider) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    w.ui->comboBox_zuve_dist->setCurrentIndex(1);
    w.ui->slider_escape_HP->setValue(85);
    for (QWidget* target : {static_cast<QWidget*>(w.ui->comboBox_zuve_dist),
                            static_cast<QWidget*>(w.ui->slider_escape_HP),
                            static_cast<QWidget*>(w.ui->comboBox_select_window)}) {
        QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &up);
    }
    EXPECT_EQ(w.ui->comboBox_zuve_dist->currentIndex(), 1);
    EXPECT_EQ(w.ui->slider_escape_HP->value(), 85);
    EXPECT_EQ(w.ui->comboBox_select_window->currentIndex(), 0);
}

TEST(Construction, EngineViewFollowsTheWidgets) {
    ShellFixture f;
    UIFunctions& w = f.completed_window();
    std::shared_ptr<MainAppView> view = w.main_app_view();
    w.ui->comboBox_bf_farm->setCurrentIndex(47);
    w.ui->comboBox_EPIC_area->setCurrentIndex(2);
    w.ui->comboBox_zuve_area_in_out->setCurrentIndex(2);
    w.ui->comboBox_ai_infer_speed->setCurrentIndex(2);
    w.ui->checkBox_is_bg_mode->setChecked(true);
    const MainAppSnapshot s = view->snapshot();
    EXPECT_EQ(s.bf_farm_text, "BF5 - Lv160");
    EXPECT_EQ(s.EPIC_area_text, "EPIC_TS_86 - Lv86");
    EXPECT_EQ(s.zuve_area_in_out_index, 2);
    EXPECT_EQ(s.ai_infer_speed_text, "長 (Long)");
    EXPECT_TRUE(s.is_bg_mode_checked);
    EXPECT_EQ(s.select_window_index, 0);
}
