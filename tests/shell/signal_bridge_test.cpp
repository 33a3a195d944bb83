#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <string>
#include <thread>
#include <vector>

#include "signal/connect_signals.h"

namespace {

// Stands in for the main window: one slot per signal, each recording its
// name, its arguments and the thread it ran on.
class Recorder : public QObject {
public:
    std::vector<std::string> calls;
    std::vector<QThread*> threads;
    void rec(const std::string& s) {
        calls.push_back(s);
        threads.push_back(QThread::currentThread());
    }
    void trigger_QMessageBox(const QString& t, const QString& s) { rec("box:" + t.toStdString() + "|" + s.toStdString()); }
    void trigger_stop_game(const QString& a, const QString& b) { rec("stop:" + a.toStdString() + "|" + b.toStdString()); }
    void update_widget_enable_to_start() { rec("to_start"); }
    void update_widget_enable_to_stop() { rec("to_stop"); }
    void set_label_status(const QString& s) { rec("status:" + s.toStdString()); }
    void set_label_log(const QString& s) { rec("log:" + s.toStdString()); }
    void set_label_HP_detect(const QString& s) { rec("hp_detect:" + s.toStdString()); }
    void set_label_1_detect(const QString& s) { rec("1:" + s.toStdString()); }
    void set_label_2_detect(const QString& s) { rec("2:" + s.toStdString()); }
    void set_label_3_detect(const QString& s) { rec("3:" + s.toStdString()); }
    void set_label_4_detect(const QString& s) { rec("4:" + s.toStdString()); }
    void set_label_5_detect(const QString& s) { rec("5:" + s.toStdString()); }
    void set_label_6_detect(const QString& s) { rec("6:" + s.toStdString()); }
    void set_label_7_detect(const QString& s) { rec("7:" + s.toStdString()); }
    void set_label_8_detect(const QString& s) { rec("8:" + s.toStdString()); }
    void set_label_img_show() { rec("img_show"); }
    void set_label_img_HP() { rec("img_HP"); }
    void set_label_cpu_usage(const QString& s) { rec("cpu:" + s.toStdString()); }
    void set_label_HP(const QString& s) { rec("hp:" + s.toStdString()); }
    void activate_loading_win() { rec("popup"); }
    void set_bg_setting_ui_to_disable() { rec("bg_disable"); }
    void set_bg_setting_ui_to_start() { rec("bg_start"); }
    void append_text_to_textEdit_bg_setting(const QString& s) { rec("bg_text:" + s.toStdString()); }
    void set_comboBox_bg_setting_list_windows() { rec("bg_list"); }
    void set_btn_bg_setting_check_bg_screen_enabled() { rec("bg_btn"); }
    void set_label_bg_setting_check_bg_screen() { rec("bg_img"); }
    void set_btn_stop_enabled() { rec("stop_btn"); }
    void set_bg_setting_bind_ui_to_enable() { rec("bind_enable"); }
    void update_label_Text(const QString& s) { rec("loading:" + s.toStdString()); }
    void hide_btn() { rec("hide_btn"); }
};

void drain() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(SignalBridge, EveryEmitterReachesItsSlotOnTheGuiThreadInOrder) {
    Main_UI_Signal sig;
    Loading_Window_Signal lsig;
    Recorder rec;
    EXPECT_EQ(connect_main_ui_signal(&sig, &rec), 26);
    EXPECT_EQ(connect_main_ui_signal_extras(&sig, &rec), 2);
    EXPECT_EQ(connect_loading_window_signal(&lsig, &rec), 2);

    std::thread worker([&] {
        sig.trigger_QMessageBox("ERROR", std::string("缺少 data/x 檔案"));
        sig.send_stop_signal("reason");
        sig.send_stop_signal(QString("a"), "b");
        sig.set_widget_enable_to_start();
        sig.set_widget_enable_to_stop();
        sig.set_label_status("Status : Running");
        sig.set_label_log(std::string_view("log line"));
        sig.set_label_HP_detect("12");
        for (int n = 1; n <= 8; ++n) sig.set_label_n_detect(n, std::to_string(n * 10));
        sig.set_label_n_detect(9, "ignored");
        sig.set_label_img_show();
        sig.set_label_img_HP();
        sig.set_label_cpu_usage("CPU 使用率 : 12.5");
        sig.set_label_HP("HP");
        sig.activate_loading_win();
        sig.set_bg_setting_ui_to_disable();
        sig.set_bg_setting_ui_to_start();
        sig.append_text_to_textEdit_bg_setting("stop");
        sig.set_comboBox_bg_setting_list_windows();
        sig.set_btn_bg_setting_check_bg_screen_enabled();
        sig.set_label_bg_setting_check_bg_screen();
        sig.set_btn_stop_enabled();
        sig.set_bg_setting_bind_ui_to_enable();
        lsig.set_loading_window_label("check updates");
        lsig.hide_btn();
    });
    worker.join();
    EXPECT_TRUE(rec.calls.empty());  // queued: nothing runs before the GUI thread processes events
    drain();

    const std::vector<std::string> expected{
        "box:ERROR|缺少 data/x 檔案", "stop:reason|", "stop:a|b", "to_start", "to_stop", "status:Status : Running",
        "log:log line", "hp_detect:12", "1:10", "2:20", "3:30", "4:40", "5:50", "6:60", "7:70", "8:80", "img_show",
        "img_HP", "cpu:CPU 使用率 : 12.5", "hp:HP", "popup", "bg_disable", "bg_start", "bg_text:stop", "bg_list",
        "bg_btn", "bg_img", "stop_btn", "bind_enable", "loading:check updates", "hide_btn"};
    EXPECT_EQ(rec.calls, expected);
    for (QThread* t : rec.threads) EXPECT_EQ(t, QCoreApplication::instance()->thread());
}
