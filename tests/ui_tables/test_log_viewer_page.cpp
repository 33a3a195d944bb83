#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ui_tables/log_viewer_page.h"

namespace fs = std::filesystem;
using namespace ui_tables;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

struct TmpDir {
    TmpDir() {
        path = fs::temp_directory_path() / ("dm_lv_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TmpDir() { fs::remove_all(path); }
    fs::path path;
};

}  // namespace

TEST(LogViewerPage, FixtureEntriesEscapedOldestFirst) {
    const std::string page = build_log_viewer_html(nlohmann::json::parse(read(fs::path(UI_TABLES_FIXTURES) / "source.json")));

    // Outside text never becomes markup; line breaks stay visible.
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("<b>bold"), std::string::npos);
    EXPECT_NE(page.find("bind failed: {&#x27;ok&#x27;: False, &#x27;error&#x27;: &quot;&lt;script&gt;alert(&#x27;x&#x27;)"
                        "&lt;/script&gt; &amp; more&quot;}<br>\nsecond line"),
              std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
    // A picture name that is not a plain file name beside the page is not linked.
    EXPECT_EQ(page.find("etc/passwd"), std::string::npos);
    EXPECT_EQ(page.find("onerror"), std::string::npos);

    // Oldest first by time stamp; a name of another form sorts as text and is headed by its fallback.
    const auto a = page.find("<h2>2024-01-30 23:59:59</h2>");
    const auto b = page.find("<h2>2024-01-31 08:05:09</h2>");
    const auto c = page.find("<h2>2024-01-31 09:00:00</h2>");
    const auto d = page.find("<h2>odd name</h2>");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    EXPECT_NE(page.find("<img src=\"20240131_09_00_00.jpg\" alt=\"Log image for 2024-01-31 09:00:00\">"),
              std::string::npos);
    // The null text and the missing picture get their placeholders.
    const std::string entry_b = page.substr(b, c - b);
    EXPECT_NE(entry_b.find("<div class=\"no-image\"><i>(無圖片記錄)</i></div>"), std::string::npos);
    EXPECT_NE(entry_b.find("<p><i>(無文字記錄)</i></p>"), std::string::npos);
    EXPECT_NE(page.find("<html lang=\"zh-TW\">"), std::string::npos);
    EXPECT_NE(page.find("<title>日誌檢視器</title>"), std::string::npos);
    EXPECT_NE(page.find("title=\"滾動到最下方\" onclick=\"scrollToBottom()\""), std::string::npos);
}

TEST(LogViewerPage, EmptySourceHasHeadingAndButtonOnly) {
    const std::string page = build_log_viewer_html(nlohmann::json::object());
    EXPECT_NE(page.find("<h1>操作記錄</h1>"), std::string::npos);
    EXPECT_EQ(page.find("log-entry\">"), std::string::npos);
    EXPECT_LT(page.find("<h1>"), page.find("scroll-to-bottom\" title"));
}

TEST(LogViewerPage, BadSourceLeavesThePreviousPage) {
    TmpDir t;
    const fs::path src = t.path / "source.json", html = t.path / "log_view.html";
    write(html, "previous page");
    // A text nested 200 000 lists deep once overflowed the stack.
    const std::string deep = R"({"20240101_00_00_00": {"text": )" + std::string(200000, '[') +
                             std::string(200000, ']') + "}}";
    for (const std::string& bad : {std::string(), std::string("{not json"), std::string("[1, 2]"),
                                  std::string(R"({"20240101_00_00_00": "plain"})"), deep}) {
        write(src, bad);
        std::string err;
        EXPECT_FALSE(set_log_viewer_html(src, html, &err)) << bad.substr(0, 80);
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(read(html), "previous page") << bad.substr(0, 80);
    }
    write(src, deep);
    std::string err;
    EXPECT_FALSE(set_log_viewer_html(src, html, &err));
    EXPECT_NE(err.find(src.string() + " is damaged: nested deeper than"), std::string::npos) << err;
    write(src, "{not json");
    EXPECT_FALSE(set_log_viewer_html(src, html, &err));
    EXPECT_NE(err.find(src.string() + " is damaged: "), std::string::npos) << err;
    fs::remove(src);
    EXPECT_FALSE(set_log_viewer_html(src, html));
    EXPECT_EQ(read(html), "previous page");

    write(src, R"({"20240101_00_00_00": {"text": "a", "img": ""}})");
    ASSERT_TRUE(set_log_viewer_html(src, html));
    const std::string first = read(html);
    ASSERT_TRUE(set_log_viewer_html(src, html));
    EXPECT_EQ(read(html), first);
}
