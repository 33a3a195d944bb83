#pragma once
// Version_Log: the 800 x 600 window (title bar with a close button only,
// always on top, not resizable) in which the main window shows the running
// version (text_label) and the manifest's change history as Markdown
// (text_edit). Closing only hides it.
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

class Version_Log : public QWidget {
    Q_OBJECT
public:
    Version_Log();

    QVBoxLayout* layout = nullptr;
    QHBoxLayout* hbox_layout = nullptr;
    QPixmap pixmap;
    QLabel* image_label = nullptr;
    QLabel* text_label = nullptr;
    QHBoxLayout* hbox_layout_2 = nullptr;
    QTextEdit* text_edit = nullptr;
};
