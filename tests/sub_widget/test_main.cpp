// One application object and one working folder for the whole run.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>

#include "common/logging.h"
#include "game_variables/variables.h"
#include "test_env.h"

namespace subw_test {
namespace {
fs::path g_root;
fs::path g_log;

std::vector<std::string> all_lines() {
    std::ifstream in(g_log, std::ios::binary);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
}  // namespace

fs::path work_dir() { return g_root; }
size_t log_mark() { return all_lines().size(); }
std::vector<std::string> log_since(size_t mark) {
    auto lines = all_lines();
    if (mark >= lines.size()) return {};
    return {lines.begin() + static_cast<long>(mark), lines.end()};
}
bool log_has(size_t mark, const std::string& line) {
    for (const auto& l : log_since(mark))
        if (l == line) return true;
    return false;
}

std::vector<cv::Mat> numbered_frames(int n, int size) {
    std::vector<cv::Mat> out;
    for (int i = 0; i < n; ++i) out.emplace_back(size, size, CV_8UC3, cv::Scalar(7, 0, i % 256));
    return out;
}

int frame_number(const QPixmap& pm) {
    if (pm.isNull()) return -1;
    return qRed(pm.toImage().pixel(0, 0));
}

bool pump_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace subw_test

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    QApplication app(argc, argv);
    char tmpl[] = "/tmp/dm_subw_XXXXXX";
    subw_test::g_root = ::mkdtemp(tmpl);
    const fs::path src = fs::path(DM_SOURCE_DIR) / "data";
    const fs::path data = subw_test::g_root / "data";
    fs::create_directories(data / "icons");
    fs::copy(src / "pickle", data / "pickle");
    fs::copy(src / "ai_speed_test_images", data / "ai_speed_test_images");
    for (const char* f : {"static_cfg.json", "static_cfg_orb.json", "obj.onnx"}) fs::copy_file(src / f, data / f);
    fs::copy(src / "icons", data / "icons", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::current_path(subw_test::g_root);
    subw_test::g_log = subw_test::g_root / "test.log";
    {
        std::ofstream conf(subw_test::g_root / "log.conf");
        conf << "[loggers]\nkeys=root\n[handlers]\nkeys=file\n[formatters]\nkeys=f\n"
                "[logger_root]\nlevel=INFO\nhandlers=file\n"
                "[handler_file]\nclass=FileHandler\nformatter=f\nargs=('unused.log',)\n"
                "[formatter_f]\nformat=%(name)s|%(levelname)s|%(message)s\n";
    }
    dmlog::configure_from_file((subw_test::g_root / "log.conf").string(), subw_test::g_log.string());
    identity::load_tamsell();
    my_var();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    dmlog::shutdown();
    fs::current_path("/");
    fs::remove_all(subw_test::g_root);
    return rc;
}
