#include "settings_panels/label_texts.h"

namespace label_texts {

namespace {
std::string n(int v) { return std::to_string(v); }
}  // namespace

std::string farm_total(int count, bool zh) { return zh ? "共 " + n(count) + " 個" : "Total: " + n(count); }

std::string hp_threshold(int v, bool zh) {
    return zh ? "HP 低於 " + n(v) + " % :" : "HP threshold " + n(v) + " % :";
}

std::string fixed_interval(int p, bool zh) {
    if (p == 0 || p == 1) return zh ? "每 1 秒 :" : "Every 1 second :";
    if (p >= 61) {
        const int minutes = p - 60 + 1;
        return zh ? "每 " + n(minutes) + " 分 :" : "Every " + n(minutes) + " minute(s) :";
    }
    return zh ? "每 " + n(p) + " 秒 :" : "Every " + n(p) + " seconds :";
}

int fixed_interval_seconds(int p) {
    if (p == 0 || p == 1) return 1;
    if (p >= 61) return (p - 60 + 1) * 60;
    return p;
}

std::string resurrect_limit(int v, bool zh) {
    return zh ? "復活次數上限 : " + n(v) : "Resurrect limit : " + n(v);
}

std::string escape_limit(int v, bool zh) {
    return zh ? "逃跑次數上限(1hr) : " + n(v) : "Escape limit(1hr) : " + n(v);
}

std::string escape_return_delay(int v, bool zh) {
    return zh ? "等待 " + n(v) + " 分後再返回掛機" : "Wait " + n(v) + " min, then AFK";
}

std::string restock_threshold(int v) { return "低於 " + n(v) + " 回村補"; }

std::string dismantle_interval(int v, bool zh) {
    if (v == 0) return zh ? "每 30 分鐘分解" : "Every 30 min";
    return zh ? "每 " + n(v) + " 小時分解" : "Every " + n(v) + " hour(s)";
}

std::string timeout_seconds(int v) { return "逾時暫停秒數 : " + n(v); }

}  // namespace label_texts
