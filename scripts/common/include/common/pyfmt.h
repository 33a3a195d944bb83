#pragma once
// Python-style text for logs, labels and messages: True/False, float repr,
// quoted str repr, list and dict repr, round(), and the UTC+8 time stamp.
// Every such text in the program comes from here.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pyfmt {

// "True" / "False".
std::string py_bool(bool b);

// repr() of a float: "80.0", "0.1", "1e-05", "1e+16", "inf", "-inf", "nan".
std::string py_float(double x);

// repr() of an int.
std::string py_int(std::int64_t i);

// repr() of a str: single quotes unless the text holds ' and no ";
// backslash, the quote and control characters escaped (UTF-8 in, UTF-8 out).
std::string py_repr(std::string_view s);

// "['a', 'b']", "[1, 2]", "[0.5, 1.0]".
std::string py_str_list(const std::vector<std::string>& items);
std::string py_int_list(const std::vector<std::int64_t>& items);
std::string py_int_list(const std::vector<int>& items);
std::string py_float_list(const std::vector<double>& items);

// Python repr of a JSON value: null -> None, booleans -> True/False,
// numbers as int or float repr, strings quoted, {'k': v}, [a, b].
std::string py_repr_json(const nlohmann::ordered_json& j);
std::string py_repr_json(const nlohmann::json& j);

// A string as json.dumps writes it with ensure_ascii: quoted, the usual
// short escapes, everything outside blank..tilde as \uXXXX (lower-case hex,
// surrogate pairs above U+FFFF). Invalid UTF-8 bytes become U+FFFD.
void append_json_ascii_string(std::string& out, std::string_view s);

// round(x, ndigits): the exactly rounded decimal (ties to even on the exact
// binary value), as Python computes it.
double py_round(double x, int ndigits);
// round(x) -> int: ties to even.
std::int64_t py_round_int(double x);

// UTC+8 wall clock as "%Y%m%d_%H_%M_%S".
std::string time_stamp_utc8();
std::string time_stamp_utc8(std::chrono::system_clock::time_point t);

}  // namespace pyfmt
