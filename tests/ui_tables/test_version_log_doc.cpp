#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ui_tables/version_log_doc.h"

using namespace ui_tables;
using Json = nlohmann::ordered_json;

namespace {

Json fixture() {
    std::ifstream in(std::filesystem::path(UI_TABLES_FIXTURES) / "version.json");
    std::ostringstream s;
    s << in.rdbuf();
    return Json::parse(s.str());
}

}  // namespace

TEST(VersionLogDoc, CpuFlavourLastListedFirst) {
    const std::string doc = version_log_markdown(fixture(), true);
    EXPECT_EQ(doc,
              "### v2.10.0\n"
              "- 發布日期 : 2024/03/04  12:30\n"
              "- 更新內容 :\n"
              "  single\n"
              "\n&nbsp;\n"
              "### v2.9.0\n"
              "\n&nbsp;\n"
              "### v2.8.0\n"
              "- 發布日期 : 2024/01/02  10:20\n"
              "- 更新內容 :\n"
              "  first fix\n"
              "  <img src=x onerror=alert(1)>\n"
              "  \n"
              "\n&nbsp;\n");
}

TEST(VersionLogDoc, GpuFlavourUnchangedTexts) {
    const std::string doc = version_log_markdown(fixture(), false);
    EXPECT_EQ(doc,
              "### v2.10.0\n"
              "- 發布日期 : 2024_03_04-12:30\n"
              "- 更新內容 : single\n"
              "### v2.9.0\n"
              "- 發布日期 : 2024_02_03-11:00\n"
              "- 更新內容 : gpu line a\ngpu line b\n"
              "### v2.8.0\n");
}

TEST(VersionLogDoc, EmptyListAndBrokenManifests) {
    EXPECT_EQ(version_log_markdown(Json::parse(R"({"VERSION_LIST": {}})"), true), "### This is first version, no log");
    for (const char* bad : {R"({})", R"({"VERSION_LIST": []})", R"({"VERSION_LIST": {"1.0.0": {"GPU": {}}}})",
                            R"({"VERSION_LIST": {"1.0.0": {"CPU": {"build_date": "x"}}}})",
                            R"({"VERSION_LIST": {"1.0.0": {"CPU": {"exist": true, "VERSION_INFO": "x"}}}})"})
        EXPECT_ANY_THROW(version_log_markdown(Json::parse(bad), true)) << bad;
    EXPECT_EQ(version_manifest_url("https://h/b", "Duskmere", "version_ctrl", "version.json"),
              "https://h/b/Duskmere/version_ctrl/version.json");
}
