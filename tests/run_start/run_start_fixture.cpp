#include "run_start_fixture.h"

#include <fstream>

#include "common/identity.h"
#include "signal_recorder.h"

namespace fs = std::filesystem;

namespace run_start_test {

namespace {

void touch(const fs::path& p, const std::string& content = "x") {
    std::ofstream(p, std::ios::binary) << content;
}

}  // namespace

RunStartFixture::RunStartFixture() {
    const fs::path data = data_dir();
    // Plugin files; the server program stays alive for a while, like the real one.
    const fs::path server = data / dm_plugin::dm_server_file_name();
    touch(server, "#!/bin/sh\nexec sleep 20\n");
    fs::permissions(server, fs::perms::owner_all);
    fs::create_directories(data / "DM");
    for (const std::string& name : dm_plugin::dm_plugin_file_names()) touch(data / "DM" / name);
    fs::copy_file(fs::path(DM_SOURCE_DIR) / "data" / kBossTable, data / kBossTable);

    g().map_nav.ctx.get_grellwick = [](int index) {
        identity::GrellwickResult r;
        r.zuve_id_pickle_file_name = index >= 0 && index <= 2 ? kBossTable : "ERROR";
        r.zuve_area_to_id_range = {{1, {2, 5}}, {2, {7, 1}}};
        return r;
    };

    // The controller's plugin client talks to the scripted server.
    dm_plugin::DmClientConfig cfg;
    cfg.id = srv.id();
    cfg.pipe_runtime_dir = srv.runtime_dir();
    Variables* vp = &v();
    engine::VirtualClock* clock = &h.clock();
    Game_Ctrl* gp = &g();
    cfg.start_flag = [gp] { return gp->dm_link_wanted(); };
    cfg.dm_debug_start_flag = [vp] { return vp->dm_debug_start_flag.load(); };
    cfg.sleep = [clock](double s) { clock->sleep(s); };
    cfg.reply_timeout = std::chrono::milliseconds(10000);
    g().dm = std::make_unique<DM_Client>(std::move(cfg));
    srv.set_handler([this](const dmtest::Json& req) {
        const std::string cmd = req.value("cmd", "");
        for (const auto& [c, reply] : answers_)
            if (c == cmd) return dmtest::FakePluginServer::json(dmtest::Json::parse(reply.dump()));
        return dmtest::FakePluginServer::json(dmtest::Json{{"ok", true}});
    });

    v().window_hwnd_list.set({-1, static_cast<WindowHandle>(h.game_window())});
    h.main_app().update([](MainAppSnapshot& s) {
        s.select_window_index = 1;
        s.bf_farm_text = "BF3 - Lv90";
        s.EPIC_area_text = "EPIC_TS_97 - Lv97";
        s.zuve_area_in_out_index = 1;
        s.is_bg_mode_checked = false;
    });
    v().load_ai_done = true;
    v().start_flag = true;
    v().USER_NAME.set("tester");
    set("is_telegram_id", false);
    set("item_dict", {{"TP", "1"}, {"Base", "2"}});
    set("bf_map_points", {{"BF3 - Lv90", {{"BF3_0", 100, 200}, {"BF3_1", 300.7, 400}}},
                          {"EPIC_TS_97 - Lv97", {{"EPIC_TS_97_0", 5, 6}}}});
    set("bf_map_points_private", {{"BF3 - Lv90", {{"BF3_0_private", 7, 8}}}});
}

RunStartFixture::~RunStartFixture() {
    // End the server programs this test started.
    if (g().dm) {
        if (auto p = g().dm->server_process()) p->kill();
        g().dm->close();
    }
}

void RunStartFixture::answer(const std::string& cmd, const nlohmann::json& reply) {
    answers_.emplace_back(cmd, reply);
}

void RunStartFixture::simulate_keep_alive() {
    Variables* vp = &v();
    h.clock().set_on_sleep([vp](double) {
        if (vp->start_flag_dm_init_done.load()) vp->dm_init = true;
    });
}

std::vector<std::pair<std::string, std::string>> RunStartFixture::boxes() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : h.signals().of("trigger_QMessageBox_Signal")) out.emplace_back(e.args.at(0), e.args.at(1));
    return out;
}

std::vector<std::string> RunStartFixture::commands() {
    std::vector<std::string> out;
    for (const std::string& line : srv.requests()) out.push_back(dmtest::Json::parse(line).value("cmd", ""));
    return out;
}

}  // namespace run_start_test
