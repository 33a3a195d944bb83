#include "ui_loading/account_prompt.h"
#include "common/regular_file_qt.h"

#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringDecoder>

namespace account_prompt {

QString validate_account_name(const QString& name) {
    const QList<uint> code_points = name.toUcs4();
    if (code_points.size() > 20 || code_points.size() < 3) return kBadLength;
    const QString allowed = QString::fromLatin1(kAllowedChars);
    for (uint cp : code_points) {
        if (cp > 0x7F || !allowed.contains(QChar(static_cast<char16_t>(cp)))) return kBadChar;
    }
    return kPass;
}

QString read_prefill(const QString& path) {
    std::string why;
    const QByteArray bytes = regular_file::read_bytes(path, &why);
    if (!why.empty()) return QString();
    QStringDecoder decode(QStringDecoder::Utf8);
    QString text = decode(bytes);
    if (decode.hasError()) return QString();  // not UTF-8: offer an empty field
    return text;
}

}  // namespace account_prompt

std::optional<QString> AccountPrompter::get_text(QWidget* parent, const QString& title,
                                                 const QString& label, const QString& initial) {
    bool ok = false;
    QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return text;
}

void AccountPrompter::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}
