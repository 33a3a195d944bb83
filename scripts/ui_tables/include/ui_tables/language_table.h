#pragma once
// The interface texts in both languages: one row per step of a language
// switch, in the order the steps run. A text row writes a widget's text (a
// group box's title); a re-render row has a value label rewritten by its own
// handler, which words it by the current language.
#include <string>
#include <vector>

namespace ui_tables {

enum class TextProperty { Text, Title, Rerender };

struct LanguageRow {
    std::string widget;  // object name
    TextProperty property;
    std::string zh;      // Traditional Chinese (text rows)
    std::string en;      // English (text rows)
    std::string handler; // re-render rows: the handler to call
    std::string slider;  // re-render rows: the slider whose value it is given; empty: no value
};

const std::vector<LanguageRow>& language_table();

// The language button: the value `now_language` takes after a press, and the
// confirmation box it shows.
struct LanguageToggle {
    std::string new_language;  // "en-US" or "zh-TW"
    bool to_english;
    std::string title;
    std::string message;
};
LanguageToggle toggle_language(const std::string& now_language);

inline bool is_zh(const std::string& now_language) { return now_language == "zh-TW"; }

}  // namespace ui_tables
