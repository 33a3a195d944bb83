#pragma once
// Pictures for Qt widgets read through regular_file: Qt's own loaders open
// the path themselves, and a FIFO in the data folder would stop the GUI
// thread in that open. Header-only, for the targets that link Qt; resource
// paths (":/...") are not files and go to Qt as they are.
#include <string>

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include "common/regular_file.h"

namespace regular_file {

// The file's bytes; empty, with the reason in `why` when given, when it
// cannot be read.
inline QByteArray read_bytes(const QString& path, std::string* why = nullptr) {
    try {
        const std::string bytes = read(path.toStdString());
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } catch (const Refused& e) {
        if (why) *why = e.what();
        return {};
    }
}

inline QImage image(const QString& path) {
    if (path.startsWith(QLatin1Char(':'))) return QImage(path);
    return QImage::fromData(read_bytes(path));
}

inline QPixmap pixmap(const QString& path) {
    if (path.startsWith(QLatin1Char(':'))) return QPixmap(path);
    QPixmap p;
    p.loadFromData(read_bytes(path));
    return p;
}

inline QIcon icon(const QString& path) {
    if (path.startsWith(QLatin1Char(':'))) return QIcon(path);
    const QPixmap p = pixmap(path);
    return p.isNull() ? QIcon() : QIcon(p);
}

}  // namespace regular_file
