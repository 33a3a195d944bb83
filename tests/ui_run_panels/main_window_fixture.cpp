#include "main_window_fixture.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>

#include "game_variables/variables.h"

namespace ui_run_test {

QApplication& app() {
    static int argc = 1;
    static char name[] = "ui_run_panels_test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

namespace {

void fill(QComboBox* box, const std::vector<std::string>& items) {
    box->clear();
    for (const auto& s : items) box->addItem(QString::fromStdString(s));
}

std::vector<std::string> numbered(const std::string& stem, int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(stem + std::to_string(i));
    return v;
}

}  // namespace

MainWindowFixture::MainWindowFixture(Variables& vars) {
    app();
    window_ = std::make_unique<QMainWindow>();
    ui_main::use_window_font();  // as the main window does before its widgets are made
    ui_.setupUi(window_.get());
    QWidget* root = window_.get();

    // Selector contents as the window's construction puts them.
    const std::vector<std::string>& keys = vars.valid_hotkey_list;
    std::vector<std::string> macro = {" "};
    macro.insert(macro.end(), keys.begin(), keys.end());
    for (QComboBox* box : root->findChildren<QComboBox*>()) {
        const std::string n = box->objectName().toStdString();
        if (n.rfind("comboBox_hotkey_", 0) == 0) fill(box, keys);
    }
    for (const char* n : {"comboBox_resurrect_click_num", "comboBox_HP_low_click_num", "comboBox_HP_low_click_num_2",
                          "comboBox_fixed_interval_click_num", "comboBox_fixed_interval_click_num_2"})
        fill(ui_panels::widget<QComboBox>(root, n), macro);
    for (int i = 1; i <= 8; ++i)
        fill(ui_panels::widget<QComboBox>(root, "comboBox_" + std::to_string(i)), vars.item_combobox_list);
    for (int i = 1; i <= 4; ++i)
        fill(ui_panels::widget<QComboBox>(root, "comboBox_expanded_" + std::to_string(i)), vars.item_combobox_list);
    const std::vector<std::pair<const char*, std::vector<std::string>>> fixed = {
        {"comboBox_HP_size", {"S", "M", "L"}},
        {"comboBox_ai_infer_speed", {"短 (Short)", "中 (Medium)", "長 (Long)"}},
        {"comboBox_server_type", {"國際服 (Global)", "私服 (Private)"}},
        {"comboBox_zuve_area", numbered("area ", 10)},
        {"comboBox_zuve_area_in_out", {"內圈 (Inner)", "外圈 (Outer)", "內 + 外"}},
        {"comboBox_zuve_dist", {"20m", "40m", "60m"}},
        {"comboBox_bf_farm", numbered("BF - Lv", 48)},
        {"comboBox_EPIC_area", numbered("EPIC - Lv", 6)},
        {"comboBox_auto_dismantle", {"一般 (Common)", "高級 (Uncommon)"}},
        {"comboBox_escape_method", {"收藏 (Bookmark)", "返回據點 (Base)", "瞬間移動 (TP)"}},
        {"comboBox_cancel_fly_method", {"取消飛行 (Flight Cancel)", "飛行衝刺 (Flight Rush)", "無動作 (None)"}},
        {"comboBox_select_window", {" "}},
    };
    for (const auto& [n, items] : fixed) fill(ui_panels::widget<QComboBox>(root, n), items);
    for (const char* n : {"lineEdit_delay_start_min", "lineEdit_delay_start_sec"}) {
        auto* e = ui_panels::widget<QLineEdit>(root, n);
        e->setValidator(new QIntValidator(0, 9999, e));
    }
    ui_.btn_stop->setEnabled(false);

    ctx_.root = root;
    ctx_.vars = &vars;
    ctx_.logger = &dmlog::get_logger("Main_UI");
    ctx_.message_box = [this](const QString& t, const QString& s) { boxes.emplace_back(t.toStdString(), s.toStdString()); };
    ctx_.call_handler = [this](const std::string& name, std::optional<int> value) {
        handler_calls.push_back(value ? name + "(" + std::to_string(*value) + ")" : name);
    };
}

MainWindowFixture::~MainWindowFixture() = default;

}  // namespace ui_run_test
