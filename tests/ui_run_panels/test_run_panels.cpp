// The window selector on the fake desktop, the status and picture displays,
// the log-viewer button and the about page's buttons.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include <functional>

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <httplib.h>

#include "engine_harness.h"
#include "game_variables/variables.h"
#include "net/http_client.h"
#include "panel_harness.h"
#include "ui_run_panels/picture.h"

using namespace ui_run_test;
namespace fs = std::filesystem;

namespace {

using Box = std::pair<std::string, std::string>;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> entries(QComboBox* c) {
    std::vector<std::string> out;
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
    return out;
}

}  // namespace

TEST(WindowSelector, ListsGameWindowsAndBringsTheChoiceToTheFront) {
    engine_test::EngineHarness h;  // its game window "Duskmere" at (300, 150)
    platform::FakeDesktop& d = h.desktop();
    const auto other = d.add_window("Notes", "Editor", {0, 0, 100, 100});
    d.add_window("duskmere lower case", "X", {0, 0, 10, 10});
    d.add_window("Duskmere Launcher", "X", {0, 0, 10, 10});
    d.add_window("Duskmere AUTO - Tarnvellisk - 2", "Qt", {0, 0, 10, 10});
    d.add_window("Duskmere hidden", "X", {0, 0, 10, 10}, false);
    const auto mini = d.add_window("DUSKMERE two", "UnrealWindow", {0, 0, 1280, 720});
    d.set_iconified(mini, true);
    d.set_foreground(other);

    PanelHarness ph(h.vars(), d);
    QComboBox* combo = ph.w.ui().comboBox_select_window;
    combo->setCurrentIndex(0);
    ph.p->btn_reload_window_list_clicked();
    EXPECT_EQ(entries(combo), (std::vector<std::string>{"", "DUSKMERE two", "Duskmere"}));
    EXPECT_EQ(h.vars().window_hwnd_list.get(),
              (std::vector<std::int64_t>{-1, static_cast<std::int64_t>(mini), static_cast<std::int64_t>(h.game_window())}));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(ph.w.boxes.back(), (Box{"提示", "視窗列表已重新整理"}));

    ph.p->comboBox_select_window_activated(0);  // no window: nothing at all
    EXPECT_EQ(d.foreground_window(), other);
    EXPECT_EQ(ph.w.boxes.size(), 1u);

    combo->setCurrentIndex(2);
    ph.p->comboBox_select_window_activated(2);
    EXPECT_EQ(d.foreground_window(), h.game_window());
    EXPECT_EQ(combo->currentIndex(), 2);

    combo->setCurrentIndex(1);
    ph.p->comboBox_select_window_activated(1);  // minimised: refused, back to entry 0
    EXPECT_EQ(ph.w.boxes.back(), (Box{"ERROR", "請勿將遊戲視窗縮小到工具列 (Please do not minimize the game window to the taskbar)"}));
    EXPECT_EQ(combo->currentIndex(), 0);

    h.set_cfg("now_language", "en-US");
    d.remove_window(h.game_window());
    combo->setCurrentIndex(2);
    ph.p->comboBox_select_window_activated(2);
    EXPECT_EQ(ph.w.boxes.back(), (Box{"ERROR", "Window does not exist, please reload the window list"}));
    EXPECT_EQ(combo->currentIndex(), 2);

    d.remove_window(mini);
    ph.p->btn_reload_window_list_clicked();
    EXPECT_EQ(entries(combo), (std::vector<std::string>{""}));
    EXPECT_EQ(h.vars().window_hwnd_list.get(), (std::vector<std::int64_t>{-1}));
    EXPECT_EQ(ph.w.boxes.back().first, "ERROR");
    EXPECT_EQ(ph.w.boxes.back().second.rfind("No game window found", 0), 0u);
}

TEST(StatusDisplays, StatusColoursAndPlainTexts) {
    engine_test::EngineHarness h;
    PanelHarness ph(h.vars(), h.desktop());
    QLabel* status = ph.w.ui().label_status;
    const std::vector<std::pair<const char*, const char*>> steps = {
        {"Status : Running", "color: #73DF65"},
        {"Status : Paused", "color: #73DF65"},  // neither word: previous colour kept
        {"Status : Stop", "color: #EA5783"},
        {"status : running", "color: #EA5783"},
        {"Running, then Stop", "color: #EA5783"},
    };
    for (const auto& [text, style] : steps) {
        ph.p->set_label_status(QString::fromUtf8(text));
        EXPECT_EQ(status->text().toStdString(), text);
        EXPECT_EQ(status->styleSheet().toStdString(), style) << text;
    }
    ph.p->set_label_text("label_3_detect", "");
    EXPECT_EQ(ph.w.ui().label_3_detect->text(), "");
    ph.p->set_label_text("label_cpu_usage", QString::fromUtf8("CPU 使用率 : 12.5"));
    EXPECT_EQ(ph.w.ui().label_cpu_usage->text(), QString::fromUtf8("CPU 使用率 : 12.5"));
}

TEST(StatusDisplays, PicturesAreConvertedFromTheSharedFields) {
    engine_test::EngineHarness h;
    Variables& v = h.vars();
    PanelHarness ph(v, h.desktop());
    QLabel* preview = ph.w.ui().label_img_show;
    preview->resize(580, 320);

    ph.p->set_label_img_show();  // nothing published yet
    EXPECT_TRUE(preview->pixmap().isNull());

    cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(255, 0, 0));            // blue (B, G, R)
    frame(cv::Rect(640, 0, 640, 720)).setTo(cv::Scalar(0, 0, 255));      // right half red
    v.img_cv2.set(std::make_shared<const cv::Mat>(frame));
    ph.p->set_label_img_show();
    const QImage shown = preview->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(580, 320));
    EXPECT_EQ(QColor(shown.pixel(10, 160)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(shown.pixel(570, 160)), QColor(255, 0, 0));
    EXPECT_EQ(ph.p->qimg().size(), QSize(580, 320));

    preview->resize(300, 100);  // the next picture fills the new size
    ph.p->set_label_img_show();
    EXPECT_EQ(preview->pixmap().size(), QSize(300, 100));

    const qint64 before = preview->pixmap().cacheKey();
    v.img_cv2.set(std::make_shared<const cv::Mat>(720, 1280, CV_8UC4, cv::Scalar(1, 2, 3, 4)));
    ph.p->set_label_img_show();  // four channels: logged, previous picture kept
    EXPECT_EQ(preview->pixmap().cacheKey(), before);
    v.img_cv2.set(std::make_shared<const cv::Mat>(720, 1280, CV_8UC1, cv::Scalar(9)));
    ph.p->set_label_img_show();
    EXPECT_EQ(preview->pixmap().cacheKey(), before);
    EXPECT_THROW(ui_panels::picture_to_qimage(cv::Mat(4, 4, CV_8UC4)), std::runtime_error);

    // The HP crop is shown at its own size, whatever the label's.
    cv::Mat crop(5, 37, CV_8UC3, cv::Scalar(0, 0, 200));
    v.img_cv2_HP.set(std::make_shared<const cv::Mat>(crop));
    ph.p->set_label_img_HP();
    EXPECT_EQ(ph.w.ui().label_img_HP->pixmap().size(), QSize(37, 5));
    EXPECT_EQ(QColor(ph.w.ui().label_img_HP->pixmap().toImage().pixel(3, 3)), QColor(200, 0, 0));
}

TEST(LogViewer, PageBuiltFromTheSourceAndOpenedAsALocalFile) {
    engine_test::EngineHarness h;
    Variables& v = h.vars();
    PanelHarness ph(v, h.desktop());
    fs::copy_file(fs::path(UI_RUN_FIXTURES) / "source.json", v.abs_path(v.LOG_VIEWER_SOURCE_JSON_FILE),
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(ph.open_log_viewer());

    const fs::path html = fs::absolute(v.abs_path(v.LOG_VIEWER_HTML_FILE));
    ASSERT_EQ(ph.opened.size(), 1u);
    EXPECT_TRUE(ph.opened[0].isLocalFile());
    EXPECT_EQ(fs::path(ph.opened[0].toLocalFile().toStdString()), html);
    EXPECT_TRUE(ph.w.boxes.empty());
    const std::string page = read(html);
    EXPECT_NE(page.find("&lt;script&gt;alert"), std::string::npos);
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);

    // A broken source leaves the page as it was, says why in a box, and the
    // press still opens the older page.
    std::ofstream(v.abs_path(v.LOG_VIEWER_SOURCE_JSON_FILE), std::ios::trunc) << "{broken";
    ASSERT_TRUE(ph.open_log_viewer());
    EXPECT_EQ(read(html), page);
    EXPECT_EQ(ph.opened.size(), 2u);
    ASSERT_EQ(ph.w.boxes.size(), 1u);
    EXPECT_EQ(ph.w.boxes[0].first, "錯誤");
    EXPECT_NE(ph.w.boxes[0].second.find("無法建立詳細紀錄的網頁:\n" + v.abs_path(v.LOG_VIEWER_SOURCE_JSON_FILE).string() +
                                        " is damaged"),
              std::string::npos)
        << ph.w.boxes[0].second;
}

// A source that is no regular file, or past the size a page is built from,
// is refused at once with a box that says why; with no page written before,
// nothing is opened (the box once pointed at a page that did not exist).
TEST(LogViewer, SourcesThatCannotBeReadAreNamedInABoxAndNothingWaits) {
    engine_test::EngineHarness h;
    Variables& v = h.vars();
    v.cfg_set("now_language", "en-US");
    PanelHarness ph(v, h.desktop());
    const fs::path source = v.abs_path(v.LOG_VIEWER_SOURCE_JSON_FILE);
    const fs::path html = v.abs_path(v.LOG_VIEWER_HTML_FILE);
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string says;
    };
    const std::string where = "'" + source.string() + "'";
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0); }, where + " is a FIFO, not a regular file"},
        {"folder", [&] { fs::create_directory(source); }, where + " is a folder, not a regular file"},
        {"missing", [] {}, "cannot open " + where + ": No such file or directory"},
        {"too large",
         [&] {
             std::ofstream(source, std::ios::binary) << "{}";
             fs::resize_file(source, std::uintmax_t{185} << 20);  // sparse
         },
         where + " is 185.0 MiB, more than the 64.0 MiB that is read"},
        {"damaged", [&] { std::ofstream(source, std::ios::binary) << "{\"20240131_08_05_09\": \"text\"}"; },
         "entry 20240131_08_05_09 is not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(source);
        c.make();
        ph.w.boxes.clear();
        ASSERT_TRUE(ph.open_log_viewer());
        ASSERT_EQ(ph.w.boxes.size(), 1u);
        EXPECT_EQ(ph.w.boxes[0].first, "ERROR");
        EXPECT_EQ(ph.w.boxes[0].second, "The detailed log page could not be built:\n" + c.says);
        EXPECT_TRUE(ph.opened.empty());
        EXPECT_FALSE(fs::exists(html));
    }

    // A page file that is a FIFO is not opened for the write either.
    fs::copy_file(fs::path(UI_RUN_FIXTURES) / "source.json", source, fs::copy_options::overwrite_existing);
    ASSERT_EQ(::mkfifo(html.c_str(), 0600), 0);
    ph.w.boxes.clear();
    ASSERT_TRUE(ph.open_log_viewer());
    ASSERT_EQ(ph.w.boxes.size(), 1u);
    EXPECT_EQ(ph.w.boxes[0].second, "The detailed log page could not be built:\ncannot write '" + html.string() +
                                        "': it is a FIFO, not a regular file");
    EXPECT_TRUE(ph.opened.empty());
}

// The page is built off the GUI thread: the press returns before the page is
// opened, a second press meanwhile starts nothing, and the news arrives
// through the GUI thread's event loop.
TEST(LogViewer, PageIsBuiltOffTheGuiThreadAndASecondPressWaitsForIt) {
    engine_test::EngineHarness h;
    Variables& v = h.vars();
    PanelHarness ph(v, h.desktop());
    fs::copy_file(fs::path(UI_RUN_FIXTURES) / "source.json", v.abs_path(v.LOG_VIEWER_SOURCE_JSON_FILE),
                  fs::copy_options::overwrite_existing);
    ph.p->btn_open_log_viewer_clicked();
    EXPECT_TRUE(ph.p->log_page_building());
    EXPECT_TRUE(ph.opened.empty());
    ph.p->btn_open_log_viewer_clicked();  // ignored
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ph.p->log_page_building() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(ph.p->log_page_building());
    EXPECT_EQ(ph.opened.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(v.abs_path(v.LOG_VIEWER_HTML_FILE)));
    // A panel that goes while a build runs waits for it.
    ph.p->btn_open_log_viewer_clicked();
    ph.p.reset();
    EXPECT_EQ(ph.opened.size(), 1u);
}

namespace {

// A loopback server answering the manifest path with the fixture manifest.
class ManifestServer {
public:
    ManifestServer() {
        manifest_ = read(fs::path(UI_RUN_FIXTURES) / "version.json");
        srv_.Get("/Duskmere/version_ctrl/version.json", [this](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content(manifest_, "application/json");
        });
        // A byte every 100 ms, and brackets nested past any manifest.
        srv_.Get("/slow/version.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 100) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return sink.write(" ", 1);
            });
        });
        srv_.Get("/deep/version.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100000, '[') + std::string(100000, ']'), "application/json");
        });
        port_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::yield();
    }
    ~ManifestServer() {
        srv_.stop();
        thread_.join();
    }
    std::string root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::atomic<int> requests{0};

private:
    std::string manifest_;
    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
};

struct VersionWindow {
    QWidget window;
    QLabel* label = new QLabel("Now Version : ", &window);
    QTextEdit* text = new QTextEdit(&window);
};

}  // namespace

TEST(AboutPage, VersionLogFromTheManifestWithoutRawHtml) {
    engine_test::EngineHarness h;
    ManifestServer srv;
    VersionWindow vw;
    std::string app_name = "Duskmere";
    PanelHarness ph(h.vars(), h.desktop(), [&](ui_panels::RunPanelsDeps& d) {
        d.version_window = &vw.window;
        d.version_label = vw.label;
        d.version_text = vw.text;
        d.fetch_version = [&] {
            const dmnet::Http_Client http;
            return ui_panels::fetch_version_document(http, srv.root() + "/" + app_name + "/version_ctrl/version.json",
                                                     true, 5.0);
        };
    });
    ph.p->open_version_log();
    EXPECT_TRUE(vw.window.isVisible());
    EXPECT_EQ(vw.label->text(), "Now Version : v2.10.0");
    const std::string plain = vw.text->toPlainText().toStdString();
    EXPECT_EQ(plain.rfind("v2.10.0", 0), 0u) << plain;
    EXPECT_LT(plain.find("v2.9.0"), plain.find("v2.8.0"));
    EXPECT_NE(plain.find("<img src=x onerror=alert(1)>"), std::string::npos);  // shown as text
    EXPECT_EQ(vw.text->toHtml().indexOf("<img"), -1);
    EXPECT_EQ(plain.find("&nbsp;"), std::string::npos);
    EXPECT_EQ(srv.requests.load(), 1);

    ph.p->open_version_log();  // shown: no request, content kept
    EXPECT_EQ(srv.requests.load(), 1);

    vw.window.hide();
    app_name = "Missing";  // 404
    ph.p->open_version_log();
    EXPECT_EQ(vw.text->toPlainText(), "requests ERROR");
    EXPECT_TRUE(vw.window.isVisible());
}

TEST(AboutPage, VersionRequestIsBoundedForTheWaitingWindow) {
    // The busy pop-up over the main window waits for this request (the
    // window itself keeps answering): a trickling server or a hostile
    // manifest holds the pop-up no longer than the request's time-out, even
    // when the user does not cancel.
    ManifestServer srv;
    const dmnet::Http_Client http;
    for (const auto& [path, why] : std::vector<std::pair<std::string, std::string>>{
             {"/slow/version.json", "Timeout"}, {"/deep/version.json", "nested too deeply"}}) {
        SCOPED_TRACE(path);
        const auto t0 = std::chrono::steady_clock::now();
        const ui_panels::VersionDocument doc = ui_panels::fetch_version_document(http, srv.root() + path, true, 0.5);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_FALSE(doc.ok);
        EXPECT_NE(doc.error.find(why), std::string::npos) << doc.error;
    }
}

TEST(AboutPage, FailedVersionRequestTellsTheUser) {
    engine_test::EngineHarness h;
    VersionWindow vw;
    PanelHarness ph(h.vars(), h.desktop(), [&](ui_panels::RunPanelsDeps& d) {
        d.version_window = &vw.window;
        d.version_label = vw.label;
        d.version_text = vw.text;
        d.fetch_version = [] {
            const dmnet::Http_Client http;
            return ui_panels::fetch_version_document(http, "http://127.0.0.1:1/x/version.json", true, 2.0);
        };
    });
    ph.p->open_version_log();
    EXPECT_FALSE(vw.window.isVisible());
    ASSERT_EQ(ph.w.boxes.size(), 1u);
    EXPECT_EQ(ph.w.boxes[0].first, "錯誤");
}

TEST(AboutPage, UploadButtonsAndProductLink) {
    engine_test::EngineHarness h;
    int feedback = 0, send_log = 0;
    PanelHarness ph(h.vars(), h.desktop(), [&](ui_panels::RunPanelsDeps& d) {
        d.run_feedback = [&] { ++feedback; };
        d.run_send_app_log = [&] { ++send_log; };
        d.product_page_url = "https://example.invalid/product";
    });
    h.set_cfg("now_language", "en-US");
    h.vars().start_flag = true;
    ph.p->btn_send_app_log_clicked();
    EXPECT_EQ(send_log, 0);
    EXPECT_EQ(ph.w.boxes.back(), (Box{"ERROR", "Please stop running"}));
    ph.p->btn_feedback_clicked();  // allowed during a run
    EXPECT_EQ(feedback, 1);
    h.vars().start_flag = false;
    ph.p->btn_send_app_log_clicked();
    EXPECT_EQ(send_log, 1);

    ph.p->open_url();
    ASSERT_EQ(ph.opened.size(), 1u);
    EXPECT_EQ(ph.opened[0].toString(), "https://example.invalid/product");
}
