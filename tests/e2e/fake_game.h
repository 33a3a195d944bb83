#pragma once
// A small model of the game behind the virtual 1280 x 720 window. It reacts to
// the keys and clicks the bot sends (map key, Esc, automatic combat, scrolls,
// bookmarks, the move button, the base menu, the shop) and to time (walks,
// trips), and shows the result as a scene: the boxes the detection model
// would report (client pixels) and a frame whose pixels the bot reads (the HP
// bar and the quick-slot counts).
//
// Scenarios add their own turns of events with `script`, called at every
// moment the bot's clock moves (e.g. "60 s after arriving, HP falls").
// Every important change is written to `journal`, so a scenario can assert
// the order of what happened in the game rather than every key.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

namespace e2e {

struct Box {
    std::string cls;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // client pixels
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

enum class Place {
    BfSpawn,       // inside the battlefield, at its entrance camp
    BfZone,        // inside the battlefield, after a bookmark teleport
    BfPoint,       // at the farming point of the battlefield
    Base,          // home base, away from the shop
    Shop,          // at the sundries shop of the base
    ToPilot,       // walking to the battlefield pilot of the base
    Dungeon,       // inside the dungeon, at its entrance
    DungeonPoint,  // at the farming point of the dungeon
    Tower,         // on a tower floor (farming in place)
};
const char* to_string(Place p);

// Key codes and screen points the game knows; read from the bot's own key
// settings and static point table so both sides agree.
struct GameLayout {
    int vk_map = 0, vk_esc = 0x1B, vk_auto = 0, vk_base = 0, vk_tp = 0;
    std::string bf_title = "bf_3";
    std::string pilot_cls = "enter_to_bf_3";
    nlohmann::ordered_json static_cfg;
    std::pair<int, int> pt(const std::string& name) const;
};

class FakeGame {
public:
    explicit FakeGame(GameLayout layout);

    // ---- what the bot does ---------------------------------------------
    void key(int vk, double now);
    void click(int x, int y, double now);
    void wheel(double now);
    void drag(int dx, int dy, double now);
    // Time-based changes and the scenario's script.
    void advance(double now);

    // ---- what the bot sees ---------------------------------------------
    // Draws the current screen and remembers its boxes for the detector.
    cv::Mat render();
    std::vector<Box> last_scene() const;
    std::vector<Box> scene() const;

    // ---- state (scenario scripts change it) ----------------------------
    Place place = Place::BfSpawn;
    bool map_open = false;
    bool bookmark_open = false;
    int bookmark_row = -1;
    bool menu_open = false;
    bool dungeon_menu = false;
    bool auto_on = false;
    bool dead = false;
    bool attacked = false;  // combat + under_attack on screen
    bool alert = false;     // an alert target in the top-left alert box
    int hp = 100;           // percent of the bar drawn
    std::map<std::string, int> slot_counts;  // quick slot ("1".."8", "HP") -> count drawn
    std::optional<std::pair<int, int>> destination;  // clicked map point
    bool walking = false;
    double walk_end = 0.0;
    double walk_seconds = 40.0;
    double shop_walk_end = -1.0;
    double shop_walk_seconds = 8.0;
    double pilot_ready_at = -1.0;
    double pilot_seconds = 3.0;
    std::string dungeon = "EPIC_TS_97";  // the dungeon entered from the menu
    double at_point_since = -1.0;  // when the character reached the farming point (-1: not there)
    int deaths = 0;
    int drags = 0;                          // pointer drags the bot made
    std::pair<int, int> last_drag{0, 0};    // the last one's move (dx, dy)
    int purchases = 0;

    // ---- perturbations (scenarios set them) ------------------------------
    // The automatic-combat key does nothing (a key the game does not take).
    bool auto_key_ignored = false;
    // Until this moment every frame shows nothing the model knows (a loading
    // screen, a fade): no boxes at all.
    double blank_until = -1.0;
    // The detector misses the walking-target marker on the map.
    bool walk_marker_missed = false;
    // The return and teleport scrolls do nothing (no scroll left, a blocked
    // slot): the danger stays on screen.
    bool scrolls_blocked = false;
    // The battlefield is full: the pilot puts the character in a queue whose
    // confirm dialog stays up this long (0: no queue).
    double queue_seconds = 0.0;
    double queue_until = -1.0;
    // After a resurrection the game shows the death-penalty icon until it is
    // clicked.
    bool death_penalty_icon = false;
    bool penalty_icon_shown = false;
    // Far points of some zones are reached through a relay: the first move
    // order after a bookmark teleport leads there (relay_seconds of walking),
    // and only the next one to the farming point.
    bool relay_leg = false;
    double relay_seconds = 8.0;
    bool relay_pending = false;
    bool walking_to_relay = false;

    std::function<void(FakeGame&, double now)> script;

    // Scroll keys (return or teleport) that reached the game, whatever they did.
    int scroll_keys() const;

    // Important changes in order ("bookmark teleport row 1", ...).
    std::vector<std::string> journal() const;
    void note(const std::string& what);
    // Serialises access from the bot's threads (frames, input) and the test.
    mutable std::recursive_mutex mu;

private:
    bool at_farming_place() const;
    void set_place(Place p, double now);
    void teleport_to_base(const char* why, double now);
    void restock();

    GameLayout layout_;
    std::vector<Box> last_scene_;
    std::vector<std::string> journal_;
    int scroll_keys_ = 0;
    double now_ = 0.0;
};

// Paints `text` so that the sample digit model reads it: one column per
// character (grey round(j * 255 / 11) for index j), a blank column between.
void paint_count(cv::Mat& frame, int x, int y, int h, const std::string& text);
// Paints the HP bar box with `percent` of its width in bar red.
void paint_hp(cv::Mat& frame, int x, int y, int w, int h, int percent);

}  // namespace e2e
