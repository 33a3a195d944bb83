// The main window's second construction step: fonts, selector style, title
// and bottom bars, every page set-up in a fixed order, the busy-animation
// frames and the stored settings.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>

#include "common/identity.h"
#include "common/pyfmt.h"
#include "common/regular_file_qt.h"
#include "game_variables/variables.h"
#include "image_files/image_files.h"
#include "ui_functions/elide_text.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"
#include "ui_loading/frame_files.h"

namespace {

const char* const kFontFiles[] = {
    "data/Font/Helvetica.ttf",     "data/Font/helvetica_bold1.ttf", "data/Font/ComicMono.ttf",
    "data/Font/ComicMono-Bold.ttf", "data/Font/GenYoGothic-R.ttc",   "data/Font/GenYoGothic-B.ttc",
    "data/Font/NotoSansMonoCJKtc-R.ttf",
};

const char* const kComboRules[] = {
    "QComboBox QAbstractItemView { font-size: 10px; font-family: Consolas; outline: none; border-radius: 5px; "
    "border: 2px solid rgb(95, 98, 107); padding: 3px; background-color: rgb(40, 44, 52); "
    "selection-background-color: rgb(60, 64, 72); }",
    "QComboBox QAbstractItemView::item { min-height: 25px; }",
    "QComboBox QAbstractItemView::item:hover { background-color: rgb(60, 64, 72); border-radius: 5px; }",
    "QComboBox QAbstractItemView::item:selected { background-color: rgb(60, 64, 72); border-radius: 5px; }",
    "QComboBox QScrollBar:vertical { border: none; background: transparent; width: 6px; }",
    "QComboBox QScrollBar::handle:vertical {background-color: rgb(200, 200, 200); min-height: 30px; "
    "border-radius:3px; width: 6px;}",
    "QComboBox QScrollBar::add-line:vertical {border: none; height: 0px;} ",
    "QComboBox QScrollBar::sub-line:vertical {border: none; height: 0px;}",
    "QComboBox QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical {background:transparent; "
    "border-radius:3px;}",
};

// Appends the pictures of `dir` to `frames`, in name order, decoded as they
// are (alpha kept). What is not a picture (a file manager's .directory,
// Thumbs.db, a note) is no frame: it is logged and skipped, so it neither
// stops the start nor shifts the animation. A missing folder throws.
void load_frame_folder(const std::string& dir, std::size_t needed, const dmlog::Logger& logger,
                       std::vector<cv::Mat>& frames) {
    if (!std::filesystem::is_directory(dir)) {
        throw std::runtime_error("busy-animation frame folder missing: " + dir);
    }
    std::size_t added = 0;
    for (const std::string& file : loading_frames::list_frame_files(dir)) {
        std::string why;
        cv::Mat frame = image_files::imread(file, cv::IMREAD_UNCHANGED, &why);
        if (frame.empty()) {
            logger.warning("busy-animation frames: skipped " + file + " (" + why + ")");
            continue;
        }
        frames.push_back(std::move(frame));
        ++added;
    }
    if (added < needed) {
        logger.warning("busy-animation frames: " + std::to_string(added) + " pictures in " + dir + ", " +
                       std::to_string(needed) + " expected");
    }
}

}  // namespace

QString small_combobox_style_text() {
    QString s = "\n";
    for (const char* rule : kComboRules) s += QStringLiteral("        ") + QString::fromUtf8(rule) + "\n";
    return s + QStringLiteral("        ");
}

void UIFunctions::later_init() {
    // 1. Fonts: a file that cannot be registered logs "[]" and the step goes on.
    for (const char* file : kFontFiles) {
        // Read here (a regular file only, opened without waiting): Qt's own
        // open of the path would stop the GUI thread on a FIFO.
        std::string why;
        const QByteArray bytes = regular_file::read_bytes(data_path(file), &why);
        const int id = why.empty() ? QFontDatabase::addApplicationFontFromData(bytes) : -1;
        if (!why.empty()) logger.warning("font not registered: " + why);
        std::vector<std::string> families;
        if (id >= 0) {
            for (const QString& f : QFontDatabase::applicationFontFamilies(id)) families.push_back(f.toStdString());
        }
        logger.info(pyfmt::py_str_list(families));
    }

    // 2. Selector pop-up style.
    small_combobox_style = small_combobox_style_text();

    // 3. Title bar and bottom bar.
    ui->titleRightInfo->setText(QString::fromStdString(vars().APP_TITLE_WINDOW_NUM));
    ui->titleRightInfo->setFont(change_font("Title_ch", true));
    ui->label_status->setStyleSheet("color: #EA5783");
    ui->label_username->setText("USER NAME: " + QString::fromStdString(vars().USER_NAME.get()));
    ui->version->setText("v" + QString::fromStdString(vars().version()));

    // 4. Menu fonts.
    for (QPushButton* b : {ui->toggleButton, ui->btn_home, ui->btn_guide, ui->btn_about, ui->btn_afk_point_setting,
                           ui->btn_hotkey_setting, ui->btn_bg_setting, ui->btn_setting}) {
        b->setFont(change_font("menu_btn", true));
    }

    // 5. The log-viewer button, ahead of the rest of page home.
    connect(ui->btn_open_log_viewer, &QPushButton::clicked, this, [this] { btn_open_log_viewer_clicked(); });

    // 6-14. The pages.
    setup_home_page();
    setup_guide_about_pages();
    setup_farm_point_page();
    setup_hotkey_page();
    setup_bg_setting_page();
    setup_general_options();
    setup_feature_supply_groups();
    setup_item_groups();
    setup_macro_group();

    // A text, group title or combo item its widget's fixed width cannot hold
    // whole is drawn cut with "…" and shown whole in its tool tip; the CPU
    // reading keeps its figure.
    elide_text::elide_cut_texts(this);
    elide_text::elide_when_cut(ui->label_cpu_usage, Qt::ElideLeft);

    // 15. Busy-animation frames.
    load_busy_frames();

    // What the engine reads follows the widgets from here on.
    connect_engine_view();

    // 16. First values.
    load_default_value_to_ui();
    load_cfg_to_ui();
}

void UIFunctions::load_busy_frames() {
    // The 50-pixel frames for the busy pop-up, the 30-pixel ones for the
    // error-image folder dialog.
    load_frame_folder(vars().abs_path("data/images/loading_50").string(), 140, logger, vars().loading_frame_50);
    load_frame_folder(vars().abs_path("data/images/loading_30").string(), 100, logger, vars().loading_frame_30);
}
