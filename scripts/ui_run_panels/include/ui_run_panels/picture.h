#pragma once
// Shared pictures (three-channel BGR cv::Mat published whole in the state
// object) shown in labels.
#include <QImage>
#include <QLabel>
#include <QSize>

#include "game_variables/variables.h"
#include "ui_run_panels/panel_context.h"

namespace ui_panels {

// The picture as a QImage holding its own pixels: resized to `size` with
// area interpolation when `size` is valid, else at its own size. Throws
// std::runtime_error("chnnel == 4") for four channels and for any picture
// that is not 8-bit three-channel.
QImage picture_to_qimage(const cv::Mat& img, QSize size = QSize());

// Shows `picture` in `label` (scaled to the label's current size when
// `scaled`); returns the converted image, or a null image when there was no
// picture or it failed (logged; the label keeps its previous picture).
QImage show_picture(PanelContext& ctx, QLabel* label, const ImagePtr& picture, bool scaled);

}  // namespace ui_panels
