#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/pyfmt.h"

using namespace pyfmt;

TEST(PyFmt, FloatRepr) {
    const std::pair<double, const char*> cases[] = {
        {80.0, "80.0"},        {0.1, "0.1"},          {1e-05, "1e-05"},       {0.0001, "0.0001"},
        {1e16, "1e+16"},       {1234567890123456.0, "1234567890123456.0"},    {-2.5, "-2.5"},
        {0.0, "0.0"},          {-0.0, "-0.0"},        {1.0 / 3, "0.3333333333333333"},
        {123.456, "123.456"},  {1.5e-07, "1.5e-07"},  {1e22, "1e+22"},        {2.0e15, "2000000000000000.0"},
        {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& [x, want] : cases) EXPECT_EQ(py_float(x), want);
}

TEST(PyFmt, StrReprAndContainers) {
    EXPECT_EQ(py_repr("abc"), "'abc'");
    EXPECT_EQ(py_repr("it's"), "\"it's\"");
    EXPECT_EQ(py_repr("it's \"x\""), "'it\\'s \"x\"'");
    EXPECT_EQ(py_repr("a\\b\n\t\x01"), "'a\\\\b\\n\\t\\x01'");
    EXPECT_EQ(py_repr("掛機點"), "'掛機點'");
    EXPECT_EQ(py_repr("\xc2\xa0\xe3\x80\x80"), "'\\xa0\\u3000'");
    // What Python's repr escapes beyond ASCII (values checked against Python 3.11):
    // bidi isolates and marks, private use, unassigned, format and line
    // separators; letters, CJK and emoji stay as they are.
    const std::pair<const char*, const char*> escapes[] = {
        {"\u2066x\u2069", "'\\u2066x\\u2069'"}, {"\u202e", "'\\u202e'"},   {"\ue000", "'\\ue000'"},
        {"\u0378", "'\\u0378'"},             {"\u00ad", "'\\xad'"},      {"\u2028", "'\\u2028'"},
        {"\U000e0001", "'\\U000e0001'"},     {"\U0010ffff", "'\\U0010ffff'"}, {"\U0001f600", "'\U0001f600'"},
        {"\u00e9\u0416", "'\u00e9\u0416'"}, {"\U00020000", "'\U00020000'"}, {"\ufffd", "'\ufffd'"},
    };
    for (const auto& [in, want] : escapes) EXPECT_EQ(py_repr(in), want) << in;
    EXPECT_EQ(py_str_list({"a", "b"}), "['a', 'b']");
    EXPECT_EQ(py_str_list({}), "[]");
    EXPECT_EQ(py_int_list(std::vector<int>{1, -2}), "[1, -2]");
    EXPECT_EQ(py_float_list({0.5, 1.0}), "[0.5, 1.0]");
    EXPECT_EQ(py_bool(true), "True");
    EXPECT_EQ(py_bool(false), "False");
    nlohmann::ordered_json j = {{"ok", false}, {"n", nullptr}, {"v", {1, 2.0, "x"}}, {"d", nlohmann::ordered_json::object()}};
    EXPECT_EQ(py_repr_json(j), "{'ok': False, 'n': None, 'v': [1, 2.0, 'x'], 'd': {}}");
}

TEST(PyFmt, RoundLikePython) {
    EXPECT_EQ(py_float(py_round(2.675, 2)), "2.67");  // 2.675 is stored just below
    EXPECT_EQ(py_float(py_round(0.125, 2)), "0.12");  // exact tie: to even
    EXPECT_EQ(py_float(py_round(0.375, 2)), "0.38");
    EXPECT_EQ(py_float(py_round(79.96, 1)), "80.0");
    EXPECT_EQ(py_float(py_round(-1.25, 1)), "-1.2");
    EXPECT_EQ(py_round_int(2.5), 2);
    EXPECT_EQ(py_round_int(3.5), 4);
    EXPECT_EQ(py_round_int(-0.5), 0);
}

TEST(PyFmt, TimeStampIsUtcPlusEight) {
    // 2024-01-02 20:04:05 UTC is 2024-01-03 04:04:05 at UTC+8.
    auto t = std::chrono::system_clock::from_time_t(1704225845);
    EXPECT_EQ(time_stamp_utc8(t), "20240103_04_04_05");
    EXPECT_EQ(time_stamp_utc8().size(), 17u);
}

TEST(PyFmt, JsonAsciiStringEscapesLikeEnsureAscii) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},  // DEL is escaped too
        {"\xc3\xa9", "\"\\u00e9\""},
        {"\xe6\x8e\x9b", "\"\\u639b\""},
        {"\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\""},  // beyond U+FFFF: surrogate pair
        {"a\xff" "b", "\"a\\ufffdb\""},               // broken byte
        {"\xe6\x8e", "\"\\ufffd\\ufffd\""},           // cut sequence
    };
    for (const auto& [in, want] : cases) {
        std::string out;
        append_json_ascii_string(out, in);
        EXPECT_EQ(out, want) << in;
    }
}
