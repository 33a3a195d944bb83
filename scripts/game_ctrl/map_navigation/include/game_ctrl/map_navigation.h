#pragma once
// Map navigation of the bot controller: screen-vector geometry, nearest-point
// searches, the free-spot grid search used to start map drags, the boss point
// table loaded at every run start, and the waypoint-marker identification /
// map view search / boss-point targeting of the boss search.
//
// Points are whole pixels of the 1280 x 720 client image (x right, y down).
// A screen vector is (bearing, length): bearing in degrees, 0 straight up,
// growing clockwise (90 right, 180 down, 270 left), always within [0, 360).
//
// The pure geometry is free functions; everything that needs engine services
// (message boxes, drags, clicks, waits, log lines) lives in MapNavigator,
// which reaches the engine only through the std::functions of MapNavContext.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "common/identity.h"

namespace map_navigation {

using Point = std::pair<int, int>;
using ScreenVector = std::pair<double, double>;  // (bearing, length)
using ObjIndexDict = nlohmann::ordered_map<std::string, std::vector<int>>;

// ---------------------------------------------------------------- geometry

// Vector from p1 to p2 (the bearing of p2 seen from p1), both values rounded
// to one decimal. Two equal points give (270.0, 0.0).
ScreenVector vector_properties(Point p1, Point p2);

// Mean vector of `vectors` (their sum when return_resultant), both values
// rounded to one decimal; (0.0, 0.0) when the sum is exactly zero.
// Throws std::invalid_argument("vectors 不可為空。") for an empty list.
ScreenVector average_vector(const std::vector<ScreenVector>& vectors, bool return_resultant = false);

// Point reached from p1 along (angle, length), coordinates truncated toward zero.
Point calculate_new_point_by_vector(Point p1, double angle, double length);

// Positions of the nearest and second-nearest bearing around the circle,
// -1 where there is none; ties keep the earlier position.
std::pair<int, int> find_closest_angle_index(double target_angle, const std::vector<double>& angles);

// ---------------------------------------------------------- nearest points

struct PointSearchResult {
    std::optional<int> index;  // position in the list, none when nothing qualifies
    Point point{};             // the list's element at index
    std::string message;       // reason when index is none
    bool found() const { return index.has_value(); }
};

// Nearest point strictly closer than max_dist (first of equals).
PointSearchResult find_closest_point_with_max_dist(Point p, const std::vector<Point>& point_list, double max_dist);
// Nearest point (first of equals). Throws std::invalid_argument on an empty list.
std::pair<int, Point> find_closest_point(Point p, const std::vector<Point>& point_list);
// Nearest point strictly farther than min_dist (first of equals).
PointSearchResult find_closest_point_with_min_dist(Point p, const std::vector<Point>& point_list, double min_dist);
// Positions, in list order, of the points at most `dis` away (bound included).
std::vector<int> find_close_points(Point point, const std::vector<Point>& points_list, double dis);

// ------------------------------------------------------- free-spot search

using CellKey = std::pair<long long, long long>;
using UniformGrid = std::map<CellKey, std::vector<Point>>;

// Buckets the points into cells (x // cell, y // cell), floor division.
// Throws std::invalid_argument when cell <= 0.
UniformGrid build_uniform_grid(const std::vector<Point>& points, int cell = 60);
// True when a point of the grid lies at a squared distance below radius2.
bool violates_radius(int x, int y, const UniformGrid& grid, int cell, long long radius2);
// Pixel nearest the image centre (ties: smaller x, then smaller y) whose
// distance to every point is at least `radius`; none when no pixel is, or
// when the size is not positive. A radius <= 0 excludes nothing.
std::optional<Point> find_target_point(int width, int height, const std::vector<Point>& points, int radius = 80);

// ------------------------------------------------------- boss point tables

// The result of the boss-area lookup: table file name ("ERROR" for a bad
// index) and boss area 1..9 -> [first boss id, last boss id].
using GrellwickResult = identity::GrellwickResult;
using ZuveAreaToIdRange = decltype(GrellwickResult::zuve_area_to_id_range);

// The boss ids of an area, bounds included: begin..end when begin < end,
// otherwise begin..max_zuve_id then 0..end; 0..max_zuve_id when both are -1.
std::vector<int> zuve_id_range_list_for(int zuve_id_begin, int zuve_id_end, int max_zuve_id);

// ------------------------------------------------------------- navigator

struct FarmCandidate {
    int blue_wind_id;
    double angle;
    double length;
};

// Engine services. Fields keep the names of the engine's methods; the
// navigator calls an unset required service as a std::logic_error.
struct MapNavContext {
    // main_app: current index of comboBox_zuve_area_in_out.
    std::function<int()> comboBox_zuve_area_in_out_currentIndex;
    // The boss-area lookup; defaults to the process-wide grellwick module
    // (identity::get_grellwick, which fails until load_grellwick has run).
    std::function<GrellwickResult(int)> get_grellwick;
    // main_ui_signal.trigger_QMessageBox(title, my_str).
    std::function<void(const std::string&, const std::string&)> trigger_QMessageBox;
    // mouse_drag(position, start_x, start_y, delta_x, delta_y).
    std::function<void(const std::string&, int, int, double, double)> mouse_drag;
    std::function<void(Point)> mouse_click_left;
    std::function<void()> press_esc;
    // Interruptible wait; may throw BreakLoopException.
    std::function<void(double)> check_breakloop;
    // Optional; defaults: a real sleep, the wall clock (seconds since the
    // epoch), a uniform choice among n, IS_DEBUG of the loaded tamsell
    // constants (false before they are loaded), logger "Game_Ctrl".
    std::function<void(double)> sleep;
    std::function<double()> time;
    std::function<std::size_t(std::size_t)> random_choice_index;
    std::function<bool()> IS_DEBUG;
    std::function<void(const std::string&)> log_info;
    // Frame fields of the engine (may be null: nothing is drawn/copied then).
    cv::Mat* img = nullptr;
    cv::Mat* img_copy = nullptr;
    cv::Mat* img_map = nullptr;
    // Folder of the boss point tables (relative to the working folder).
    std::string data_dir = "data";
};

struct NextZuvePointResult {
    int nearest_blue_wind_id = -1;
    int nearest_blue_wind_index = -1;
    std::vector<Point> zuve_point_list;
    std::optional<Point> next_zuve_point;
};

struct FarmingPointResult {
    int nearest_blue_wind_id = -1;
    int nearest_blue_wind_index = -1;
    std::optional<Point> farming_point;
};

class MapNavigator {
public:
    explicit MapNavigator(MapNavContext ctx = {});

    MapNavContext ctx;

    // Fixed at construction.
    const std::vector<std::vector<ScreenVector>> blue_wind_vector_list;  // patterns of markers 0..8
    const double deg_tolerance = 5.0;
    const double len_tolerance = 30.0;
    const double diff_rate_max = 5.0;
    // bf_farm_dict[area][choice] -> candidate entries.
    const std::vector<std::array<std::vector<FarmCandidate>, 3>> bf_farm_dict;

    // Run fields the start step sets.
    int w = 1280;
    int h = 720;
    double wait_time = 0.4;
    int bf_farm_area = 0;
    int bf_farm_random = 0;

    // Boss point table (read_pickle_file).
    std::string zuve_id_pickle_file_name;
    ZuveAreaToIdRange zuve_area_to_id_range;
    nlohmann::ordered_map<int, std::vector<ScreenVector>> blue_wind_id_zuve_vector_dict;
    nlohmann::ordered_map<int, std::vector<int>> blue_wind_id_zuve_id_dict;
    int max_zuve_id = -1;

    // Boss walk.
    int now_zuve_id = -1;
    std::vector<int> now_zuve_area;
    int zuve_id_begin = -1;
    int zuve_id_end = -1;
    std::vector<int> zuve_id_range_list;
    int search_zuve_direction = 0;
    bool check_purple_zuve_already = false;
    int now_nearest_blue_wind_for_all_zuve_area = -1;
    double bf_farm_search_zuve_timeout = 0.0;

    // Loads the boss point table chosen by the boss in/out selector. False
    // (after a message box) for a bad index, a missing file or a table that
    // cannot be used; on a refusal the loaded table stays as it was.
    bool read_pickle_file();

    // Waypoint-marker identification: marker id (0..5) -> detection index.
    std::map<int, int> gen_blue_wind_id_to_index_dict(const ObjIndexDict& obj_name_obj_index_dict,
                                                      const std::vector<Point>& obj_center_list,
                                                      const std::vector<int>& obj_x1_list,
                                                      const std::vector<int>& obj_y1_list,
                                                      const std::vector<Point>& red_center_list);
    std::map<int, int> calculate_valid_blue_wind_id_to_index(
        const std::vector<std::vector<int>>& all_valid_blue_wind_similar_cou_list,
        const std::vector<std::vector<double>>& all_valid_blue_wind_diff_rate_list,
        const std::vector<int>& all_valid_blue_wind_index) const;
    void calculate_pivot_and_center_deg_len(const std::vector<Point>& pivot_obj_center_list);

    // Map view search.
    Point find_now_me_center(const ObjIndexDict& obj_name_obj_index_dict,
                             const std::vector<Point>& obj_center_list);
    Point find_mouse_drag_start_point_in_bf_map(const ObjIndexDict& obj_name_obj_index_dict,
                                                const std::vector<Point>& obj_center_list);
    void move_map_to_find_correct_blue_wind(int user_select_zuve_area, int nearest_blue_wind_id,
                                            const std::vector<Point>& obj_center_list,
                                            const ObjIndexDict& obj_name_obj_index_dict);

    // Marker centring and boss-point targeting. The two calculating methods
    // and click_zuve_algorithm may throw ContinueLoopException; the waits of
    // click_zuve_algorithm may throw BreakLoopException.
    bool check_blue_wind_in_screen_center(int nearest_blue_wind_id, int nearest_blue_wind_index,
                                          const std::vector<Point>& obj_center_list,
                                          const ObjIndexDict& obj_name_obj_index_dict);
    NextZuvePointResult calculate_nearest_blue_wind_and_next_zuve_point(
        const ObjIndexDict& obj_name_obj_index_dict, Point now_me_center,
        const std::vector<Point>& obj_center_list, const std::map<int, int>& blue_wind_id_to_index_dict);
    FarmingPointResult calculate_nearest_blue_wind_and_farming_point(
        const ObjIndexDict& obj_name_obj_index_dict, Point now_me_center,
        const std::vector<Point>& obj_center_list, const std::map<int, int>& blue_wind_id_to_index_dict);
    void click_zuve_algorithm(int nearest_blue_wind_id, std::optional<Point> next_zuve_point);

private:
    Point window_center() const;
    void log(const std::string& line) const;
    bool debug_on() const;
    void center_or_continue(int id, int index, const std::vector<Point>& obj_center_list,
                            const ObjIndexDict& obj_name_obj_index_dict);
    const std::vector<int>& zuve_ids_of(int blue_wind_id) const;
    const std::vector<ScreenVector>& zuve_vectors_of(int blue_wind_id) const;
    void draw_point(Point p, int radius);
};

}  // namespace map_navigation
