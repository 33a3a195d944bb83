// The compiled-in pictures: every file at its size, and every resource path
// that a style sheet, icon or picture of the window names resolves.
#include "layout_fixture.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ui_main_test;

namespace {

struct FileRow {
    const char* path;
    int w, h;
};

const FileRow kFiles[] = {
    {":/icons/data/icons/menu.png", 20, 20}, {":/icons/data/icons/home.png", 20, 20},
    {":/icons/data/icons/help-circle.png", 20, 20}, {":/icons/data/icons/info.png", 20, 20},
    {":/icons/data/icons/map.png", 20, 20}, {":/icons/data/icons/keyboard.png", 20, 20},
    {":/icons/data/icons/layers.png", 20, 20}, {":/icons/data/icons/settings.png", 20, 20},
    {":/icons/data/icons/window_minimize.png", 20, 20}, {":/icons/data/icons/window_maximize.png", 20, 20},
    {":/icons/data/icons/window_close.png", 20, 20}, {":/icons/data/icons/reload.png", 20, 20},
    {":/icons/data/icons/running.png", 20, 20}, {":/icons/data/icons/translate.png", 30, 30},
    {":/icons/data/icons/chevron-down.png", 20, 20}, {":/icons/data/icons/check_small.png", 16, 16},
    {":/images/data/images/app_logo_circle_2.png", 40, 40}, {":/images/data/images/HP_1.png", 50, 50},
    {":/images/data/images/Blue.png", 50, 50}, {":/images/data/images/White.png", 50, 50},
    {":/images/data/images/TP.png", 50, 50}, {":/images/data/images/Base.png", 50, 50},
    // carried in the bundle, not named by the layout
    {":/icons/data/icons/check_small_disable.png", 16, 16}, {":/icons/data/icons/link.png", 20, 20},
    {":/icons/data/icons/user_setting.png", 20, 20}, {":/icons/data/icons/chevron-left.png", 20, 20},
    {":/icons/data/icons/chevron-right.png", 20, 20}, {":/icons/data/icons/upload-cloud-fast.png", 20, 20},
    {":/icons/data/icons/upload-cloud.png", 20, 20}, {":/icons/data/icons/upload.png", 20, 20},
    {":/icons/data/icons/download.png", 20, 20}, {":/icons/data/icons/window_restore.png", 20, 20},
    {":/icons/data/icons/openai.png", 20, 20}, {":/icons/data/icons/trash.png", 20, 20},
    {":/icons/data/icons/trash_disable.png", 20, 20}, {":/icons/data/icons/eye_on.png", 20, 20},
    {":/icons/data/icons/eye_off.png", 20, 20}, {":/icons/data/icons/copy.png", 20, 20},
    {":/icons/data/icons/file_text.png", 20, 20}, {":/icons/data/icons/debug.png", 20, 20},
    {":/icons/data/icons/folder.png", 20, 20}, {":/icons/data/icons/check.png", 20, 20},
    {":/icons/data/icons/stereo_setting.png", 20, 20}, {":/icons/data/icons/send.png", 20, 20},
    {":/icons/data/icons/send_disable.png", 20, 20}, {":/icons/data/icons/guide.png", 20, 20},
    {":/images/data/images/HP_0.png", 50, 50}, {":/images/data/images/HP_2.png", 50, 50},
    {":/images/data/images/ONLY_APP_LOGO.png", 1223, 1223}, {":/images/data/images/app_logo_long.png", 9385, 4725},
};

QSize file_size(const QString& path)
{
    QImageReader r(path);
    return r.canRead() ? r.size() : QSize();
}

TEST(MainWindowResources, EveryFileAtItsSize)
{
    QSet<QString> listed;
    for (const FileRow& f : kFiles) {
        listed.insert(QString::fromUtf8(f.path));
        EXPECT_EQ(file_size(QString::fromUtf8(f.path)), QSize(f.w, f.h)) << f.path;
    }
    // Nothing else is in the bundle under the two prefixes.
    QSet<QString> present;
    for (const char* root : {":/icons", ":/images"}) {
        QDirIterator it(QString::fromUtf8(root), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            present.insert(it.next());
    }
    EXPECT_EQ(present, listed);
    EXPECT_EQ(present.size(), 50);
}

TEST(MainWindowResources, PicturesShowSomething)
{
    // Placeholder art is drawn, not blank: every small picture has visible pixels
    // in more than one colour.
    for (const FileRow& f : kFiles) {
        if (f.w > 100)
            continue;
        QImage img(QString::fromUtf8(f.path));
        ASSERT_FALSE(img.isNull()) << f.path;
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QSet<QRgb> colours;
        int visible = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 128) {
                    ++visible;
                    colours.insert(img.pixel(x, y));
                }
        EXPECT_GT(visible, img.width() * img.height() / 20) << f.path;
        EXPECT_GT(colours.size(), 1) << f.path;
    }
}

TEST(MainWindowResources, EveryPathTheWindowNamesResolves)
{
    QMap<QString, QSize> sizes;
    for (const FileRow& f : kFiles)
        sizes.insert(QString::fromUtf8(f.path), QSize(f.w, f.h));

    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    QSet<QString> named;
    QList<QWidget*> all = built().window.findChildren<QWidget*>();
    for (QWidget* w : all) {
        for (const auto& m : url.globalMatch(w->styleSheet())) {
            const QString path = m.captured(1).trimmed();
            named.insert(path);
            EXPECT_TRUE(path.startsWith(QLatin1String(":/"))) << path.toStdString();
            EXPECT_EQ(file_size(path), sizes.value(path, QSize(-2, -2))) << w->objectName().toStdString();
        }
    }
    // Button icons (shown at the icon size of the button) and label pictures.
    struct IconRow {
        const char* button;
        const char* path;
        int shown;
    };
    const IconRow icons[] = {
        {"minimizeAppBtn", ":/icons/data/icons/window_minimize.png", 16},
        {"maximizeRestoreAppBtn", ":/icons/data/icons/window_maximize.png", 16},
        {"closeAppBtn", ":/icons/data/icons/window_close.png", 16},
        {"btn_reload_window_list", ":/icons/data/icons/reload.png", 20},
        {"btn_bg_return_base", ":/icons/data/icons/running.png", 20},
        {"btn_translate", ":/icons/data/icons/translate.png", 20},
    };
    int with_icon = 0;
    for (QAbstractButton* b : built().window.findChildren<QAbstractButton*>())
        with_icon += b->icon().isNull() ? 0 : 1;
    EXPECT_EQ(with_icon, int(std::size(icons)));
    for (const IconRow& r : icons) {
        auto* b = qobject_cast<QAbstractButton*>(find(r.button));
        ASSERT_NE(b, nullptr) << r.button;
        named.insert(QString::fromUtf8(r.path));
        EXPECT_EQ(b->iconSize(), QSize(r.shown, r.shown)) << r.button;
        const QPixmap native = QPixmap(QString::fromUtf8(r.path));
        ASSERT_FALSE(native.isNull()) << r.path;
        EXPECT_EQ(b->icon().pixmap(native.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  native.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << r.button;
    }
    const std::pair<const char*, const char*> pictures[] = {
        {"label_img_HP_water", ":/images/data/images/HP_1.png"}, {"label_img_blue", ":/images/data/images/Blue.png"},
        {"label_img_white", ":/images/data/images/White.png"},  {"label_img_tp", ":/images/data/images/TP.png"},
        {"label_img_home", ":/images/data/images/Base.png"},
    };
    for (auto [label, path] : pictures) {
        auto* l = qobject_cast<QLabel*>(find(label));
        ASSERT_NE(l, nullptr) << label;
        named.insert(QString::fromUtf8(path));
        const QPixmap p = l->pixmap();
        EXPECT_EQ(p.size(), QSize(50, 50)) << label;
        EXPECT_EQ(p.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  QImage(QString::fromUtf8(path)).convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << label;
        EXPECT_FALSE(l->hasScaledContents()) << label;
    }
    // The 22 paths that the layout names, each of them used.
    EXPECT_EQ(named.size(), 22);
}

// The data folder stands on its own: copied anywhere (cp -a, an installer, an
// archive), every picture is still there. The pictures the program loads from
// it at run time are the same as the compiled-in ones.
TEST(MainWindowResources, DataFolderHoldsRealFilesMatchingTheBundle)
{
    const QString data = QStringLiteral(DM_SOURCE_DIR "/data");
    QDirIterator it(data, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        EXPECT_FALSE(f.isSymLink()) << f.filePath().toStdString() << " -> " << f.symLinkTarget().toStdString();
    }
    for (const char* name : {"icons/check.png", "icons/translate.png", "icons/window_maximize.png",
                             "icons/window_restore.png", "images/Base.png", "images/Blue.png", "images/HP_0.png",
                             "images/HP_1.png", "images/HP_2.png", "images/ONLY_APP_LOGO.png", "images/TP.png",
                             "images/White.png"}) {
        SCOPED_TRACE(name);
        const QString rel = QString::fromUtf8(name);
        QFile copy(data + QLatin1Char('/') + rel);
        QFile bundled(QStringLiteral(":/%1/data/%2").arg(rel.section(QLatin1Char('/'), 0, 0), rel));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
        EXPECT_TRUE(copy.readAll() == bundled.readAll());
    }
}

TEST(MainWindowFonts, EveryNamedFamilyHasAnInstalledStandIn)
{
    const QStringList installed = QFontDatabase::families();
    for (const ui_main::FontStandIn& f : ui_main::font_stand_ins()) {
        const QString family = QString::fromUtf8(f.family);
        SCOPED_TRACE(family.toStdString());
        ASSERT_FALSE(f.substitutes.isEmpty());
        EXPECT_TRUE(installed.contains(f.substitutes.front())) << f.substitutes.front().toStdString();
        EXPECT_EQ(QFont::substitutes(family).join(QLatin1Char(',')).toLower(), f.substitutes.join(QLatin1Char(',')).toLower());
        // What the layout asks for is what gets drawn: the first stand-in.
        EXPECT_EQ(QFontInfo(QFont(family)).family(), f.substitutes.front());
    }
}

}  // namespace
