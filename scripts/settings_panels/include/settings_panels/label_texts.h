#pragma once
// Texts that the settings slots build from a value. `zh` is true when the
// interface language is exactly "zh-TW".
#include <string>

namespace label_texts {

// Count label beside the battlefield level: "共 n 個" / "Total: n".
std::string farm_total(int n, bool zh);
// HP-threshold timers and the low-HP escape: "HP 低於 v % :" / "HP threshold v % :".
std::string hp_threshold(int v, bool zh);
// Fixed-interval timers; `p` is the slider position (interval code).
std::string fixed_interval(int p, bool zh);
// Period in seconds of an interval code: 1 for 0 and 1, p for 2..60,
// (p - 59) minutes from 61.
int fixed_interval_seconds(int p);
std::string resurrect_limit(int v, bool zh);
std::string escape_limit(int v, bool zh);
std::string escape_return_delay(int v, bool zh);
// Restock thresholds (same text in both languages): "低於 v 回村補".
std::string restock_threshold(int v);
// Dismantle interval: 0 -> 30 minutes, else v hours.
std::string dismantle_interval(int v, bool zh);
// Hidden time-out slider: "逾時暫停秒數 : v".
std::string timeout_seconds(int v);

}  // namespace label_texts
