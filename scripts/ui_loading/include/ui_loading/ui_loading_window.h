#pragma once
// The fixed widget tree of the 400 x 320 loading window.
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

class Ui_Loading_Window {
public:
    QWidget* BG = nullptr;
    QLabel* img_label = nullptr;
    QLabel* label = nullptr;
    QPushButton* btn_close = nullptr;

    void setupUi(QMainWindow* Loading_Window) {
        if (Loading_Window->objectName().isEmpty()) Loading_Window->setObjectName("Loading_Window");
        Loading_Window->resize(400, 320);
        BG = new QWidget(Loading_Window);
        BG->setObjectName("BG");
        BG->setStyleSheet("");
        img_label = new QLabel(BG);
        img_label->setObjectName("img_label");
        img_label->setGeometry(0, 0, 400, 320);
        label = new QLabel(BG);
        label->setObjectName("label");
        label->setGeometry(0, 290, 400, 30);
        QFont font;
        font.setFamily("Consolas");
        font.setPointSize(10);
        label->setFont(font);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        btn_close = new QPushButton(BG);
        btn_close->setObjectName("btn_close");
        btn_close->setGeometry(350, 20, 28, 28);
        btn_close->setCursor(Qt::PointingHandCursor);
        Loading_Window->setCentralWidget(BG);
        retranslateUi(Loading_Window);
        QMetaObject::connectSlotsByName(Loading_Window);
    }

    void retranslateUi(QMainWindow* Loading_Window) {
        Loading_Window->setWindowTitle(QCoreApplication::translate("Loading_Window", "MainWindow", nullptr));
        img_label->setText(QCoreApplication::translate("Loading_Window", "TextLabel", nullptr));
        label->setText(QString());
        btn_close->setText(QString());
    }
};
