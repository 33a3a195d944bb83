#pragma once
// The one way the main window shows its modal information and question
// boxes. The program uses the toolkit's standard boxes; tests install a
// recorder that answers them.
#include <QMessageBox>
#include <QString>
#include <memory>

class QWidget;

class MessageService {
public:
    virtual ~MessageService() = default;
    // Information box with one OK button; returns the button that closed it.
    virtual QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text) = 0;
    // Question box with Yes and No; `default_button` is the one Enter
    // presses. Returns the button that closed it (Escape and the close
    // button give No).
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButton default_button) = 0;
};

// The toolkit's static boxes.
class QtMessageService : public MessageService {
public:
    QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButton default_button) override;
};
