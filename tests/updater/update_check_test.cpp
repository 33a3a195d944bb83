// The update check: the manifest's two sources, the version rules and the
// patch chain of each build flavour.
#include <gtest/gtest.h>

#include <functional>

#include "cloud_server.h"
#include "updater/updater.h"

using namespace cloud_test;
using oj = nlohmann::ordered_json;
using updater::Updater;

namespace {

oj entry(bool exist, const std::string& patch = "") {
    return oj{{"exist", exist}, {"patch_name", patch}, {"build_date", "2024-01-01"}, {"VERSION_INFO", "notes"}};
}

// Running 2.8.1 (id 12) to 2.10.0 (id 15); 2.9.1 is published for GPU only.
oj chain_manifest() {
    oj list;
    list["2.8.1"] = {{"VERSION_ID", 12}, {"CPU", entry(true, "cpu_2.8.1.zip")}, {"GPU", entry(true, "gpu_2.8.1.zip")}};
    list["2.9.0"] = {{"VERSION_ID", 13}, {"CPU", entry(true, "cpu_2.9.0.zip")}, {"GPU", entry(false)}};
    list["2.9.1"] = {{"VERSION_ID", 14}, {"CPU", entry(false)}, {"GPU", entry(true, "gpu_2.9.1.zip")}};
    list["2.10.0"] = {{"VERSION_ID", 15}, {"CPU", entry(true, "cpu_2.10.0.zip")}, {"GPU", entry(true, "gpu_2.10.0.zip")}};
    return oj{{"LATEST_VER", "2.10.0"},
              {"LATEST_VER_ID", 15},
              {"VALID_VERSION", "2.0.0"},
              {"OLDEST_SUPPORTED_VER", "2.8.1"},
              {"VERSION_LIST", list}};
}

class UpdateCheckTest : public testing::Test {
protected:
    void SetUp() override {
        work_ = make_temp_dir("check");
        srv_.script(srv_.manifest_path(), {});
        srv_.script(srv_.proxy_path(), {});
        take_log();
    }
    void TearDown() override { fs::remove_all(work_); }

    Updater make(const std::string& version, bool cpu = true) {
        auto s = srv_.settings(work_);
        s.VERSION = version;
        s.CPU_ONLY = cpu;
        return Updater(s);
    }
    void serve(const oj& manifest) { srv_.script(srv_.manifest_path(), {{200, manifest.dump()}}); }

    CloudServer& srv_ = shared_server();
    fs::path work_;
};

struct ChainCase {
    const char* name;
    std::string version;
    bool cpu;
    std::function<void(oj&)> edit;
    bool result;
    bool need;
    std::vector<std::string> patches;
    std::vector<std::int64_t> ids;
    std::vector<std::string> logged;      // in this order
    std::vector<std::string> not_logged;
};

TEST_F(UpdateCheckTest, PatchChainPerCase) {
    const std::vector<ChainCase> cases = {
        {"first version", "2.10.0", true, [](oj& m) { m = oj{{"LATEST_VER", ""}}; }, true, false, {}, {},
         {"this is first version, skip update"}, {"need to update"}},
        {"same version", "2.10.0", true, nullptr, true, false, {}, {}, {}, {"need to update", "check exists patch dir"}},
        {"newer by integers, not text", "2.10.0", true, [](oj& m) { m["LATEST_VER"] = "2.9.9"; }, true, false, {}, {},
         {}, {"need to update"}},
        {"worked chain, CPU", "2.8.1", true, nullptr, true, true, {"cpu_2.9.0.zip", "cpu_2.10.0.zip"}, {13, 15},
         {"check exists patch dir", "need to update to newest version, now_ver : 2.8.1,  LATEST_VERSION : 2.10.0",
          "Version : 2.9.1, Mode : CPU, does not exist. Skip this version"},
         {"is the latest version"}},
        {"worked chain, GPU", "2.8.1", false, nullptr, true, true, {"gpu_2.9.1.zip", "gpu_2.10.0.zip"}, {14, 15},
         {"Version : 2.9.0, Mode : GPU, does not exist. Skip this version"}, {}},
        {"missing id passed over, same id twice in document order", "2.8.1", true,
         [](oj& m) {
             m["VERSION_LIST"].erase("2.9.1");
             m["VERSION_LIST"]["2.9.0b"] = {{"VERSION_ID", 13}, {"CPU", entry(true, "cpu_2.9.0b.zip")}};
         },
         true, true, {"cpu_2.9.0.zip", "cpu_2.9.0b.zip", "cpu_2.10.0.zip"}, {13, 13, 15}, {}, {"does not exist"}},
        {"nothing published for the flavour", "2.8.1", true,
         [](oj& m) {
             m["VERSION_LIST"]["2.9.0"]["CPU"]["exist"] = false;
             m["VERSION_LIST"]["2.10.0"]["CPU"]["exist"] = false;
         },
         true, false, {}, {}, {"need to update", "In CPU mode, 2.8.1 is the latest version"}, {}},
        {"empty patch name at the first id", "2.8.1", true,
         [](oj& m) { m["VERSION_LIST"]["2.9.0"]["CPU"]["patch_name"] = ""; }, false, false, {}, {},
         {"ERROR! patch_name is empty"}, {}},
        {"empty patch name at a later id", "2.8.1", true,
         [](oj& m) { m["VERSION_LIST"]["2.10.0"]["CPU"]["patch_name"] = ""; }, false, true, {"cpu_2.9.0.zip"}, {13},
         {"ERROR! patch_name is empty"}, {}},
        {"huge newest id costs nothing", "2.8.1", true, [](oj& m) { m["LATEST_VER_ID"] = 9000000000000000000LL; }, true,
         true, {"cpu_2.9.0.zip", "cpu_2.10.0.zip"}, {13, 15}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        oj m = chain_manifest();
        if (c.edit) c.edit(m);
        serve(m);
        Updater u = make(c.version, c.cpu);
        EXPECT_EQ(u.check_new_update(), c.result);
        EXPECT_EQ(u.need_to_update, c.need);
        EXPECT_EQ(u.patch_name_list, c.patches);
        EXPECT_EQ(u.VERSION_ID_list, c.ids);
        const std::string log = take_log();
        size_t pos = 0;
        for (const auto& line : c.logged) {
            const auto at = log.find(line, pos);
            EXPECT_NE(at, std::string::npos) << line << "\n" << log;
            if (at != std::string::npos) pos = at;
        }
        for (const auto& line : c.not_logged) EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

TEST_F(UpdateCheckTest, InvalidManifestsEndTheCheckWithAnError) {
    const std::vector<std::pair<const char*, std::function<void(oj&)>>> cases = {
        {"no LATEST_VER", [](oj& m) { m.erase("LATEST_VER"); }},
        {"two-part version", [](oj& m) { m["LATEST_VER"] = "2.11"; }},
        {"four-part version", [](oj& m) { m["LATEST_VER"] = "2.11.0.1"; }},
        {"running version not listed", [](oj& m) { m["VERSION_LIST"].erase("2.8.1"); }},
        {"id that is not an integer", [](oj& m) { m["VERSION_LIST"]["2.9.0"]["VERSION_ID"] = "13"; }},
        {"exist that is not a boolean", [](oj& m) { m["VERSION_LIST"]["2.9.0"]["CPU"]["exist"] = 1; }},
        {"no flavour entry", [](oj& m) { m["VERSION_LIST"]["2.9.0"].erase("CPU"); }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        oj m = chain_manifest();
        edit(m);
        serve(m);
        Updater u = make("2.8.1");
        EXPECT_ANY_THROW(u.check_new_update());
    }
    // The running version missing: the folders were already cleared and
    // the "need to update" line written.
    take_log();
    oj m = chain_manifest();
    m["VERSION_LIST"].erase("2.8.1");
    serve(m);
    Updater u = make("2.8.1");
    EXPECT_ANY_THROW(u.check_new_update());
    EXPECT_NE(take_log().find("need to update to newest version"), std::string::npos);
}

TEST_F(UpdateCheckTest, ManifestSourcesAndTheirFailures) {
    const oj m = chain_manifest();
    {
        SCOPED_TRACE("bucket fails, the maker's endpoint answers");
        srv_.script(srv_.manifest_path(), {{404, "no"}});
        srv_.script(srv_.proxy_path(), {{200, m.dump()}});
        Updater u = make("2.8.1");
        const auto before = srv_.pauses().size();
        EXPECT_TRUE(u.check_new_update());
        EXPECT_TRUE(u.need_to_update);
        EXPECT_EQ(srv_.pauses().size() - before, 2u);  // the first source's two retries
        const std::string log = take_log();
        EXPECT_NE(log.find("INFO Updater Cannot get url : " + srv_.root_url() +
                           "/DUSKMERE/version_ctrl/version.json, try render proxy"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("WARNING User_up_down get_dict_from_json attempt 2/3 failed: 404 Client Error"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("ERROR! Cannot get url"), std::string::npos);
    }
    {
        SCOPED_TRACE("both fail");
        srv_.script(srv_.manifest_path(), {{500, "x"}});
        srv_.script(srv_.proxy_path(), {{200, "not json {"}});
        const int hits = srv_.hits(srv_.proxy_path());
        Updater u = make("2.8.1");
        EXPECT_FALSE(u.check_new_update());
        EXPECT_FALSE(u.version_dict.has_value());
        EXPECT_EQ(srv_.hits(srv_.proxy_path()) - hits, 3);
        const std::string log = take_log();
        EXPECT_NE(log.find("ERROR! Cannot get url : " + srv_.proxy_url() + "/DUSKMERE"), std::string::npos) << log;
        EXPECT_NE(log.find("ERROR User_up_down the document is not valid JSON"), std::string::npos) << log;
    }
    {
        SCOPED_TRACE("a status that is neither success nor error: none at once, no log line");
        srv_.script(srv_.manifest_path(), {{204, ""}});
        const int hits = srv_.hits(srv_.manifest_path());
        Updater u = make("2.8.1");
        EXPECT_FALSE(u.user_upload_download->get_dict_from_json(srv_.root_url() + "/DUSKMERE/version_ctrl/version.json"));
        EXPECT_EQ(srv_.hits(srv_.manifest_path()) - hits, 1);
        EXPECT_EQ(take_log(), "");
    }
    {
        SCOPED_TRACE("fails once, then answers");
        srv_.script(srv_.manifest_path(), {{503, ""}, {200, m.dump()}});
        Updater u = make("2.8.1");
        EXPECT_TRUE(u.check_new_update());
        const std::string log = take_log();
        EXPECT_NE(log.find("attempt 1/3 failed"), std::string::npos);
        EXPECT_EQ(log.find("attempt 2/3 failed"), std::string::npos);
        EXPECT_EQ(log.find("Cannot get url"), std::string::npos);
    }
}

TEST_F(UpdateCheckTest, InstallationWithoutAddressesTakesNoUpdates) {
    auto s = srv_.settings(work_);
    s.root_url.clear();
    s.version_proxy_url.clear();
    const int hits = srv_.hits(srv_.manifest_path());
    Updater u(s);
    EXPECT_TRUE(u.check_new_update());
    EXPECT_FALSE(u.need_to_update);
    EXPECT_EQ(srv_.hits(srv_.manifest_path()), hits);
    EXPECT_NE(take_log().find("version manifest addresses are not installed, skip update"), std::string::npos);
}

TEST_F(UpdateCheckTest, OldestSupportedAndValidVersions) {
    // Oldest supported 2.8.1, valid 2.0.0.
    for (const auto& [version, patchable] : std::vector<std::pair<std::string, bool>>{
             {"2.8.1", true}, {"2.8.0", false}, {"2.9.0", true}, {"1.99.99", false}}) {
        SCOPED_TRACE(version);
        Updater u = make(version);
        EXPECT_THROW(u.check_update_by_patch_available(), std::logic_error);  // no manifest read yet
        u.version_dict = chain_manifest();
        EXPECT_EQ(u.check_update_by_patch_available(), patchable);
        EXPECT_EQ(u.check_valid_version(), version != "1.99.99");
    }
}

TEST(VersionText, StrictTriplesAndComparison) {
    EXPECT_EQ(Updater::version_to_int_tuple("2.10.0"), (updater::VersionTriple{2, 10, 0}));
    EXPECT_EQ(Updater::version_to_int_tuple("2.09.0"), (updater::VersionTriple{2, 9, 0}));
    for (const char* bad : {"2.10", "2.10.0.1", "2.a.0", "2..0", "-1.0.0", "+1.0.0", " 1.0.0", "1.0.0 ", "",
                            "99999999999999999999.0.0", "1_0.0.0"}) {
        EXPECT_THROW(Updater::version_to_int_tuple(bad), std::invalid_argument) << bad;
    }
    EXPECT_TRUE(Updater::compare_version("2.10.0", "2.10.0"));
    EXPECT_FALSE(Updater::compare_version("2.9.9", "2.10.0"));
    EXPECT_TRUE(Updater::compare_version("2.10.0", "2.9.9"));
    EXPECT_TRUE(Updater::compare_version("2.10.0.7", "2.10.0"));  // parts after the third are ignored
    EXPECT_THROW(Updater::compare_version("2.10", "2.10.0"), std::invalid_argument);
}

TEST_F(UpdateCheckTest, OldPatchFoldersAreClearedAtTheTopLevelOnly) {
    fs::create_directories(work_ / "app_patch_7" / "sub");
    write_file(work_ / "app_patch_7" / "sub" / "f.txt", "x");
    fs::create_directories(work_ / "data" / "app_patch_keep");
    write_file(work_ / "app_patch_note.txt", "a file, not a folder");
    fs::create_directories(work_ / "elsewhere");
    fs::create_directory_symlink(work_ / "elsewhere", work_ / "app_patch_link");
    {
        SCOPED_TRACE("no update needed: nothing touched");
        serve(chain_manifest());
        make("2.10.0").check_new_update();
        EXPECT_TRUE(fs::exists(work_ / "app_patch_7"));
    }
    make("2.8.1").check_new_update();
    EXPECT_FALSE(fs::exists(work_ / "app_patch_7"));
    EXPECT_TRUE(fs::exists(work_ / "data" / "app_patch_keep"));
    EXPECT_TRUE(fs::exists(work_ / "app_patch_note.txt"));
    EXPECT_TRUE(fs::exists(work_ / "elsewhere"));
}

}  // namespace

TEST_F(UpdateCheckTest, ArchivesAnEarlierUpdateLeftAreRemovedAtTheNextCheck) {
    // Archives and partial downloads the manifest names, in either flavour,
    // and the unpacking folder go, whether an update is needed or not;
    // other zip files, and links, stay.
    for (const char* f : {"cpu_2.9.0.zip", "gpu_2.9.1.zip.part", "cpu_2.10.0.zip.part", "mine.zip", "zip_temp/a/b"})
        write_file(work_ / f, "left");
    fs::create_directories(work_ / "elsewhere");
    write_file(work_ / "elsewhere" / "target", "not ours");
    fs::create_symlink(work_ / "elsewhere" / "target", work_ / "gpu_2.10.0.zip");
    serve(chain_manifest());
    EXPECT_TRUE(make("2.10.0").check_new_update());
    EXPECT_FALSE(fs::exists(work_ / "cpu_2.9.0.zip"));
    EXPECT_FALSE(fs::exists(work_ / "gpu_2.9.1.zip.part"));
    EXPECT_FALSE(fs::exists(work_ / "cpu_2.10.0.zip.part"));
    EXPECT_FALSE(fs::exists(work_ / "zip_temp"));
    EXPECT_TRUE(fs::exists(work_ / "mine.zip"));
    EXPECT_TRUE(fs::is_symlink(work_ / "gpu_2.10.0.zip"));
    EXPECT_EQ(read_file(work_ / "elsewhere" / "target"), "not ours");
}
