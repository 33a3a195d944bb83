#include "ui_run_panels/window_select.h"

namespace ui_panels {

ui_tables::WindowList list_game_windows(platform::WindowSystem& windows, const std::string& app_title) {
    ui_tables::WindowList list = ui_tables::empty_window_list();
    for (const platform::WindowInfo& w : windows.list_top_level_windows())
        ui_tables::enum_all_visible_windows(list, static_cast<std::int64_t>(w.id), w.visible, w.title, app_title);
    return list;
}

void fill_window_selector(QComboBox* combo, SharedValue<std::vector<std::int64_t>>& hwnds,
                          const ui_tables::WindowList& list) {
    hwnds.set(list.handles);
    combo->clear();
    for (const std::string& t : list.titles) combo->addItem(QString::fromStdString(t));
    combo->setCurrentIndex(0);
}

void bring_selected_window_to_foreground(PanelContext& ctx, platform::WindowSystem& windows, int now_idx,
                                         const std::vector<std::int64_t>& hwnd_list, QComboBox* combo,
                                         const QString& err_zh, const QString& err_en) {
    if (now_idx <= 0 || now_idx >= static_cast<int>(hwnd_list.size())) return;
    const std::int64_t handle = hwnd_list[static_cast<std::size_t>(now_idx)];
    if (handle < 0) return;
    const auto id = static_cast<platform::WindowId>(handle);
    if (!windows.is_window(id)) {
        ctx.logger->info(err_zh.toStdString());
        ctx.message_box("ERROR", ctx.zh() ? err_zh : err_en);
        return;
    }
    platform::Rect r;
    try {
        r = windows.client_rect(id);
    } catch (const std::exception& e) {
        // The window went away after the existence check.
        ctx.logger->info(std::string("bring to front: ") + e.what());
        return;
    }
    if (ui_tables::looks_minimised(r.left, r.top, r.right, r.bottom)) {
        ctx.logger->info("請勿將遊戲視窗縮小到工具列");
        ctx.message_box("ERROR", QString::fromUtf8("請勿將遊戲視窗縮小到工具列 (Please do not minimize the game window to the taskbar)"));
        combo->setCurrentIndex(0);
        return;
    }
    windows.bring_to_front(id);
}

}  // namespace ui_panels
