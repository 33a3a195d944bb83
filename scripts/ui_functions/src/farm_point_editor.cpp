// The farm-point editor: the map picture with its points, the proximity
// queries and the mouse editing. The points live in the settings (the store
// of the current server type); the rules and queries are those of the
// widget-free farm_points::Farm_Point_Store, this file only reads the
// selectors, draws and forwards the mouse.
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include "game_variables/variables.h"
#include "common/regular_file_qt.h"
#include "settings_panels/farm_point_store.h"
#include "settings_panels/label_texts.h"
#include "settings_panels/settings_tables.h"
#include "ui_functions/ui_functions.h"
#include "ui_functions/ui_main_window.h"

namespace {

using farm_points::Farm_Point_Store;
using farm_points::Placement;
using farm_points::Point_Ref;
using nlohmann::ordered_json;

int cfg_server_type(Variables& v) {
    const ordered_json j = v.cfg_contains("server_type") ? v.cfg_value("server_type") : ordered_json(0);
    return j.is_number_integer() ? j.get<int>() : 0;
}

bool cfg_zh(Variables& v) {
    const ordered_json j = v.cfg_contains("now_language") ? v.cfg_value("now_language") : ordered_json();
    return j.is_string() && j.get<std::string>() == "zh-TW";
}

// Runs `fn` on the store of the current server type under the settings guard
// (`fn` must not reach the settings itself).
template <class Fn>
auto with_store(Variables& v, Fn&& fn) {
    const char* key = farm_points::store_key(cfg_server_type(v));
    using R = decltype(fn(std::declval<Farm_Point_Store&>()));
    if constexpr (std::is_void_v<R>) {
        v.cfg_update([&](ordered_json& cfg) {
            Farm_Point_Store s(cfg[key]);
            fn(s);
        });
    } else {
        R out{};
        v.cfg_update([&](ordered_json& cfg) {
            Farm_Point_Store s(cfg[key]);
            out = fn(s);
        });
        return out;
    }
}

std::optional<Point_Ref> to_ref(const std::optional<std::pair<QString, int>>& p) {
    if (!p) return std::nullopt;
    return Point_Ref{p->first.toStdString(), p->second};
}

std::pair<QString, int> from_ref(const Point_Ref& r) { return {QString::fromStdString(r.level), r.index}; }

QPixmap black_picture() {
    QPixmap p(1280, 720);
    p.fill(Qt::black);
    return p;
}

// Event position in picture pixels, truncated toward zero.
QPoint event_pos(QMouseEvent* event) {
    const QPointF p = event->position();
    return QPoint(int(p.x()), int(p.y()));
}

}  // namespace

// ------------------------------------------------------------------ map view

std::string UIFunctions::current_farm_map_name() {
    return farm_points::stored_map_name(ui->comboBox_bf_map->currentText().toStdString(), cfg_server_type(vars()));
}

void UIFunctions::comboBox_bf_map_activated(const QString& now_str) {
    if (ui->comboBox_bf_map->currentIndex() == 0) {
        bf_map_qpixmap = black_picture();
        ui->label_bf_map_img->setPixmap(bf_map_qpixmap);
        return;
    }
    const std::string name = now_str.toStdString();
    ui->label_bf_map_mask_broadcast->setVisible(farm_points::is_dungeon_map(name));
    const int server = cfg_server_type(vars());
    std::optional<std::string> refusal;
    if (server == 1) refusal = settings_tables::private_server_refusal(name);
    if (refusal) {
        bf_map_qpixmap = black_picture();
        ui->label_bf_map_img->setPixmap(bf_map_qpixmap);
        trigger_QMessageBox("ERROR", QString::fromStdString(*refusal));
    } else {
        // A missing or unreadable picture gives an empty one: the label's
        // black background shows.
        bf_map_qpixmap =
            regular_file::pixmap(data_path(QString::fromStdString(settings_tables::map_picture_path(name, server))));
    }
    update_bf_map_point();
}

void UIFunctions::comboBox_bf_map_mode_activated(int now_idx) {
    const bool add = now_idx == settings_tables::mode_add;
    ui->label_bf_map_level->setVisible(add);
    ui->comboBox_bf_map_level->setVisible(add);
}

void UIFunctions::comboBox_bf_map_level_activated(int) {}

void UIFunctions::update_bf_map_point(std::optional<QPoint> now_point, std::optional<QString> now_lv,
                                      std::optional<int> now_idx) {
    if (ui->comboBox_bf_map->currentText() == QStringLiteral("-")) {
        ui->label_bf_map_img->setPixmap(bf_map_qpixmap);
        return;
    }
    QPixmap canvas = bf_map_qpixmap;
    const std::string map = current_farm_map_name();
    const auto points = with_store(vars(), [&](Farm_Point_Store& s) { return s.points_on(map); });
    if (!canvas.isNull()) {
        QPainter painter(&canvas);
        painter.setPen(QPen(QColor(0, 255, 0), 8, Qt::SolidLine, Qt::SquareCap));
        QFont font("Consolas", 14);
        font.setWeight(QFont::Black);
        painter.setFont(font);
        auto draw = [&](int x, int y, const QString& label) {
            painter.drawPoint(x, y);
            painter.drawText(x - 15, y - 10, label);
        };
        for (const auto& p : points) {
            if (now_lv && now_idx && p.ref.level == now_lv->toStdString() && p.ref.index == *now_idx) continue;
            draw(p.x, p.y, QString::fromStdString(p.short_label));
        }
        if (now_point)
            draw(now_point->x(), now_point->y(),
                 QString::fromStdString(farm_points::level_short_label(now_lv ? now_lv->toStdString() : "")));
        painter.end();
    }
    ui->label_bf_map_img->setPixmap(canvas);
}

void UIFunctions::comboBox_server_type_activated(int now_idx) {
    vars().cfg_set("server_type", now_idx);
    ui->comboBox_bf_map->setCurrentIndex(0);
    comboBox_bf_map_activated(QStringLiteral("-"));
    ui->comboBox_bf_map_mode->setCurrentIndex(0);
    comboBox_bf_map_mode_activated(0);
    update_bf_farm_total_num_label();
}

void UIFunctions::update_bf_farm_total_num_label() {
    const std::string level = ui->comboBox_bf_farm->currentText().toStdString();
    const int n = with_store(vars(), [&](Farm_Point_Store& s) { return s.count(level); });
    ui->label_bf_farm_total_num->setText(QString::fromStdString(label_texts::farm_total(n, cfg_zh(vars()))));
}

// ---------------------------------------------------------- proximity queries

std::optional<std::pair<QString, int>> UIFunctions::bf_map_setting_find_nearest_point(const QPoint& pos,
                                                                                        double threshold) {
    const std::string map = current_farm_map_name();
    const auto ref = with_store(vars(), [&](Farm_Point_Store& s) { return s.find_nearest(map, pos.x(), pos.y(), threshold); });
    if (!ref) return std::nullopt;
    return from_ref(*ref);
}

bool UIFunctions::bf_map_setting_is_nearest_point(const QPoint& pos,
                                                  const std::optional<std::pair<QString, int>>& now_drag_idx,
                                                  double threshold) {
    const std::string map = current_farm_map_name();
    const auto skip = to_ref(now_drag_idx);
    return with_store(vars(), [&](Farm_Point_Store& s) { return s.is_near(map, pos.x(), pos.y(), skip, threshold); });
}

void UIFunctions::bf_map_setting_delete_nearest_point(const QPoint& pos) {
    const std::string map = current_farm_map_name();
    const bool removed = with_store(vars(), [&](Farm_Point_Store& s) { return s.delete_nearest(map, pos.x(), pos.y()); });
    if (removed) update_bf_map_point();
}

// ------------------------------------------------------------ mouse editing

void UIFunctions::label_bf_map_img_mousePressEvent(QMouseEvent* event) {
    if (ui->comboBox_bf_map->currentIndex() == 0) return;
    const int mode = ui->comboBox_bf_map_mode->currentIndex();
    if (mode == settings_tables::mode_none) {
        trigger_QMessageBox("ERROR", QString::fromUtf8("請先選擇模式 (Please select mode first)"));
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event_pos(event);
    const std::string map = current_farm_map_name();
    if (mode == settings_tables::mode_add) {
        const std::string level = ui->comboBox_bf_map_level->currentText().toStdString();
        const Placement r = with_store(vars(), [&](Farm_Point_Store& s) { return s.add(map, level, pos.x(), pos.y()); });
        if (r != Placement::ok) {
            trigger_QMessageBox("ERROR", QString::fromUtf8(farm_points::placement_message(r)));
            return;
        }
        update_bf_map_point();
        update_bf_farm_total_num_label();
    } else if (mode == settings_tables::mode_modify) {
        dragging_point_index = bf_map_setting_find_nearest_point(pos);
    } else if (mode == settings_tables::mode_delete) {
        bf_map_setting_delete_nearest_point(pos);
        update_bf_farm_total_num_label();
    }
}

// A drag ends on a refused step: the message, then the point is drawn back
// at its stored place. A drag whose point is gone (the map, the server type
// or the store changed since the press) ends without a message.
bool UIFunctions::farm_point_drag_step(QMouseEvent* event, bool drop) {
    const QPoint pos = event_pos(event);
    const std::string map = current_farm_map_name();
    const Point_Ref drag = *to_ref(dragging_point_index);
    const Placement r = with_store(vars(), [&](Farm_Point_Store& s) {
        return drop ? s.drop(map, drag, pos.x(), pos.y()) : s.check_drag(map, drag, pos.x(), pos.y());
    });
    if (r == Placement::ok) {
        if (drop) {
            update_bf_map_point();
            dragging_point_index.reset();
        } else {
            update_bf_map_point(pos, QString::fromStdString(drag.level), drag.index);
        }
        return true;
    }
    if (r != Placement::stale_drag) trigger_QMessageBox("ERROR", QString::fromUtf8(farm_points::placement_message(r)));
    dragging_point_index.reset();
    update_bf_map_point();
    return false;
}

void UIFunctions::label_bf_map_img_mouseMoveEvent(QMouseEvent* event) {
    if (ui->comboBox_bf_map_mode->currentIndex() != settings_tables::mode_modify || !dragging_point_index) return;
    farm_point_drag_step(event, false);
}

void UIFunctions::label_bf_map_img_mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || ui->comboBox_bf_map_mode->currentIndex() != settings_tables::mode_modify ||
        !dragging_point_index)
        return;
    farm_point_drag_step(event, true);
}
