// The anchor for start-up figures: a bare Qt 6 window with one line edit,
// nothing else (see bench_startup).
#include <QApplication>
#include <QLineEdit>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.setPlaceholderText("account");
    edit.show();
    return app.exec();
}
