#pragma once
// A scripted stand-in for the engine services the navigator uses: every call
// is recorded as one text line so tests can compare whole sequences.
#include <cstdio>
#include <string>
#include <vector>

#include "game_ctrl/map_navigation.h"

struct NavRecorder {
    std::vector<std::string> events;  // drags, clicks, key presses, waits, sleeps, boxes
    std::vector<std::string> logs;
    int combo_index = 1;
    double now = 1000.0;

    static std::string num(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }

    map_navigation::MapNavContext context(const std::string& data_dir = "data") {
        map_navigation::MapNavContext c;
        c.comboBox_zuve_area_in_out_currentIndex = [this] { return combo_index; };
        c.get_grellwick = [](int i) {
            map_navigation::GrellwickResult r;
            static const char* names[] = {"bf_in_info.pickle", "bf_out_info.pickle", "bf_in_out_info.pickle"};
            if (i < 0 || i > 2) {
                r.zuve_id_pickle_file_name = "ERROR";
                return r;
            }
            r.zuve_id_pickle_file_name = names[i];
            r.zuve_area_to_id_range = {{1, {i, 17}}, {7, {9, 0}}};
            return r;
        };
        c.trigger_QMessageBox = [this](const std::string& t, const std::string& s) {
            events.push_back("box " + t + " | " + s);
        };
        c.mouse_drag = [this](const std::string& pos, int x, int y, double dx, double dy) {
            events.push_back("drag " + pos + " " + std::to_string(x) + "," + std::to_string(y) + " " + num(dx) +
                             "," + num(dy));
        };
        c.mouse_click_left = [this](map_navigation::Point p) {
            events.push_back("click " + std::to_string(p.first) + "," + std::to_string(p.second));
        };
        c.press_esc = [this] { events.push_back("esc"); };
        c.check_breakloop = [this](double s) { events.push_back("wait " + num(s)); };
        c.sleep = [this](double s) { events.push_back("sleep " + num(s)); };
        c.time = [this] { return now; };
        c.random_choice_index = [](std::size_t) { return std::size_t{0}; };
        c.log_info = [this](const std::string& s) { logs.push_back(s); };
        c.data_dir = data_dir;
        return c;
    }
};
