// Construction of the bot controller and its access to the shared state.
#include <stdexcept>
#include <string>

#include "game_ctrl/detector.h"
#include "game_ctrl/digit_reader.h"
#include "game_ctrl/dm_client.h"
#include "game_ctrl/game_ctrl.h"
#include "game_variables/variables.h"

namespace {

Variables& require_vars(Variables* v) {
    if (!v) throw std::invalid_argument("Game_Ctrl needs the state object");
    return *v;
}

std::shared_ptr<engine::Clock> or_system_clock(std::shared_ptr<engine::Clock> c) {
    return c ? std::move(c) : std::make_shared<engine::SystemClock>();
}

std::shared_ptr<engine::Random> or_system_random(std::shared_ptr<engine::Random> r) {
    return r ? std::move(r) : std::make_shared<engine::SystemRandom>();
}

std::vector<std::string> make_valid_char_list() {
    std::vector<std::string> out;
    const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    out.reserve(chars.size());
    for (char c : chars) out.emplace_back(1, c);
    return out;
}

}  // namespace

GameCtrlDeps::GameCtrlDeps() = default;
GameCtrlDeps::~GameCtrlDeps() = default;
GameCtrlDeps::GameCtrlDeps(GameCtrlDeps&&) noexcept = default;
GameCtrlDeps& GameCtrlDeps::operator=(GameCtrlDeps&&) noexcept = default;

Game_Ctrl::Game_Ctrl(GameCtrlDeps deps)
    : vars(require_vars(deps.vars)),
      clock(or_system_clock(std::move(deps.clock))),
      random(or_system_random(std::move(deps.random))),
      platform(std::move(deps.platform)),
      logger(dmlog::get_logger("Game_Ctrl")),
      main_app(deps.main_app ? std::move(deps.main_app) : std::make_shared<MainAppView>()),
      main_ui_signal(deps.main_ui_signal),
      dm_server_program_(std::move(deps.dm_server_program)) {
    if (!platform.windows || !platform.input)
        throw std::invalid_argument("Game_Ctrl needs the window system and the input device");

    duskmere_notify_bot_API_TOKEN = vars.duskmere_notify_bot_API_TOKEN;
    valid_char_list = make_valid_char_list();
    digit_char_list = {" ", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "N"};

    if (deps.dm) {
        dm = std::move(deps.dm);
    } else {
        dm_plugin::DmClientConfig cfg;
        cfg.id = std::to_string(vars.now_window_num);
        Variables* v = &vars;
        cfg.start_flag = [this] { return dm_link_wanted(); };
        cfg.dm_debug_start_flag = [v] { return v->dm_debug_start_flag.load(); };
        std::shared_ptr<engine::Clock> c = clock;
        cfg.sleep = [c](double s) { c->sleep(s); };
        dm = std::make_unique<DM_Client>(std::move(cfg));
    }
}

Game_Ctrl::~Game_Ctrl() = default;

// ---------------------------------------------------------------------------
// Access to the shared state object
// ---------------------------------------------------------------------------

bool Game_Ctrl::start_flag() const { return vars.start_flag.load(); }

bool Game_Ctrl::dm_link_wanted() const {
    const double deadline = dm_connect_deadline.load();
    return start_flag() && (deadline < 0.0 || clock->now() < deadline);
}
bool Game_Ctrl::is_exception() const { return vars.is_exception.load(); }
bool Game_Ctrl::on_closing_flag() const { return vars.on_closing_flag.load(); }

bool Game_Ctrl::is_bg_mode() const { return vars.cfg_get<bool>("is_bg_mode"); }

Game_Ctrl::WindowId Game_Ctrl::game_win_hwnd() const {
    const auto h = vars.game_win_hwnd;
    if (!h || *h <= 0) return platform::kNoWindow;
    return static_cast<WindowId>(*h);
}

std::string Game_Ctrl::cfg_key_name(const std::string& key) const { return vars.cfg_get<std::string>(key); }

int Game_Ctrl::vk_code(const std::string& key_name) const {
    const auto code = vars.vk_code(key_name);
    if (!code) throw std::out_of_range("unknown key name '" + key_name + "'");
    return *code;
}

int Game_Ctrl::static_cfg_int(const std::string& key) const {
    const auto it = vars.static_cfg.find(key);
    if (it == vars.static_cfg.end()) throw std::out_of_range("static_cfg has no '" + key + "'");
    return it->get<int>();
}

std::string Game_Ctrl::item_hotkey(const std::string& kind) const {
    const auto it = vars.item_dict_mapping_hotkey.find(kind);
    if (it == vars.item_dict_mapping_hotkey.end())
        throw vars.setting_error("item_dict", "no quick slot holds '" + kind + "'");
    return it->second;
}
