#pragma once
// One main window built by Ui_MainWindow::setupUi, shared by the layout tests
// (nothing here changes it).
#include <ui_main/main_window_layout.h>

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <ostream>

namespace ui_main_test {

struct Built {
    QMainWindow window;
    Ui_MainWindow ui;
};

// Built once, on first use.
Built& built();

// The object of that name under the window, or nullptr.
QObject* find(const char* name);

// Object name of the nearest named ancestor, skipping the toolkit's own
// helper widgets (a scroll area's viewport, "qt_..." names).
QString named_parent(const QObject* o);

}  // namespace ui_main_test

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QStringLiteral(", ")).toStdString(); }
