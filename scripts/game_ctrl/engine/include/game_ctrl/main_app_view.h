#pragma once
// The few main-window values the engine reads. The main window publishes them
// here (GUI thread) whenever the widgets change; the engine threads read a
// consistent copy and never touch a widget.
#include <mutex>
#include <string>

struct MainAppSnapshot {
    int select_window_index = 0;           // comboBox_select_window current index (0: blank entry)
    std::string select_window_title;       // its current text
    std::string bf_farm_text;              // comboBox_bf_farm current text ("BF1 - Lv40" ...)
    std::string EPIC_area_text;            // comboBox_EPIC_area current text
    int ai_infer_speed_index = 1;          // comboBox_ai_infer_speed current index
    std::string ai_infer_speed_text;       // its current text ("中 (Medium)" ...)
    int zuve_area_in_out_index = 0;        // comboBox_zuve_area_in_out current index
    bool is_bg_mode_checked = false;       // checkBox_is_bg_mode check state
};

class MainAppView {
public:
    MainAppSnapshot snapshot() const {
        std::lock_guard<std::mutex> lk(m_);
        return s_;
    }
    void publish(const MainAppSnapshot& s) {
        std::lock_guard<std::mutex> lk(m_);
        s_ = s;
    }
    // Changes one part of the snapshot under the lock: view.update([](auto& s){ s.bf_farm_text = "BF2 - Lv60"; });
    template <class F>
    void update(F&& f) {
        std::lock_guard<std::mutex> lk(m_);
        f(s_);
    }

    int select_window_index() const { return snapshot().select_window_index; }
    std::string bf_farm_text() const { return snapshot().bf_farm_text; }
    std::string EPIC_area_text() const { return snapshot().EPIC_area_text; }
    std::string ai_infer_speed_text() const { return snapshot().ai_infer_speed_text; }
    int zuve_area_in_out_index() const { return snapshot().zuve_area_in_out_index; }
    bool is_bg_mode_checked() const { return snapshot().is_bg_mode_checked; }

private:
    mutable std::mutex m_;
    MainAppSnapshot s_;
};
