#include "signal_recorder.h"

#include <QObject>
#include <QString>

#include "signal/main_ui_signal.h"

namespace engine_test {

namespace {

#define DM_REC0(sig) \
    QObject::connect(&s, &Main_UI_Signal::sig, [r] { r->record(#sig, {}); })
#define DM_REC1(sig)                                                        \
    QObject::connect(&s, &Main_UI_Signal::sig, [r](const QString& a) {      \
        r->record(#sig, {a.toStdString()});                                 \
    })
#define DM_REC2(sig)                                                                      \
    QObject::connect(&s, &Main_UI_Signal::sig, [r](const QString& a, const QString& b) { \
        r->record(#sig, {a.toStdString(), b.toStdString()});                              \
    })

void connect_all(Main_UI_Signal& s, SignalRecorder* r) {
    DM_REC2(trigger_QMessageBox_Signal);
    DM_REC2(stop_signal);
    DM_REC0(widget_enable_to_start);
    DM_REC0(widget_enable_to_stop);
    DM_REC1(set_label_status_Signal);
    DM_REC1(set_label_log_Signal);
    DM_REC1(set_label_HP_detect_Signal);
    DM_REC1(set_label_1_detect_Signal);
    DM_REC1(set_label_2_detect_Signal);
    DM_REC1(set_label_3_detect_Signal);
    DM_REC1(set_label_4_detect_Signal);
    DM_REC1(set_label_5_detect_Signal);
    DM_REC1(set_label_6_detect_Signal);
    DM_REC1(set_label_7_detect_Signal);
    DM_REC1(set_label_8_detect_Signal);
    DM_REC0(set_label_img_show_Signal);
    DM_REC0(set_label_img_HP_Signal);
    DM_REC1(set_label_cpu_usage_Signal);
    DM_REC1(set_label_HP_Signal);
    DM_REC0(activate_loading_win_Signal);
    DM_REC0(set_bg_setting_ui_to_disable_Signal);
    DM_REC0(set_bg_setting_ui_to_start_Signal);
    DM_REC1(append_text_to_textEdit_bg_setting_Signal);
    DM_REC0(set_comboBox_bg_setting_list_windows_Signal);
    DM_REC0(set_btn_bg_setting_check_bg_screen_enabled_Signal);
    DM_REC0(set_label_bg_setting_check_bg_screen_Signal);
    DM_REC0(set_btn_stop_enabled_Signal);
    DM_REC0(set_bg_setting_bind_ui_to_enable_Signal);
}

#undef DM_REC0
#undef DM_REC1
#undef DM_REC2

}  // namespace

SignalRecorder::SignalRecorder(Main_UI_Signal& signal) { connect_all(signal, this); }

void SignalRecorder::record(std::string name, std::vector<std::string> args) {
    std::lock_guard<std::mutex> lk(m_);
    events_.push_back({std::move(name), std::move(args)});
}

std::vector<SignalEvent> SignalRecorder::events() const {
    std::lock_guard<std::mutex> lk(m_);
    return events_;
}

std::vector<SignalEvent> SignalRecorder::of(const std::string& name) const {
    std::vector<SignalEvent> out;
    for (const auto& e : events())
        if (e.name == name) out.push_back(e);
    return out;
}

std::vector<std::string> SignalRecorder::names() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name);
    return out;
}

void SignalRecorder::clear() {
    std::lock_guard<std::mutex> lk(m_);
    events_.clear();
}

}  // namespace engine_test
