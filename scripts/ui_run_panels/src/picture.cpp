#include "ui_run_panels/picture.h"

#include <exception>
#include <stdexcept>

#include <QPixmap>
#include <opencv2/imgproc.hpp>

namespace ui_panels {

QImage picture_to_qimage(const cv::Mat& img, QSize size) {
    if (img.empty() || img.dims != 2) throw std::runtime_error("picture is not height x width x channels");
    if (img.channels() == 4) throw std::runtime_error("chnnel == 4");
    if (img.channels() != 3 || img.depth() != CV_8U) throw std::runtime_error("picture is not 8-bit BGR");
    cv::Mat shown = img;
    if (size.isValid() && !size.isEmpty()) cv::resize(img, shown, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_AREA);
    // A view on the Mat's rows, copied once into an image that owns its pixels.
    const QImage view(shown.data, shown.cols, shown.rows, static_cast<qsizetype>(shown.step), QImage::Format_BGR888);
    return view.copy();
}

QImage show_picture(PanelContext& ctx, QLabel* label, const ImagePtr& picture, bool scaled) {
    if (!picture) return QImage();
    try {
        QImage img = picture_to_qimage(*picture, scaled ? label->size() : QSize());
        label->setPixmap(QPixmap::fromImage(img));
        return img;
    } catch (const std::exception& e) {
        ctx.logger->exception(e.what());
        return QImage();
    }
}

}  // namespace ui_panels
