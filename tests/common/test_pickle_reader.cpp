#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/pickle_reader.h"

#define BIN(lit) std::string(lit, sizeof(lit) - 1)

namespace {

std::string fixture(const std::string& name) { return std::string(DM_SOURCE_DIR) + "/tests/common/fixtures/" + name; }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string error_of(std::string_view data) {
    try {
        pickle::loads(data);
    } catch (const pickle::PickleError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(PickleReader, ReadsTheSameObjectInEveryProtocol) {
    for (int proto = 0; proto <= 5; ++proto) {
        SCOPED_TRACE("protocol " + std::to_string(proto));
        pickle::Value v = pickle::load_file(fixture("rich_p" + std::to_string(proto) + ".pkl"));
        ASSERT_TRUE(v.is_dict());
        EXPECT_EQ(v.get("int")->as_int(), 1);
        EXPECT_EQ(v.get("neg")->as_int(), -5);
        EXPECT_EQ(v.get("i16")->as_int(), 40000);
        EXPECT_EQ(v.get("i32")->as_int(), -2000000000);
        EXPECT_EQ(v.get("big")->as_int(), std::int64_t{1} << 40);
        EXPECT_EQ(v.get("big_neg")->as_int(), -(std::int64_t{1} << 62));
        EXPECT_EQ(v.get("max")->as_int(), INT64_MAX);
        EXPECT_DOUBLE_EQ(v.get("float")->as_number(), 1.5);
        EXPECT_DOUBLE_EQ(v.get("tiny")->as_number(), 1e-05);
        EXPECT_EQ(v.get("str")->as_str(), "hello");
        EXPECT_EQ(v.get("uni")->as_str(), "掛機點");
        EXPECT_EQ(v.get("long_str")->as_str(), std::string(300, 'x'));
        EXPECT_TRUE(v.get("none")->is_none());
        EXPECT_TRUE(v.get("t")->as_bool());
        EXPECT_FALSE(v.get("f")->as_bool());
        const auto& list = v.get("list")->as_list();
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[2].as_list()[0].as_int(), 3);
        EXPECT_TRUE(v.get("tuple")->is_tuple());
        EXPECT_EQ(v.get("tuple")->as_list()[1].as_str(), "a");
        EXPECT_EQ(v.get("t3")->as_list().size(), 3u);
        EXPECT_EQ(v.get("t4")->as_list().size(), 4u);
        EXPECT_TRUE(v.get("empty_t")->as_list().empty());
        // Tuple keys, kept in written order.
        const auto& pts = v.get("points")->as_dict();
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_EQ(pts[0].first.as_list()[0].as_int(), 100);
        EXPECT_EQ(pts[0].second.as_str(), "red");
        EXPECT_DOUBLE_EQ(pts[1].first.as_list()[0].as_number(), 50.5);
        // The memo hands back the very same list.
        EXPECT_EQ(&v.get("shared_a")->as_list(), &v.get("shared_b")->as_list());
        if (proto >= 3) {
            EXPECT_EQ(std::get<pickle::Bytes>(v.get("bytes")->v).data, std::string("\x00\x01\xff", 3));
            EXPECT_EQ(std::get<pickle::Bytes>(v.get("long_bytes")->v).data, std::string(300, 'b'));
        }
        if (proto >= 4) {
            EXPECT_EQ(v.get("set")->as_list().at(0).as_int(), 1);
            EXPECT_EQ(v.get("frozenset")->as_list().at(0).as_int(), 2);
        }
        if (proto >= 5) {
            EXPECT_EQ(std::get<pickle::Bytes>(v.get("bytearray")->v).data, "ab");
        }
    }
}

TEST(PickleReader, RefusesCodeCallingFiles) {
    try {
        pickle::load_file(fixture("code_call_p0.pkl"));
        FAIL() << "loaded a GLOBAL/REDUCE payload";
    } catch (const pickle::PickleError& e) {
        EXPECT_NE(std::string(e.what()).find("GLOBAL"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("code_call_p0.pkl"), std::string::npos) << e.what();
    }
    EXPECT_NE(error_of(slurp(fixture("code_call_p4.pkl"))).find("STACK_GLOBAL"), std::string::npos);
    const std::pair<std::string, const char*> refused[] = {
        {BIN("N)R."), "REDUCE"},     {BIN("}N\x62."), "BUILD"},      {BIN("(imod\nname\n."), "INST"},
        {BIN("(o."), "OBJ"},         {BIN("N)\x81."), "NEWOBJ"},     {BIN("\x82\x01."), "EXT1"},
        {BIN("\x83\x01\x00."), "EXT2"}, {BIN("\x84\x01\x00\x00\x00."), "EXT4"}, {BIN("P1\n."), "PERSID"},
        {BIN("NQ."), "BINPERSID"},   {BIN("\x97."), "NEXT_BUFFER"},  {BIN("N)\x92."), "NEWOBJ_EX"},
        {BIN("N\x98."), "READONLY_BUFFER"},
    };
    for (const auto& [data, name] : refused) {
        std::string err = error_of(data);
        EXPECT_NE(err.find(std::string("opcode ") + name), std::string::npos) << name << ": " << err;
    }
}

TEST(PickleReader, EveryTruncationIsAnError) {
    for (int proto = 0; proto <= 5; ++proto) {
        std::string data = slurp(fixture("rich_p" + std::to_string(proto) + ".pkl"));
        for (size_t n = 0; n < data.size(); ++n)
            EXPECT_THROW(pickle::loads(std::string_view(data).substr(0, n)), pickle::PickleError) << proto << " " << n;
    }
    // Lengths far beyond the data.
    EXPECT_THROW(pickle::loads(BIN("X\xff\xff\xff\x7f" "abc")), pickle::PickleError);
    EXPECT_THROW(pickle::loads(BIN("\x8d\xff\xff\xff\xff\xff\xff\xff\xff" "a")), pickle::PickleError);
    EXPECT_THROW(pickle::loads(BIN("\x95\xff\xff\xff\xff\xff\xff\xff\x7f" "N.")), pickle::PickleError);
}

TEST(PickleReader, RejectsMalformedStructure) {
    const std::pair<std::string, const char*> cases[] = {
        {BIN("\x8a\x09\x00\x00\x00\x00\x00\x00\x00\x00\x01."), "beyond 64 bits"},  // 2**64
        {"L99999999999999999999L\n.", "beyond 64 bits"},
        {BIN("]\x94h\x00" "a."), "recursive"},  // a list that holds itself
        {"a.", "underflow"},
        {"(.", "empty stack"},
        {BIN("K\x01" "e."), "MARK"},
        {"h\x05.", "memo"},
        {"]NNs.", "not a dict"},
        {"}]]s.", "unhashable"},
        {"\xff.", "unknown opcode"},
        {"N", "no STOP"},
    };
    for (const auto& [data, expected] : cases) {
        std::string err = error_of(data);
        EXPECT_NE(err.find(expected), std::string::npos) << "wanted '" << expected << "', got '" << err << "'";
    }
    // Very deep nesting is refused without exhausting the stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "]";
    for (int i = 0; i < 99999; ++i) deep += "a";
    deep += ".";
    EXPECT_NE(error_of(deep).find("nesting"), std::string::npos);
}

TEST(PickleReader, DictKeysFollowPythonEquality) {
    // {1: 'a', True: 'b', 1.0: 'c', 2: 'd'} keeps one entry for 1 at its first place.
    pickle::Value v = pickle::loads(BIN("}(K\x01X\x01\x00\x00\x00" "a\x88X\x01\x00\x00\x00" "bG?\xf0\x00\x00\x00\x00\x00\x00X\x01\x00\x00\x00" "cK\x02X\x01\x00\x00\x00" "du."));
    ASSERT_EQ(v.as_dict().size(), 2u);
    EXPECT_EQ(v.get(std::int64_t{1})->as_str(), "c");
    EXPECT_EQ(v.get(std::int64_t{2})->as_str(), "d");
    EXPECT_EQ(v.get("missing"), nullptr);
    try {
        v.get(std::int64_t{1})->as_int();
        FAIL();
    } catch (const pickle::PickleError& e) {
        EXPECT_STREQ(e.what(), "expected int, got str");
    }
    EXPECT_THROW(pickle::load_file(fixture("no_such_file.pkl")), pickle::PickleError);
}

namespace {
std::string unhex(const char* hex) {
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2) out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return out;
}
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
}  // namespace

// Hostile inputs found by fuzzing: each is either read correctly or refused
// with a PickleError, quickly and without touching freed memory.
TEST(PickleReader, HostileInputsAreReadOrRefusedCheaply) {
    // A dict freed by POP, then a new dict at the same address: the new one
    // must start with an empty key index ({1: 3}, not a write past its end).
    pickle::Value v = pickle::loads(unhex("80027d4b014b0273307d4b014b03732e"));
    ASSERT_EQ(v.as_dict().size(), 1u);
    EXPECT_EQ(v.get(std::int64_t{1})->as_int(), 3);
    // The same with a set built from a frozenset after a popped one.
    v = pickle::loads(BIN("\x80\x04(K\x01\x91" "0(K\x02K\x02\x91."));
    EXPECT_EQ(v.as_list().size(), 1u);
    // An unreachable self-holding list is dropped, the result stands.
    EXPECT_TRUE(pickle::loads(BIN("]\x94h\x00" "a0N.")).is_none());

    const std::pair<std::string, const char*> refused[] = {
        // A 40-level tuple shared through DUP as a dict key: 2**40 leaves.
        {unhex("80027d4e") + repeat("\x32\x86", 40) + std::string("K\0s.", 4), "too large"},
        // Keys nested far deeper than any table needs.
        {"}N" + repeat("\x85", 80000) + std::string("K\0s.", 4), "deeper"},
        // A value 120 000 levels deep.
        {"N" + repeat("\x85", 120000) + ".", "nesting"},
    };
    for (const auto& [data, expected] : refused) {
        std::string err = error_of(data);
        EXPECT_NE(err.find(expected), std::string::npos) << "wanted '" << expected << "', got '" << err << "'";
    }
}
