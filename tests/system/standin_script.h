#pragma once
// The game stand-in's script: the pace of the game and when HP falls.
//
// A script file holds "name value" lines ('#' starts a comment line):
//   walk_seconds 3        map walk to the farming point
//   shop_walk_seconds 2   base to the sundries shop
//   pilot_seconds 1       until the battlefield pilot shows
//   hp_drop_after -1      seconds at the point with combat on, then HP falls
//                         (-1: never)
//   hp_drop_repeat 0      1: HP falls again after each arrival at the point,
//                         0: after the first one only
//   hp_drop_to 50         the HP percent it falls to
//   start_place bf_spawn  where the character starts: bf_spawn or base
// A line the stand-in does not know ends it with an error naming the line.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/regular_file.h"
#include "fake_game.h"

namespace standin {

struct Script {
    double walk_seconds = 3.0;
    double shop_walk_seconds = 2.0;
    double pilot_seconds = 1.0;
    double hp_drop_after = -1.0;
    bool hp_drop_repeat = false;
    int hp_drop_to = 50;
    std::string start_place = "bf_spawn";

    // A script is a few lines; more than this is not one.
    static constexpr std::uintmax_t kMaxBytes = 64 * 1024;

    // Throws std::runtime_error naming the file (and the line) on a file
    // that cannot be read or a line that is not a known "name value".
    static Script load(const std::string& path) {
        Script s;
        // Read whole first: only a regular file is read, so a FIFO or a
        // device never holds the stand-in up.
        std::string text;
        try {
            text = regular_file::read(path, kMaxBytes);
        } catch (const regular_file::Refused& e) {
            throw std::runtime_error(std::string("cannot read the script: ") + e.what());
        }
        std::istringstream in(text);
        std::string line;
        for (int no = 1; std::getline(in, line); ++no) {
            std::istringstream words(line);
            std::string name, value, extra;
            if (!(words >> name) || name[0] == '#') continue;
            const std::string where = path + " line " + std::to_string(no) + ": ";
            if (!(words >> value)) throw std::runtime_error(where + name + " needs a value");
            if (words >> extra) throw std::runtime_error(where + "one value after " + name + ", not more");
            auto number = [&](double lo, double hi) {
                char* end = nullptr;
                errno = 0;
                const double v = std::strtod(value.c_str(), &end);
                if (*end != '\0' || errno != 0 || !(v >= lo && v <= hi)) {
                    std::ostringstream msg;
                    msg << where << name << " wants a number from " << lo << " to " << hi << ", not " << value;
                    throw std::runtime_error(msg.str());
                }
                return v;
            };
            if (name == "walk_seconds") s.walk_seconds = number(0, 3600);
            else if (name == "shop_walk_seconds") s.shop_walk_seconds = number(0, 3600);
            else if (name == "pilot_seconds") s.pilot_seconds = number(0, 3600);
            else if (name == "hp_drop_after") s.hp_drop_after = number(-1, 86400);
            else if (name == "hp_drop_repeat") {
                if (value != "0" && value != "1") throw std::runtime_error(where + "hp_drop_repeat wants 0 or 1, not " + value);
                s.hp_drop_repeat = value == "1";
            } else if (name == "hp_drop_to") {
                const double v = number(0, 100);
                if (v != static_cast<int>(v)) throw std::runtime_error(where + "hp_drop_to wants a whole percent, not " + value);
                s.hp_drop_to = static_cast<int>(v);
            } else if (name == "start_place") {
                if (value != "bf_spawn" && value != "base")
                    throw std::runtime_error(where + "start_place wants bf_spawn or base, not " + value);
                s.start_place = value;
            } else {
                throw std::runtime_error(where + "unknown name " + name);
            }
        }
        return s;
    }
};

// The script's turn at every frame: HP falls hp_drop_after seconds after
// the character reached the farming point with combat on, once per arrival
// (hp_drop_repeat) or once in all.
class HpDrop {
public:
    explicit HpDrop(const Script& s) : s_(s) {}
    void operator()(e2e::FakeGame& g, double now) {
        if (s_.hp_drop_after < 0 || g.place != e2e::Place::BfPoint || !g.auto_on) return;
        if (now - g.at_point_since <= s_.hp_drop_after) return;
        if (s_.hp_drop_repeat ? g.at_point_since == arrival_ : drops_ > 0) return;
        arrival_ = g.at_point_since;
        ++drops_;
        g.hp = s_.hp_drop_to;
        g.attacked = true;
        g.note("HP falls under attack");
    }
    int drops() const { return drops_; }

private:
    Script s_;
    double arrival_ = -1.0;
    int drops_ = 0;
};

}  // namespace standin
