#include "shell/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <iostream>

namespace shell {

namespace {
bool display_available() {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa && *qpa) return true;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}
}  // namespace

void DesktopMessageBox::show(const std::string& text, const std::string& title) {
    std::cerr << "[" << title << "] " << text << std::endl;
    if (!display_available()) return;
    const QString qtext = QString::fromStdString(text);
    const QString qtitle = QString::fromStdString(title);
    auto show_box = [&] {
        QMessageBox box(QMessageBox::NoIcon, qtitle, qtext, QMessageBox::Ok);
        box.exec();
    };
    if (QApplication::instance() != nullptr) {
        show_box();
        return;
    }
    int argc = 1;
    char arg0[] = "duskmere";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    show_box();
}

}  // namespace shell
