#pragma once
// Send_App_Log: the 600 x 600 framed error-report dialog. Mode "錯誤記錄"
// uploads this instance's log ("上傳") on the worker's own thread under the
// busy pop-up. A third mode, one folder of detection-error images chosen in
// todoView, exists but the selector offers no item for it.
#include <QCloseEvent>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <memory>
#include <optional>
#include <string>

#include "sub_widget/framed_dialog.h"
#include "sub_widget/todo_model.h"

class Send_App_Log;

class Send_Error_Log_Worker : public QObject {
    Q_OBJECT
public:
    Send_Error_Log_Worker(Send_App_Log* parent, dmlog::Logger& logger);
    Send_App_Log* parent;
    dmlog::Logger& logger;
    std::optional<std::string> mode;          // "app_log" or "detect_error_img"; unset before set_mode
    std::optional<std::string> folder_path;   // the folder of mode "detect_error_img"
    void set_mode(const std::string& m, std::optional<std::string> folder = std::nullopt);

public Q_SLOTS:
    void run();
};

class Send_App_Log : public Framed_Dialog {
    Q_OBJECT
public:
    explicit Send_App_Log(QWidget* parent);
    ~Send_App_Log() override;

    QWidget* parent;
    std::unique_ptr<Send_Error_Log_Worker> btn_send_work;
    QThread* btn_send_thread = nullptr;
    QListView* cb_mode_listview = nullptr;   // made without a parent; the combo box takes it over
    QComboBox* comboBox_mode = nullptr;
    QPushButton* btn_send = nullptr;
    QListView* todoView = nullptr;
    std::unique_ptr<TodoModel> model;
    QScrollBar* v_scrollbar = nullptr;
    QScrollBar* h_scrollbar = nullptr;
    sub_widget::Info_Box info_box = sub_widget::default_info_box();

public Q_SLOTS:
    void comboBox_mode_changed(int idx);
    void btn_send_clicked();

protected:
    void closeEvent(QCloseEvent* a0) override;
};
