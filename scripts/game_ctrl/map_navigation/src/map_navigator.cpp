// Boss point table loading, waypoint-marker identification, map view search
// and boss-point targeting.
#include "game_ctrl/map_navigation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "common/logging.h"
#include "common/pickle_reader.h"
#include "common/pymath.h"
#include "template_class/loop_exceptions.h"

namespace map_navigation {

namespace {

std::vector<std::vector<ScreenVector>> make_blue_wind_vector_list() {
    return {
        {{90.4, 136.0}, {185.8, 128.7}, {241.2, 157.5}, {309.4, 165.6}},
        {{211.2, 154.4}, {287.9, 100.9}, {302.2, 279.9}, {354.1, 262.4}},
        {{43.2, 273.1}, {197.1, 122.4}, {304.3, 179.2}, {343.2, 187.0}},
        {{44.0, 80.6}, {64.2, 250.0}, {119.4, 218.1}, {334.4, 252.7}},
        {{37.0, 136.4}, {119.8, 118.7}, {172.7, 189.5}, {335.7, 196.5}},
        {{179.1, 61.0}, {181.9, 247.1}, {247.0, 245.5}},
        {{22.0, 218.9}, {106.0, 166.5}, {163.8, 104.1}, {195.4, 285.3},
         {222.0, 245.0}, {280.0, 287.4}, {335.4, 52.8}, {350.0, 258.0}},
        {{41.5, 285.5}, {64.0, 93.5}, {97.2, 237.9}, {127.8, 179.6},
         {225.7, 181.7}, {262.3, 96.9}, {357.9, 134.1}},
        {{42.6, 85.6}, {133.3, 243.3}, {191.1, 62.2}, {228.7, 271.4}, {267.2, 224.3}, {354.2, 178.9}},
    };
}

std::vector<std::array<std::vector<FarmCandidate>, 3>> make_bf_farm_dict() {
    using V = std::vector<FarmCandidate>;
    return {
        {V{{0, 321.5, 118.8}}, V{{4, 198.4, 107.5}}, V{{1, 178.2, 128.1}}},
        {V{{0, 103.5, 231.4}}, V{{4, 330.6, 270.9}}, V{{2, 225.0, 260.2}}},
        {V{{1, 15.3, 162.8}, {1, 339.5, 157.0}}, V{{5, 244.2, 301.0}, {5, 261.5, 168.9}},
         V{{3, 124.8, 280.2}, {3, 142.0, 167.4}}},
        {V{{1, 316.7, 278.7}, {1, 277.1, 289.2}}, V{{5, 199.4, 274.5}, {5, 168.0, 278.1}},
         V{{2, 274.0, 371.9}, {3, 41.2, 267.2}}},
        {V{{0, 199.8, 177.5}, {0, 154.0, 175.8}}, V{{4, 68.7, 146.0}, {4, 23.1, 170.7}},
         V{{2, 277.4, 117.0}, {2, 274.7, 218.7}}},
        {V{{0, 211.0, 304.6}, {0, 191.9, 314.8}}, V{{4, 92.7, 345.4}, {4, 69.9, 282.2}},
         V{{1, 267.4, 462.5}, {2, 307.6, 286.6}}},
        {V{{1, 292.6, 348.8}, {1, 289.0, 421.9}}, V{{4, 56.7, 351.7}, {4, 68.4, 445.3}},
         V{{3, 49.0, 399.1}, {3, 42.1, 366.7}}},
    };
}

const std::vector<int>& indices_of(const ObjIndexDict& d, const std::string& cls) {
    static const std::vector<int> none;
    auto it = d.find(cls);
    return it == d.end() ? none : it->second;
}

std::string int_list_str(const std::vector<int>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) s += ", ";
        s += std::to_string(v[i]);
    }
    return s + "]";
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

std::optional<std::size_t> first_pos(const std::vector<int>& v, int x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it == v.end()) return std::nullopt;
    return static_cast<std::size_t>(it - v.begin());
}

template <class F>
const F& require(const F& f, const char* name) {
    if (!f) throw std::logic_error(std::string("map navigation: engine service not wired: ") + name);
    return f;
}

// Why a loaded table cannot be used (thrown while parsing, caught by the loader).
struct TableShapeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int to_int_id(const pickle::Value& v, const char* what) {
    if (!v.is_int()) throw TableShapeError(std::string(what) + " is not a whole number (" + v.kind_name() + ")");
    const std::int64_t i = v.as_int();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        throw TableShapeError(std::string(what) + " out of range");
    return static_cast<int>(i);
}

const pickle::Dict& entry_dict(const pickle::Value& top, const char* key) {
    const pickle::Value* e = top.get(key);
    if (!e) throw TableShapeError(std::string("missing entry ") + key);
    if (!e->is_dict()) throw TableShapeError(std::string(key) + " is not a map (" + e->kind_name() + ")");
    return e->as_dict();
}

struct LoadedTable {
    nlohmann::ordered_map<int, std::vector<ScreenVector>> vectors;
    nlohmann::ordered_map<int, std::vector<int>> ids;
    int max_zuve_id = -1;
};

LoadedTable parse_table(const pickle::Value& top) {
    if (!top.is_dict()) throw TableShapeError("top-level object is not a map (" + top.kind_name() + ")");
    LoadedTable t;
    for (const auto& [k, v] : entry_dict(top, "blue_wind_id_zuve_vector_dict")) {
        const int id = to_int_id(k, "marker id");
        if (!v.is_sequence()) throw TableShapeError("vector list of marker " + std::to_string(id) + " is not a list");
        std::vector<ScreenVector> vecs;
        for (const pickle::Value& item : v.as_list()) {
            if (!item.is_sequence() || item.as_list().size() != 2 || !item.as_list()[0].is_number() ||
                !item.as_list()[1].is_number())
                throw TableShapeError("a vector of marker " + std::to_string(id) + " is not two numbers");
            vecs.emplace_back(item.as_list()[0].as_number(), item.as_list()[1].as_number());
        }
        t.vectors[id] = std::move(vecs);  // a repeated key keeps its first place, last value
    }
    const pickle::Dict& ids = entry_dict(top, "blue_wind_id_zuve_id_dict");
    if (ids.empty()) throw TableShapeError("blue_wind_id_zuve_id_dict holds no marker");
    for (const auto& [k, v] : ids) {
        const int id = to_int_id(k, "marker id");
        if (!v.is_sequence()) throw TableShapeError("boss id list of marker " + std::to_string(id) + " is not a list");
        std::vector<int> list;
        for (const pickle::Value& item : v.as_list()) list.push_back(to_int_id(item, "boss id"));
        if (list.empty()) throw TableShapeError("boss id list of marker " + std::to_string(id) + " is empty");
        t.ids[id] = std::move(list);
    }
    bool first = true;
    for (const auto& [id, list] : t.ids) {
        const int m = *std::max_element(list.begin(), list.end());
        if (first || m > t.max_zuve_id) t.max_zuve_id = m;
        first = false;
    }
    return t;
}

// Drags that bring marker `wanted` into view from marker `nearest` (ids 0..5).
struct Drag {
    const char* direction;
    int distance;
};
const std::vector<Drag>& drag_plan(int nearest, int wanted) {
    static const std::vector<Drag> none;
    static const std::vector<Drag> table[6][6] = {
        {{}, {{"up", 350}, {"up", 350}}, {{"up", 350}, {"left_up", 350}}, {{"up", 350}, {"right_up", 350}},
         {{"right_up", 350}, {"right_up", 350}}, {{"right", 600}}},
        {{{"down", 350}, {"right_down", 350}}, {}, {{"right_up", 350}}, {{"right", 600}, {"right_up", 350}},
         {{"right", 600}, {"right", 600}}, {{"right_down", 350}, {"right_down", 350}}},
        {{{"down", 350}, {"down", 350}}, {{"left_down", 350}}, {}, {{"right", 600}},
         {{"right", 600}, {"right_down", 350}}, {{"right_down", 350}, {"right_down", 350}}},
        {{{"left_down", 350}, {"left_down", 350}}, {{"left", 600}, {"left_down", 350}}, {{"left", 600}}, {},
         {{"right_down", 350}}, {{"down", 350}, {"down", 350}}},
        {{{"left_down", 350}, {"left_down", 350}}, {{"left", 600}, {"left", 600}}, {{"left", 600}, {"left_up", 350}},
         {{"up", 350}, {"left_up", 350}}, {}, {{"down", 350}, {"left_down", 350}}},
        {{{"left", 600}}, {{"left", 600}, {"left_up", 350}}, {{"left_up", 350}, {"left_up", 350}},
         {{"up", 350}, {"up", 350}}, {{"up", 350}, {"right_up", 350}}, {}},
    };
    if (nearest < 0 || nearest > 5 || wanted < 0 || wanted > 5) return none;
    return table[nearest][wanted];
}

// The identified marker (id -> detection index) whose centre lies nearest
// `me`; end() when there is none. Ties go to the first in id order.
std::map<int, int>::const_iterator nearest_blue_wind(Point me, const std::vector<Point>& obj_center_list,
                                                     const std::map<int, int>& blue_wind_id_to_index_dict) {
    std::vector<Point> blue_wind_point_list;
    for (const auto& [id, index] : blue_wind_id_to_index_dict)
        blue_wind_point_list.push_back(obj_center_list.at(static_cast<std::size_t>(index)));
    if (blue_wind_point_list.empty()) return blue_wind_id_to_index_dict.end();
    const int k = find_closest_point(me, blue_wind_point_list).first;
    return std::next(blue_wind_id_to_index_dict.begin(), k);
}

}  // namespace

MapNavigator::MapNavigator(MapNavContext c)
    : ctx(std::move(c)), blue_wind_vector_list(make_blue_wind_vector_list()), bf_farm_dict(make_bf_farm_dict()) {
    if (!ctx.sleep)
        ctx.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    if (!ctx.time)
        ctx.time = [] {
            return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
    if (!ctx.random_choice_index)
        ctx.random_choice_index = [](std::size_t n) {
            static thread_local std::mt19937_64 gen{std::random_device{}()};
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen);
        };
    if (!ctx.get_grellwick)
        ctx.get_grellwick = [](int index) { return identity::get_grellwick(index); };
    if (!ctx.IS_DEBUG)
        ctx.IS_DEBUG = [] { return identity::build_switch(&identity::Tamsell::IS_DEBUG, false); };
    if (!ctx.log_info) ctx.log_info = [](const std::string& s) { dmlog::get_logger("Game_Ctrl").info(s); };
}

Point MapNavigator::window_center() const {
    return {static_cast<int>(pymath::trunc_to_int(w / 2.0)), static_cast<int>(pymath::trunc_to_int(h / 2.0))};
}

void MapNavigator::log(const std::string& line) const { ctx.log_info(line); }

bool MapNavigator::debug_on() const { return ctx.IS_DEBUG() && ctx.img && !ctx.img->empty(); }

void MapNavigator::draw_point(Point p, int radius) {
    if (ctx.img && !ctx.img->empty())
        cv::circle(*ctx.img, cv::Point(p.first, p.second), radius, cv::Scalar(0, 255, 0), -1);
}

const std::vector<int>& MapNavigator::zuve_ids_of(int blue_wind_id) const {
    static const std::vector<int> none;
    auto it = blue_wind_id_zuve_id_dict.find(blue_wind_id);
    return it == blue_wind_id_zuve_id_dict.end() ? none : it->second;
}

const std::vector<ScreenVector>& MapNavigator::zuve_vectors_of(int blue_wind_id) const {
    static const std::vector<ScreenVector> none;
    auto it = blue_wind_id_zuve_vector_dict.find(blue_wind_id);
    return it == blue_wind_id_zuve_vector_dict.end() ? none : it->second;
}

// ------------------------------------------------------- boss point tables

bool MapNavigator::read_pickle_file() {
    const int index = require(ctx.comboBox_zuve_area_in_out_currentIndex, "comboBox_zuve_area_in_out_currentIndex")();
    GrellwickResult g = require(ctx.get_grellwick, "get_grellwick")(index);
    zuve_id_pickle_file_name = g.zuve_id_pickle_file_name;
    zuve_area_to_id_range = std::move(g.zuve_area_to_id_range);
    const auto& box = require(ctx.trigger_QMessageBox, "trigger_QMessageBox");

    if (zuve_id_pickle_file_name == "ERROR") {
        log("ERROR, comboBox_zuve_area_in_out index error");
        box("ERROR", "comboBox_zuve_area_in_out index error");
        return false;
    }
    const std::filesystem::path path = std::filesystem::path(ctx.data_dir) / zuve_id_pickle_file_name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        box("ERROR", "缺少 data/" + zuve_id_pickle_file_name + " 檔案");
        return false;
    }

    // A damaged or malformed table refuses the run like a missing one instead
    // of failing the whole program; the previous table stays untouched.
    LoadedTable t;
    try {
        t = parse_table(pickle::load_file(path.string()));
    } catch (const std::exception& e) {
        log("read_pickle_file, data/" + zuve_id_pickle_file_name + " 檔案格式錯誤: " + e.what());
        box("ERROR", "data/" + zuve_id_pickle_file_name + " 檔案格式錯誤");
        return false;
    }
    blue_wind_id_zuve_vector_dict = std::move(t.vectors);
    blue_wind_id_zuve_id_dict = std::move(t.ids);
    max_zuve_id = t.max_zuve_id;
    log("self.max_zuve_id: " + std::to_string(max_zuve_id));
    return true;
}

// ------------------------------------------------ marker identification

std::map<int, int> MapNavigator::gen_blue_wind_id_to_index_dict(const ObjIndexDict& obj_name_obj_index_dict,
                                                                const std::vector<Point>& obj_center_list,
                                                                const std::vector<int>& obj_x1_list,
                                                                const std::vector<int>& obj_y1_list,
                                                                const std::vector<Point>& red_center_list) {
    std::vector<std::vector<int>> all_cou;
    std::vector<std::vector<double>> all_rate;
    std::vector<int> all_index;
    const bool debug = debug_on();

    for (int b : indices_of(obj_name_obj_index_dict, "blue_wind")) {
        const Point c = obj_center_list.at(static_cast<std::size_t>(b));
        std::vector<ScreenVector> observed;
        for (int r : find_close_points(c, red_center_list, 280.0)) {
            const Point q = red_center_list[static_cast<std::size_t>(r)];
            if (debug)
                cv::line(*ctx.img, cv::Point(c.first, c.second), cv::Point(q.first, q.second),
                         cv::Scalar(0, 255, 255), 2);
            observed.push_back(vector_properties(c, q));
        }
        std::stable_sort(observed.begin(), observed.end(),
                         [](const ScreenVector& a, const ScreenVector& b2) { return a.first < b2.first; });

        std::vector<int> similar_cou_list;
        std::vector<double> diff_rate_list;
        for (const auto& pattern : blue_wind_vector_list) {
            int count = 0;
            double sum = 0.0;
            for (const ScreenVector& v : pattern) {
                for (const ScreenVector& o : observed) {
                    // The bearing difference is taken around the circle, so a
                    // marker seen at 359.9 matches a reference at 0.1.
                    const double raw = std::fabs(o.first - v.first);
                    const double da = std::min(raw, 360.0 - raw);
                    const double dl = std::fabs(o.second - v.second);
                    if (da < deg_tolerance && dl < len_tolerance) {
                        ++count;
                        sum += da + dl;
                        break;
                    }
                }
            }
            similar_cou_list.push_back(count);
            diff_rate_list.push_back(count == 0 ? 0.0 : pymath::py_round(sum / count, 1));
        }

        const auto best = std::max_element(similar_cou_list.begin(), similar_cou_list.end());
        if (*best == 0) {
            if (debug)
                cv::putText(*ctx.img, "No",
                            cv::Point(obj_x1_list.at(static_cast<std::size_t>(b)),
                                      obj_y1_list.at(static_cast<std::size_t>(b)) - 10),
                            cv::FONT_HERSHEY_SIMPLEX, 2, cv::Scalar(3, 252, 210), 2, cv::LINE_AA);
            continue;
        }
        const std::size_t p = static_cast<std::size_t>(best - similar_cou_list.begin());
        if (diff_rate_list[p] < diff_rate_max) {
            all_cou.push_back(std::move(similar_cou_list));
            all_rate.push_back(std::move(diff_rate_list));
            all_index.push_back(b);
        }
    }

    std::map<int, int> result = calculate_valid_blue_wind_id_to_index(all_cou, all_rate, all_index);
    if (debug) {
        for (const auto& [id, index] : result) {
            cv::putText(*ctx.img, std::to_string(id),
                        cv::Point(obj_x1_list.at(static_cast<std::size_t>(index)),
                                  obj_y1_list.at(static_cast<std::size_t>(index)) - 10),
                        cv::FONT_HERSHEY_SIMPLEX, 1.5, cv::Scalar(200, 0, 0), 3, cv::LINE_AA);
        }
    }
    for (int id : {6, 7, 8}) result.erase(id);
    return result;
}

std::map<int, int> MapNavigator::calculate_valid_blue_wind_id_to_index(
    const std::vector<std::vector<int>>& all_valid_blue_wind_similar_cou_list,
    const std::vector<std::vector<double>>& all_valid_blue_wind_diff_rate_list,
    const std::vector<int>& all_valid_blue_wind_index) const {
    std::map<int, int> out;
    const int n_patterns = static_cast<int>(blue_wind_vector_list.size());
    for (int i = 0; i < n_patterns; ++i) {
        double best_rate = std::numeric_limits<double>::infinity();
        int chosen = -1;
        bool found = false;
        for (std::size_t k = 0; k < all_valid_blue_wind_similar_cou_list.size(); ++k) {
            const auto& cou = all_valid_blue_wind_similar_cou_list[k];
            if (cou.empty()) continue;
            const auto m = std::max_element(cou.begin(), cou.end());
            const int p = static_cast<int>(m - cou.begin());
            if (p == i && *m != 0) {
                found = true;
                const double rate = all_valid_blue_wind_diff_rate_list.at(k).at(static_cast<std::size_t>(i));
                if (rate < best_rate) {
                    best_rate = rate;
                    chosen = all_valid_blue_wind_index.at(k);
                }
            }
        }
        if (found) out[i] = chosen;
    }
    return out;
}

void MapNavigator::calculate_pivot_and_center_deg_len(const std::vector<Point>& pivot_obj_center_list) {
    if (!ctx.img || ctx.img->empty()) return;
    const Point c = window_center();
    cv::circle(*ctx.img, cv::Point(c.first, c.second), 3, cv::Scalar(0, 255, 255), 3);
    if (pivot_obj_center_list.empty()) return;
    double sx = 0.0, sy = 0.0;
    for (const Point& p : pivot_obj_center_list) {
        sx += p.first;
        sy += p.second;
    }
    const double n = static_cast<double>(pivot_obj_center_list.size());
    const int mx = static_cast<int>(pymath::trunc_to_int(sx / n));
    const int my = static_cast<int>(pymath::trunc_to_int(sy / n));
    cv::circle(*ctx.img, cv::Point(mx, my), 3, cv::Scalar(255, 0, 255), 3);
}

// ------------------------------------------------------- map view search

Point MapNavigator::find_now_me_center(const ObjIndexDict& obj_name_obj_index_dict,
                                       const std::vector<Point>& obj_center_list) {
    const auto& me = indices_of(obj_name_obj_index_dict, "me");
    if (me.size() == 1) return obj_center_list.at(static_cast<std::size_t>(me[0]));
    log(me.empty() ? "沒偵測到現在位置" : "偵測到 多個 現在位置");
    return window_center();
}

Point MapNavigator::find_mouse_drag_start_point_in_bf_map(const ObjIndexDict& obj_name_obj_index_dict,
                                                          const std::vector<Point>& obj_center_list) {
    const auto [cx, cy] = window_center();
    for (int i : indices_of(obj_name_obj_index_dict, "red")) {
        const auto [x, y] = obj_center_list.at(static_cast<std::size_t>(i));
        if (cx - 60 <= x && x <= cx + 60 && cy - 40 <= y && y <= cy + 40) {
            log("mouse drag beside red");
            return {x, y - 30};
        }
    }
    return {cx, cy};
}

void MapNavigator::move_map_to_find_correct_blue_wind(int user_select_zuve_area, int nearest_blue_wind_id,
                                                      const std::vector<Point>& obj_center_list,
                                                      const ObjIndexDict& obj_name_obj_index_dict) {
    const Point start = find_mouse_drag_start_point_in_bf_map(obj_name_obj_index_dict, obj_center_list);
    const auto& plan = drag_plan(nearest_blue_wind_id, user_select_zuve_area);
    const auto& drag = plan.empty() ? ctx.mouse_drag : require(ctx.mouse_drag, "mouse_drag");
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (i > 0) ctx.sleep(0.1);
        drag(plan[i].direction, start.first, start.second, plan[i].distance, plan[i].distance);
    }
    ctx.sleep(0.1);
}

// ------------------------------------------------ centring and targeting

bool MapNavigator::check_blue_wind_in_screen_center(int /*nearest_blue_wind_id*/, int nearest_blue_wind_index,
                                                    const std::vector<Point>& obj_center_list,
                                                    const ObjIndexDict& obj_name_obj_index_dict) {
    const Point C = window_center();
    const Point P = obj_center_list.at(static_cast<std::size_t>(nearest_blue_wind_index));
    auto [ang, dist] = vector_properties(P, C);
    if (dist <= 160.0) return true;
    dist = dist + 20;

    Point S = C;
    const auto [cx, cy] = C;
    for (int i : indices_of(obj_name_obj_index_dict, "red")) {
        const auto [x, y] = obj_center_list.at(static_cast<std::size_t>(i));
        if (cx - 40 <= x && x <= cx + 40 && cy - 40 <= y && y <= cy) {
            S = {x, y - 30};
            log("mouse drag beside red");
            break;
        }
    }

    const char* direction;
    double limit;
    if (22.5 <= ang && ang <= 67.5) {
        direction = "right_up", limit = 350.0;
    } else if (67.5 <= ang && ang <= 112.5) {
        direction = "right", limit = 630.0;
    } else if (112.5 <= ang && ang <= 157.5) {
        direction = "right_down", limit = 350.0;
    } else if (157.5 <= ang && ang <= 202.5) {
        direction = "down", limit = 350.0;
    } else if (202.5 <= ang && ang <= 247.5) {
        direction = "left_down", limit = 350.0;
    } else if (247.5 <= ang && ang <= 292.5) {
        direction = "left", limit = 630.0;
    } else if (292.5 <= ang && ang <= 337.5) {
        direction = "left_up", limit = 350.0;
    } else {
        direction = "up", limit = 350.0;
    }
    const double L = std::min(dist, limit);
    require(ctx.mouse_drag, "mouse_drag")(direction, S.first, S.second, L, L);
    ctx.sleep(0.2);
    return false;
}

void MapNavigator::center_or_continue(int id, int index, const std::vector<Point>& obj_center_list,
                                      const ObjIndexDict& obj_name_obj_index_dict) {
    if (!check_blue_wind_in_screen_center(id, index, obj_center_list, obj_name_obj_index_dict))
        throw ContinueLoopException();
    log("地圖位置校正完成");
}

NextZuvePointResult MapNavigator::calculate_nearest_blue_wind_and_next_zuve_point(
    const ObjIndexDict& obj_name_obj_index_dict, Point now_me_center, const std::vector<Point>& obj_center_list,
    const std::map<int, int>& blue_wind_id_to_index_dict) {
    NextZuvePointResult r;
    const auto nearest_it = nearest_blue_wind(now_me_center, obj_center_list, blue_wind_id_to_index_dict);
    if (nearest_it == blue_wind_id_to_index_dict.end()) return r;
    const int nearest_id = nearest_it->first;  // the marker actually nearest
    r.nearest_blue_wind_id = nearest_it->first;
    r.nearest_blue_wind_index = nearest_it->second;
    const std::string nearest_str = std::to_string(nearest_id);

    if (now_zuve_id == -1) {
        if (now_zuve_area.empty()) {
            log("第一次找王 (全區), 最近的 blue_wind id: " + nearest_str);
        } else {
            log("第一次找王 (zuve_area:" + int_list_str(now_zuve_area) + "), 最近的 blue_wind id: " + nearest_str);
            if (contains(now_zuve_area, nearest_id)) {
                center_or_continue(r.nearest_blue_wind_id, r.nearest_blue_wind_index, obj_center_list,
                                   obj_name_obj_index_dict);
            } else {
                log("第一次找王, 最近的 blue_wind id 不在所選取的 zuve_area");
                bool switched = false;
                for (const auto& [id, index] : blue_wind_id_to_index_dict) {
                    if (contains(now_zuve_area, id)) {
                        r.nearest_blue_wind_id = id;
                        r.nearest_blue_wind_index = index;
                        log("第一次找王, 最近的 blue_wind id 改為: " + std::to_string(id));
                        center_or_continue(id, index, obj_center_list, obj_name_obj_index_dict);
                        switched = true;
                        break;
                    }
                }
                if (!switched) {
                    log("第一次找王, 在所有的 blue_wind id 找不到所選區域, 嘗試移動地圖");
                    move_map_to_find_correct_blue_wind(now_zuve_area.front(), nearest_id, obj_center_list,
                                                       obj_name_obj_index_dict);
                    throw ContinueLoopException();
                }
            }
        }
    } else {
        const std::string zid = std::to_string(now_zuve_id);
        if (contains(zuve_ids_of(nearest_id), now_zuve_id)) {
            log("下一個 zuve_id: " + zid + " 有在最近 blue_wind id: " + nearest_str + " 的紀錄向量內");
        } else {
            log("下一個 zuve_id: " + zid + ", 沒有在最近 blue_wind id: " + nearest_str +
                " 的紀錄向量內, 需要換其他的 blue_wind id");
            bool switched = false;
            for (const auto& [id, index] : blue_wind_id_to_index_dict) {
                if (contains(zuve_ids_of(id), now_zuve_id)) {
                    r.nearest_blue_wind_id = id;
                    r.nearest_blue_wind_index = index;
                    log("最近的 blue_wind id 改為: " + std::to_string(id));
                    center_or_continue(id, index, obj_center_list, obj_name_obj_index_dict);
                    switched = true;
                    break;
                }
            }
            if (!switched) {
                log("在其他的 blue_wind id 找不到下一個王點, 嘗試移動地圖後 continue");
                const int wanted =
                    now_zuve_area.empty() ? now_nearest_blue_wind_for_all_zuve_area : now_zuve_area.front();
                move_map_to_find_correct_blue_wind(wanted, nearest_id, obj_center_list, obj_name_obj_index_dict);
                throw ContinueLoopException();
            }
        }
    }

    // Boss points around the reference marker.
    const Point M = obj_center_list.at(static_cast<std::size_t>(r.nearest_blue_wind_index));
    for (const auto& [angle, length] : zuve_vectors_of(r.nearest_blue_wind_id)) {
        const Point pt = calculate_new_point_by_vector(M, angle, length);
        r.zuve_point_list.push_back(pt);
        draw_point(pt, 4);
    }
    const std::vector<int>& ref_ids = zuve_ids_of(r.nearest_blue_wind_id);

    // The boss id's point; none when the reference marker does not record it
    // (a fallback to an area bound, or a table whose lists do not line up):
    // nothing is clicked then and the next pass looks again.
    auto point_of_current_id = [&]() -> std::optional<Point> {
        auto pos = first_pos(ref_ids, now_zuve_id);
        if (!pos || *pos >= r.zuve_point_list.size()) return std::nullopt;
        return r.zuve_point_list[*pos];
    };

    if (now_zuve_id == -1) {
        PointSearchResult j = find_closest_point_with_min_dist(now_me_center, r.zuve_point_list, 25.0);
        if (j.found() && static_cast<std::size_t>(*j.index) < ref_ids.size()) {
            const int b = ref_ids[static_cast<std::size_t>(*j.index)];
            if (contains(zuve_id_range_list, b)) {
                now_zuve_id = b;
            } else {
                now_zuve_id = std::abs(b - zuve_id_begin) < std::abs(b - zuve_id_end) ? zuve_id_begin : zuve_id_end;
            }
            log("第一次找王, 王點: " + std::to_string(now_zuve_id));
            r.next_zuve_point = point_of_current_id();
        }
    } else {
        r.next_zuve_point = point_of_current_id();
    }
    if (r.next_zuve_point) draw_point(*r.next_zuve_point, 10);
    return r;
}

FarmingPointResult MapNavigator::calculate_nearest_blue_wind_and_farming_point(
    const ObjIndexDict& obj_name_obj_index_dict, Point now_me_center, const std::vector<Point>& obj_center_list,
    const std::map<int, int>& blue_wind_id_to_index_dict) {
    FarmingPointResult r;
    const auto nearest_it = nearest_blue_wind(now_me_center, obj_center_list, blue_wind_id_to_index_dict);
    if (nearest_it == blue_wind_id_to_index_dict.end()) return r;
    const int nearest_id = nearest_it->first;
    r.nearest_blue_wind_id = nearest_it->first;
    r.nearest_blue_wind_index = nearest_it->second;

    if (bf_farm_area < 0 || static_cast<std::size_t>(bf_farm_area) >= bf_farm_dict.size() || bf_farm_random < 0 ||
        bf_farm_random > 2) {
        log("bf_farm_area: " + std::to_string(bf_farm_area) + ", bf_farm_random: " + std::to_string(bf_farm_random) +
            " 沒有對應的 farming point");
        return r;
    }
    const auto& candidates = bf_farm_dict[static_cast<std::size_t>(bf_farm_area)][static_cast<std::size_t>(bf_farm_random)];
    const FarmCandidate pick = candidates[require(ctx.random_choice_index, "random_choice_index")(candidates.size())];

    if (nearest_id != pick.blue_wind_id) {
        log("最近的 blue_wind id: " + std::to_string(nearest_id) + ", 不是 farming area 的參考點: " +
            std::to_string(pick.blue_wind_id));
        auto it = blue_wind_id_to_index_dict.find(pick.blue_wind_id);
        if (it == blue_wind_id_to_index_dict.end()) {
            log("在所有的 blue_wind id 找不到所選區域, 嘗試移動地圖");
            move_map_to_find_correct_blue_wind(pick.blue_wind_id, nearest_id, obj_center_list,
                                               obj_name_obj_index_dict);
            throw ContinueLoopException();
        }
        r.nearest_blue_wind_id = it->first;
        r.nearest_blue_wind_index = it->second;
        log("最近的 blue_wind id 改為: " + std::to_string(it->first));
    }
    center_or_continue(r.nearest_blue_wind_id, r.nearest_blue_wind_index, obj_center_list, obj_name_obj_index_dict);

    const Point M = obj_center_list.at(static_cast<std::size_t>(r.nearest_blue_wind_index));
    r.farming_point = calculate_new_point_by_vector(M, pick.angle, pick.length);
    draw_point(*r.farming_point, 10);
    return r;
}

void MapNavigator::click_zuve_algorithm(int nearest_blue_wind_id, std::optional<Point> next_zuve_point) {
    bf_farm_search_zuve_timeout = ctx.time();
    if (nearest_blue_wind_id == -1) {
        log("沒有偵測到任何 blue_wind, 無法得知王的位置");
        return;
    }
    if (!next_zuve_point) {
        log("沒有下一個王點, 無法點擊");
        return;
    }
    const auto& wait = require(ctx.check_breakloop, "check_breakloop");
    if (!check_purple_zuve_already) {
        if (ctx.img_map && ctx.img_copy) *ctx.img_map = ctx.img_copy->clone();
        require(ctx.press_esc, "press_esc")();
        wait(std::max(0.8 - wait_time, 0.0));
        throw ContinueLoopException();
    }
    require(ctx.mouse_click_left, "mouse_click_left")(*next_zuve_point);
    log("已點 " + std::to_string(now_zuve_id) + " 王");
    wait(std::max(0.3 - wait_time, 0.0));

    // One step along the walk; stepping down from 0 wraps to max_zuve_id and
    // stepping up from max_zuve_id wraps to 0, also at a turn.
    auto up = [&](int id) { return id == max_zuve_id ? 0 : id + 1; };
    auto down = [&](int id) { return id == 0 ? max_zuve_id : id - 1; };
    if (now_zuve_area.empty()) {
        now_zuve_id = up(now_zuve_id);
    } else if (search_zuve_direction == 0) {
        if (now_zuve_id == zuve_id_end) {
            search_zuve_direction = 1;
            now_zuve_id = down(now_zuve_id);
        } else {
            now_zuve_id = up(now_zuve_id);
        }
    } else {
        if (now_zuve_id == zuve_id_begin) {
            search_zuve_direction = 0;
            now_zuve_id = up(now_zuve_id);
        } else {
            now_zuve_id = down(now_zuve_id);
        }
    }
}

}  // namespace map_navigation
