// Patch download and unpacking: Big5 member names, members that would leave
// their folder, the chain of downloads, and the checked hand-over of a new
// updater program.
#include <gtest/gtest.h>

#include <limits>

#include "cloud_server.h"
#include "updater/patch_files.h"
#include "updater/updater.h"
#include "zip_fixture.h"

using namespace cloud_test;
using oj = nlohmann::ordered_json;
using updater::Updater;

namespace {

const std::string kDiff = "{\n  \"cp\": [\n    \"main.exe\"\n  ],\n  \"rm\": []\n}";

class PatchesTest : public testing::Test {
protected:
    void SetUp() override {
        work_ = make_temp_dir("patch");
        take_log();
    }
    void TearDown() override { fs::remove_all(work_); }
    Updater make() { return Updater(srv_.settings(work_)); }
    std::vector<std::string> listing(const fs::path& dir) const {
        std::vector<std::string> out;
        if (!fs::exists(dir)) return out;
        for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
            out.push_back(fs::relative(it->path(), dir).generic_string() + (it->is_directory() ? "/" : ""));
        std::sort(out.begin(), out.end());
        return out;
    }
    void serve_patch(const std::string& name, const std::vector<ZipEntry>& entries) {
        srv_.script(srv_.patch_path(name), {{200, make_zip_bytes(entries)}});
    }

    CloudServer& srv_ = shared_server();
    fs::path work_;
};

TEST_F(PatchesTest, UnpacksBig5NamesAndPlainNames) {
    const std::string folder = big5("資料") + "/";
    const std::string file = big5("資料") + "/" + big5("許功蓋.txt");  // trail bytes 0x5C
    make_zip(work_ / "p.zip", {{"upgrade_diff.json", kDiff},
                               {folder, ""},
                               {file, "big5 content"},
                               {"bin/", ""},
                               {"bin/main.exe", "exe"},
                               {"./bin/./x.dll", "dll"}});
    Updater u = make();
    u.my_unzip("p.zip", "app_patch_3/");
    EXPECT_EQ(listing(work_ / "app_patch_3"),
              (std::vector<std::string>{"bin/", "bin/main.exe", "bin/x.dll", "upgrade_diff.json", "資料/",
                                        "資料/許功蓋.txt"}));
    EXPECT_EQ(read_file(work_ / "app_patch_3" / "資料" / "許功蓋.txt"), "big5 content");
    EXPECT_FALSE(fs::exists(work_ / "zip_temp"));
    const std::string log = take_log();
    EXPECT_NE(log.find("INFO Updater create app_patch_3/"), std::string::npos);
    EXPECT_NE(log.find("INFO Updater remove zip_temp/"), std::string::npos);
}

TEST_F(PatchesTest, RefusesMembersThatWouldLeaveTheirFolderOrDoNotFit) {
    const std::vector<std::pair<const char*, std::vector<ZipEntry>>> cases = {
        {"parent part", {{"../evil.txt", "x"}}},
        {"parent part inside", {{"a/", ""}, {"a/../../evil.txt", "x"}}},
        {"absolute name", {{"/tmp/evil.txt", "x"}}},
        {"drive", {{"C:/evil.txt", "x"}}},
        {"backslash parent", {{"..\\evil.txt", "x"}}},
        {"link", {{"link", "/etc", false, true}}},
        {"UTF-8 flagged Chinese name", {{"資料.txt", "x", true}}},
        {"not Big5", {{"\xff\xff.txt", "x"}}},
        {"file before its folder", {{"d/f.txt", "x"}, {"d/", ""}}},
        {"folder never listed", {{"e/f.txt", "x"}}},
        {"same name twice", {{"f.txt", "x"}, {"f.txt", "y"}}},
    };
    for (const auto& [name, entries] : cases) {
        SCOPED_TRACE(name);
        const fs::path dir = work_ / name;
        fs::create_directories(dir);
        auto s = srv_.settings(dir);
        Updater u(s);
        make_zip(dir / "p.zip", entries);
        EXPECT_ANY_THROW(u.my_unzip("p.zip", "app_patch_1/"));
        EXPECT_FALSE(fs::exists(work_.parent_path() / "evil.txt"));
        EXPECT_FALSE(fs::exists(dir / "evil.txt"));
        EXPECT_FALSE(fs::exists(fs::path("/tmp/evil.txt")));
        EXPECT_FALSE(fs::is_symlink(dir / "app_patch_1" / "link"));
        EXPECT_FALSE(fs::is_symlink(dir / "zip_temp" / "link"));
    }
    {
        SCOPED_TRACE("a patch folder that is a link");
        fs::create_directories(work_ / "outside");
        fs::create_directory_symlink(work_ / "outside", work_ / "app_patch_8");
        make_zip(work_ / "ok.zip", {{"f.txt", "x"}});
        EXPECT_ANY_THROW(make().my_unzip("ok.zip", "app_patch_8/"));
        EXPECT_TRUE(fs::is_empty(work_ / "outside"));
    }
    write_file(work_ / "junk.zip", "not a zip");
    EXPECT_ANY_THROW(make().my_unzip("junk.zip", "app_patch_1/"));
}

TEST(PatchNames, OnlyPlainFileNames) {
    for (const char* ok : {"cpu_2.9.0.zip", "patch 1.zip", "中文.zip"}) EXPECT_TRUE(updater::is_plain_file_name(ok)) << ok;
    for (const char* bad : {"", ".", "..", "../x.zip", "sub/x.zip", "C:x.zip", "a\\b.zip", "/abs.zip", "x\n.zip"})
        EXPECT_FALSE(updater::is_plain_file_name(bad)) << bad;
}

TEST(PatchNames, ZipArchivesThatAreNotTheInstallationsOwnFiles) {
    for (const char* ok : {"cpu_2.9.0.zip", "patch 1.ZIP", "中文.zip", "Updater.exe.zip"})
        EXPECT_EQ(updater::patch_name_refusal(ok), "") << ok;
    for (const char* bad : {"Updater.exe", "UPDATER.EXE", "data", "Bin", "zip_temp", "app_log_1.log", "cfg_1.json",
                            ".zip", "x.zip.part", "../x.zip", "sub/x.zip", "x\n.zip"})
        EXPECT_NE(updater::patch_name_refusal(bad), "") << bad;
}

// A manifest chain 2.8.1 -> ids 9 and 10, patches given by the caller.
struct Chain {
    std::vector<std::string> names;
    std::vector<std::int64_t> ids;
    std::map<std::int64_t, std::string> sha;
};

void load_chain(Updater& u, const Chain& c) {
    u.patch_name_list = c.names;
    u.VERSION_ID_list = c.ids;
    u.updater_sha256_by_id = c.sha;
    u.need_to_update = !c.names.empty();
}

TEST_F(PatchesTest, DownloadsUnpacksAndHandsOverACheckedUpdater) {
    const std::string diff_with_updater =
        "{\n  \"cp\": [\n    \"bin/main.exe\",\n    \"Updater.exe\",\n    \"Updater.exe\"\n  ],\n  \"note\": \"版本\"\n}";
    serve_patch("cpu_2.9.0.zip", {{"upgrade_diff.json", diff_with_updater}, {"Updater.exe", "updater v9"},
                                  {"bin/", ""}, {"bin/main.exe", "main v9"}});
    serve_patch("cpu_2.10.0.zip", {{"upgrade_diff.json", "{\n  \"cp\": [\n    \"Updater.exe\"\n  ]\n}"},
                                   {"Updater.exe", "updater v10"}});
    write_file(work_ / "Updater.exe", "installed updater");
    Updater u = make();
    load_chain(u, {{"cpu_2.9.0.zip", "cpu_2.10.0.zip"}, {9, 10},
                   {{9, sha_of("updater v9")}, {10, sha_of("updater v10")}}});
    ASSERT_TRUE(u.download_patch_and_update_Updater()) << take_log();
    // Ids 9 then 10: the working folder ends with the copy of 10.
    EXPECT_EQ(read_file(work_ / "Updater.exe"), "updater v10");
    EXPECT_EQ(read_file(work_ / "app_patch_9" / "upgrade_diff.json"),
              "{\n  \"cp\": [\n    \"bin/main.exe\",\n    \"Updater.exe\"\n  ],\n  \"note\": \"版本\"\n}");
    EXPECT_EQ(read_file(work_ / "app_patch_10" / "upgrade_diff.json"), "{\n  \"cp\": []\n}");
    EXPECT_FALSE(fs::exists(work_ / "cpu_2.9.0.zip"));
    EXPECT_FALSE(fs::exists(work_ / "zip_temp"));
    const std::string log = take_log();
    const auto p9 = log.find("found patch dir : app_patch_9");
    const auto p10 = log.find("found patch dir : app_patch_10");
    EXPECT_NE(p9, std::string::npos);
    EXPECT_LT(p9, p10);
    EXPECT_NE(log.find("download patch : cpu_2.9.0.zip"), std::string::npos);
    EXPECT_NE(log.find("unzip patch : cpu_2.10.0.zip DONE"), std::string::npos);
}

TEST_F(PatchesTest, UpdaterWithoutOrAgainstTheManifestChecksumIsRefused) {
    serve_patch("u.zip", {{"upgrade_diff.json", "{\n  \"cp\": [\n    \"Updater.exe\"\n  ]\n}"},
                          {"Updater.exe", "shipped updater"}});
    for (const auto& [name, sha] : std::vector<std::pair<const char*, std::map<std::int64_t, std::string>>>{
             {"no checksum", {}}, {"wrong checksum", {{4, sha_of("something else")}}}}) {
        SCOPED_TRACE(name);
        fs::remove_all(work_ / "app_patch_4");
        write_file(work_ / "Updater.exe", "installed updater");
        Updater u = make();
        load_chain(u, {{"u.zip"}, {4}, sha});
        EXPECT_FALSE(u.download_patch_and_update_Updater());
        EXPECT_EQ(read_file(work_ / "Updater.exe"), "installed updater");
        EXPECT_NE(take_log().find("the installed updater is kept"), std::string::npos);
    }
    {
        SCOPED_TRACE("upper-case checksum in the manifest matches");
        fs::remove_all(work_ / "app_patch_4");
        Updater u = make();
        std::string upper = sha_of("shipped updater");
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        load_chain(u, {{"u.zip"}, {4}, {{4, upper}}});
        EXPECT_TRUE(u.download_patch_and_update_Updater());
        EXPECT_EQ(read_file(work_ / "Updater.exe"), "shipped updater");
    }
}

TEST_F(PatchesTest, FailuresStopTheChain) {
    const std::vector<ZipEntry> plain = {{"upgrade_diff.json", kDiff}};
    {
        SCOPED_TRACE("second of three downloads fails");
        serve_patch("a.zip", plain);
        srv_.script(srv_.patch_path("b.zip"), {{404, ""}});
        serve_patch("c.zip", plain);
        Updater u = make();
        load_chain(u, {{"a.zip", "b.zip", "c.zip"}, {1, 2, 3}, {}});
        EXPECT_FALSE(u.download_patch_and_update_Updater());
        EXPECT_TRUE(fs::exists(work_ / "app_patch_1" / "upgrade_diff.json"));
        EXPECT_EQ(srv_.hits(srv_.patch_path("c.zip")), 0);
        EXPECT_NE(take_log().find("ERROR Updater 404"), std::string::npos);
    }
    {
        SCOPED_TRACE("patch names that are paths are not fetched");
        for (const std::string bad : {"../a.zip", "sub/a.zip", "/tmp/a.zip"}) {
            Updater u = make();
            load_chain(u, {{bad}, {5}, {}});
            EXPECT_FALSE(u.download_patch_and_update_Updater()) << bad;
        }
        EXPECT_NE(take_log().find("refused patch name"), std::string::npos);
    }
    {
        SCOPED_TRACE("a top-level patch folder without an id; nested ones are not ours");
        fs::remove_all(work_ / "app_patch_1");
        fs::create_directories(work_ / "data" / "app_patch_notes");
        Updater u = make();
        EXPECT_TRUE(u.download_patch_and_update_Updater());  // empty chain, no folder: true
        fs::create_directories(work_ / "app_patch_x");
        EXPECT_FALSE(u.download_patch_and_update_Updater());
    }
    {
        SCOPED_TRACE("upgrade_diff.json without cp");
        fs::remove_all(work_ / "app_patch_x");
        write_file(work_ / "app_patch_2" / "upgrade_diff.json", "{\"rm\": []}");
        EXPECT_FALSE(make().download_patch_and_update_Updater());
    }
}

TEST_F(PatchesTest, ARefusedPatchNameFailsTheUpdateBeforeAnythingIsWritten) {
    // Served under the updater program's name: bytes that are not a zip.
    srv_.script(srv_.patch_path("Updater.exe"), {{200, "unverified bytes"}});
    serve_patch("good.zip", {{"upgrade_diff.json", kDiff}});
    write_file(work_ / "Updater.exe", "installed updater");
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"Updater.exe"}, std::vector<std::string>{"good.zip", "Updater.exe"}}) {
        Updater u = make();
        std::vector<std::int64_t> ids;
        for (size_t i = 0; i < names.size(); ++i) ids.push_back(static_cast<std::int64_t>(i) + 1);
        load_chain(u, {names, ids, {}});
        EXPECT_FALSE(u.download_patch_and_update_Updater());
        EXPECT_EQ(read_file(work_ / "Updater.exe"), "installed updater");
        EXPECT_EQ(listing(work_), (std::vector<std::string>{"Updater.exe"}));
        EXPECT_NE(take_log().find("refused patch name 'Updater.exe'"), std::string::npos);
    }
    EXPECT_EQ(srv_.hits(srv_.patch_path("Updater.exe")), 0);
    EXPECT_EQ(srv_.hits(srv_.patch_path("good.zip")), 0);
}

TEST_F(PatchesTest, ArchivePastTheUnpackingBudgetIsRefusedBeforeAnyWrite) {
    // 2 MiB of zeros packs into a few kilobytes.
    make_zip(work_ / "bomb.zip", {{"upgrade_diff.json", kDiff}, {"big.bin", std::string(2u << 20, '\0')}});
    ASSERT_LT(fs::file_size(work_ / "bomb.zip"), 64u * 1024);
    auto capped = srv_.settings(work_);
    capped.unpacked_max_bytes = 1u << 20;
    capped.disk_reserve_bytes = 0;
    auto no_room = srv_.settings(work_);  // the free space is the bound
    no_room.disk_reserve_bytes = std::numeric_limits<std::uint64_t>::max();
    for (const auto& [name, s] : std::vector<std::pair<const char*, updater::CloudSettings>>{
             {"past the cap", capped}, {"past the free space", no_room}}) {
        SCOPED_TRACE(name);
        try {
            Updater(s).my_unzip("bomb.zip", "app_patch_1/");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("unpacks to more than"), std::string::npos) << e.what();
        }
        EXPECT_EQ(listing(work_), (std::vector<std::string>{"bomb.zip"}));
    }
    capped.unpacked_max_bytes = 3u << 20;
    Updater(capped).my_unzip("bomb.zip", "app_patch_1/");
    EXPECT_EQ(fs::file_size(work_ / "app_patch_1" / "big.bin"), 2u << 20);
}

TEST(UpgradeDiff, LayoutAndUntouchedEntries) {
    const std::string text = "{\n  \"cp\": [\n    \"Updater.EXE\",\n    \"x/Updater.exe\"\n  ],\n  \"m\": {},\n"
                             "  \"n\": 1,\n  \"s\": \"中文\"\n}";
    EXPECT_EQ(updater::dump_upgrade_diff(oj::parse(text)), text);
    EXPECT_EQ(updater::dump_upgrade_diff(oj::parse("{\"a\": [1]}"), "\r\n"), "{\r\n  \"a\": [\r\n    1\r\n  ]\r\n}");
}

}  // namespace

TEST_F(PatchesTest, ArchiveWithTooManyMembersIsRefusedBeforeAnyWrite) {
    // A few bytes per member: the byte budget alone lets any number through.
    std::vector<ZipEntry> entries = {{"upgrade_diff.json", kDiff}};
    for (int i = 0; i < 5; ++i) entries.push_back({"e" + std::to_string(i), ""});
    make_zip(work_ / "many.zip", entries);
    auto s = srv_.settings(work_);
    s.unpacked_max_members = 5;
    try {
        Updater(s).my_unzip("many.zip", "app_patch_1/");
        ADD_FAILURE() << "no error";
    } catch (const updater::Update_Limit_Error& e) {
        EXPECT_NE(std::string(e.what()).find("holds more than the 5 files and folders allowed"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(listing(work_), (std::vector<std::string>{"many.zip"}));
    s.unpacked_max_members = 6;
    Updater(s).my_unzip("many.zip", "app_patch_1/");
    EXPECT_EQ(listing(work_ / "app_patch_1").size(), 6u);
}

TEST_F(PatchesTest, UpdateThatFailsLeavesNoArchivePartialDownloadOrTemporaryFolder) {
    // The second archive downloads but is refused when unpacked; a partial
    // download and an unpacking folder of an earlier, interrupted run are
    // there too.
    serve_patch("a.zip", {{"upgrade_diff.json", kDiff}});
    serve_patch("b.zip", {{"upgrade_diff.json", kDiff}, {"x", ""}, {"y", ""}});
    write_file(work_ / "b.zip.part", "interrupted");
    write_file(work_ / "zip_temp" / "half.bin", "half");
    write_file(work_ / "mine.zip", "the user's own");
    auto s = srv_.settings(work_);
    s.unpacked_max_members = 2;
    Updater u(s);
    load_chain(u, {{"a.zip", "b.zip"}, {1, 2}, {}});
    EXPECT_FALSE(u.download_patch_and_update_Updater());
    EXPECT_EQ(listing(work_), (std::vector<std::string>{"app_patch_1/", "app_patch_1/upgrade_diff.json", "mine.zip"}));
    // A limit that ended the update is said in words the user can be shown.
    EXPECT_NE(u.failure_reason.find("'b.zip' holds more than the 2 files and folders"), std::string::npos)
        << u.failure_reason;
    EXPECT_NE(take_log().find("ERROR Updater 'b.zip' holds more than"), std::string::npos);

    // Another failure (the server's) is logged, not shown.
    srv_.script(srv_.patch_path("c.zip"), {{404, ""}});
    load_chain(u, {{"c.zip"}, {3}, {}});
    EXPECT_FALSE(u.download_patch_and_update_Updater());
    EXPECT_TRUE(u.failure_reason.empty()) << u.failure_reason;
}
