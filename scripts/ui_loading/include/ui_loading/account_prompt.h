#pragma once
// The account-name prompt: its validation rule and the dialogs it shows,
// behind a seam so tests can answer them.
#include <QString>
#include <QWidget>
#include <optional>

namespace account_prompt {

// Result codes stored in Loading_UI::USER_NAME_valid.
inline const char* const kPass = "PASS";
inline const char* const kCancelled = "0";
inline const char* const kBadLength = "1";
inline const char* const kBadChar = "2";

inline const char* const kAllowedChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

// "PASS", "1" (length outside 3..20 code points; checked first) or "2" (a
// character outside a-z A-Z 0-9 _). Nothing is trimmed.
QString validate_account_name(const QString& name);

// Reads the prefill file whole as UTF-8; empty when it is missing, is not a
// regular file or cannot be read.
QString read_prefill(const QString& path);

}  // namespace account_prompt

// The dialogs of the prompt. The default shows the toolkit's modal dialogs.
class AccountPrompter {
public:
    virtual ~AccountPrompter() = default;
    // Modal text input with OK and Cancel; nullopt when not accepted.
    virtual std::optional<QString> get_text(QWidget* parent, const QString& title,
                                            const QString& label, const QString& initial);
    // Modal information box with one OK button.
    virtual void information(QWidget* parent, const QString& title, const QString& text);
};
