#include "platform/qt_shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

bool open_with_shell_qt(const std::string& path_or_url) {
    if (path_or_url.empty()) return false;
    const QString text = QString::fromStdString(path_or_url);
    QUrl url;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // A scheme is at least two letters ("C:" style drive letters are paths).
    if (colon > 1 && !text.startsWith(QLatin1Char('/'))) {
        url = QUrl(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                               scheme != QLatin1String("file")))
            return false;
    } else {
        url = QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
    }
    return QDesktopServices::openUrl(url);
}

ShellOpener qt_shell_opener() { return [](const std::string& s) { return open_with_shell_qt(s); }; }

}  // namespace platform
