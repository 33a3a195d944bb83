#pragma once
// Two small pieces that nothing in the program uses yet: a Yes/No question
// window that records its answer in my_var().read_from_file (1 yes, 0 no),
// and an in-memory byte stream that carries a name.
#include <QAbstractButton>
#include <QBuffer>
#include <QByteArray>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>

class MyDialog : public QDialog {
    Q_OBJECT
public:
    explicit MyDialog(QWidget* parent = nullptr);

    QDialogButtonBox* buttonBox = nullptr;
    QLabel* message = nullptr;
    QVBoxLayout* layout = nullptr;

    void set_message(const QString& my_str);

public Q_SLOTS:
    // Yes: 1, No: 0, then the dialog is hidden; other roles do nothing.
    void on_button_clicked(QAbstractButton* button);
};

// A readable, writable, seekable byte buffer (open for reading and writing,
// positioned at the start) with a name, as a file on disk has.
class NamedBytesIO : public QBuffer {
    Q_OBJECT
public:
    explicit NamedBytesIO(QString name, const QByteArray& initial = {});
    QString name;
};
