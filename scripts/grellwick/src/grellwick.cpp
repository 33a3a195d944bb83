// Boss-area lookup: the boss point table file and the nine-area id ranges of
// each boss in/out selection.
#include "grellwick/grellwick_abi.h"

#include <cstring>

namespace {

struct Column {
    const char* file;
    int pairs[9][2];
};

const Column kColumns[3] = {
    {"bf_in_info.pickle",
     {{1, 17}, {1, 9}, {10, 17}, {18, 30}, {18, 23}, {24, 30}, {9, 0}, {31, 36}, {37, 0}}},
    {"bf_out_info.pickle",
     {{3, 24}, {3, 13}, {14, 24}, {25, 49}, {25, 37}, {38, 49}, {50, 2}, {50, 65}, {66, 2}}},
    {"bf_in_out_info.pickle",
     {{6, 38}, {6, 20}, {21, 38}, {39, 67}, {39, 52}, {53, 67}, {68, 5}, {68, 84}, {85, 5}}},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void get_grellwick(int comboBox_zuve_area_in_out_currentIndex,
                                                                     GrellwickResult* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    int idx = comboBox_zuve_area_in_out_currentIndex;
    if (idx != 0 && idx != 1 && idx != 2) {
        std::strcpy(out->zuve_id_pickle_file_name, "ERROR");
        out->area_count = 0;
        return;
    }
    const Column& c = kColumns[idx];
    std::strcpy(out->zuve_id_pickle_file_name, c.file);
    out->area_count = 9;
    for (int a = 0; a < 9; ++a) out->areas[a] = GrellwickArea{a + 1, c.pairs[a][0], c.pairs[a][1]};
}
