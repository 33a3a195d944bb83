#pragma once
// Plain-C interface of the grellwick library, resolved by name at run time.
// The index is a C int, so the "not an integer" refusal of a dynamically
// typed caller cannot arise here.
extern "C" {

struct GrellwickArea {
    int area;    // 1 to 9
    int first;   // first boss id
    int second;  // second number of the pair
};

struct GrellwickResult {
    char zuve_id_pickle_file_name[32];  // NUL-terminated; "ERROR" for a bad index
    int area_count;                     // 9, or 0 for a bad index
    GrellwickArea areas[9];             // areas 1 to 9 in order
};

// Fills *out afresh; the library keeps nothing between calls.
typedef void (*get_grellwick_fn)(int comboBox_zuve_area_in_out_currentIndex, GrellwickResult* out);
}
