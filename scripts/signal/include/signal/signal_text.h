#pragma once
// A text argument of an emitter: accepts QString, std::string (UTF-8),
// std::string_view and string literals alike, so engine code written with
// std::string and window code written with QString call the same emitter.
#include <QString>
#include <string>
#include <string_view>

class SignalText {
public:
    SignalText() = default;
    SignalText(const QString& s) : text_(s) {}                               // NOLINT
    SignalText(const std::string& s) : text_(QString::fromStdString(s)) {}   // NOLINT
    SignalText(std::string_view s)                                           // NOLINT
        : text_(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))) {}
    SignalText(const char* s) : text_(QString::fromUtf8(s ? s : "")) {}      // NOLINT

    const QString& str() const { return text_; }
    operator const QString&() const { return text_; }                        // NOLINT

private:
    QString text_;
};
