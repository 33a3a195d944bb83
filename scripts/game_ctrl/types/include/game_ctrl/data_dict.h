#pragma once
// The detection record of one frame, read by every screen decision.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

struct DataDict {
    int obj_num = 0;
    std::vector<std::string> cls_str_list;                 // class name per detection
    std::vector<int> obj_x1_list, obj_y1_list;             // box edges, client pixels
    std::vector<int> obj_x2_list, obj_y2_list;
    std::vector<std::pair<int, int>> obj_center_list;      // box centres, client pixels
    // Every class name of the model, in class-id order, to the indices of its
    // detections in detection order (empty for classes not seen).
    nlohmann::ordered_map<std::string, std::vector<int>> obj_name_obj_index_dict;

    // Indices of the detections of one class (empty when the class is unknown).
    const std::vector<int>& indices(const std::string& cls) const {
        static const std::vector<int> none;
        auto it = obj_name_obj_index_dict.find(cls);
        return it == obj_name_obj_index_dict.end() ? none : it->second;
    }
    bool has(const std::string& cls) const { return !indices(cls).empty(); }
    int count(const std::string& cls) const { return static_cast<int>(indices(cls).size()); }
};
