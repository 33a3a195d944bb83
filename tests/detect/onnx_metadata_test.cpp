#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game_ctrl/detector.h"
#include "game_ctrl/onnx_metadata.h"
#include "test_paths.h"

using ::testing::HasSubstr;

namespace {

std::string varint(uint64_t v) {
    std::string s;
    do {
        unsigned char b = v & 0x7f;
        v >>= 7;
        if (v) b |= 0x80;
        s += static_cast<char>(b);
    } while (v);
    return s;
}
std::string tag(unsigned field, unsigned wire) { return varint((field << 3) | wire); }
std::string len_field(unsigned field, const std::string& payload) {
    return tag(field, 2) + varint(payload.size()) + payload;
}
std::string entry(const std::string& k, const std::string& v) {
    return len_field(14, len_field(1, k) + len_field(2, v));
}

}  // namespace

TEST(OnnxMetadata, ReadsEntriesBetweenFieldsOfEveryWireType) {
    std::string model = tag(1, 0) + varint(8)            // ir_version
                        + len_field(2, "producer")       // producer_name
                        + entry("task", "detect")
                        + tag(9, 1) + std::string(8, '\x01')  // a fixed64
                        + tag(10, 5) + std::string(4, '\x02')  // a fixed32
                        + len_field(7, std::string(300, 'g'))  // graph-sized blob
                        + entry("names", "{0: 'a'}");
    auto meta = onnx_meta::read_metadata_bytes(model, "m.onnx");
    ASSERT_EQ(meta.size(), 2u);
    EXPECT_EQ(meta[0], (std::pair<std::string, std::string>{"task", "detect"}));
    EXPECT_EQ(meta[1], (std::pair<std::string, std::string>{"names", "{0: 'a'}"}));
}

TEST(OnnxMetadata, MalformedBytesNameTheFile) {
    const std::string good = entry("names", "{0: 'a'}");
    const std::vector<std::string> bad = {
        "",                                         // empty
        good.substr(0, good.size() - 3),            // truncated payload
        tag(3, 0) + "\xff\xff",                     // truncated varint
        tag(4, 3) + "x",                            // group wire type
        std::string("\x00\x01", 2),                 // field number 0
    };
    for (const auto& b : bad) {
        try {
            onnx_meta::read_metadata_bytes(b, "some/model.onnx");
            ADD_FAILURE() << "accepted " << b.size() << " bytes";
        } catch (const ModelError& e) {
            EXPECT_THAT(e.what(), HasSubstr("some/model.onnx"));
        }
    }
}

TEST(OnnxMetadata, NamesLiteralTable) {
    using V = std::vector<std::string>;
    struct Case { std::string text; V names; };
    const std::vector<Case> cases = {
        {"{0: 'person', 1: 'car'}", {"person", "car"}},
        {"{1: \"b\", 0: \"a\"}", {"a", "b"}},                       // order by id
        {" {0:'x',} ", {"x"}},                                      // trailing comma, spaces
        {"{0: 'it\\'s', 1: \"q\\\"\", 2: 'back\\\\'}", {"it's", "q\"", "back\\"}},
        {"{0: '\\u4e2d', 1: '中文'}", {"\xe4\xb8\xad", "中文"}},     // escaped and raw UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(onnx_meta::parse_names_literal(c.text), c.names) << c.text;

    for (const char* bad : {"", "{}", "[0, 1]", "{0: 'a', 2: 'c'}", "{0: 'a', 0: 'b'}",
                            "{0: a}", "{0: 'a'", "{0: 'a'} x", "{-1: 'a'}", "{0: 'a\\q'}"}) {
        EXPECT_THROW(onnx_meta::parse_names_literal(bad), std::invalid_argument) << bad;
    }
}

TEST(OnnxMetadata, ClassNamesOfGeneratedModels) {
    auto names = onnx_meta::read_class_names(fixture("tiny_det.onnx"));
    ASSERT_EQ(names.size(), 36u);
    EXPECT_EQ(names[0], "gaming_tag");
    EXPECT_EQ(names[2], "confirm");
    EXPECT_EQ(names[35], "me");

    struct Bad { std::string file; std::string says; };
    for (const Bad& b : {Bad{fixture("bad_names.onnx"), "malformed \"names\""},
                         Bad{fixture("no_names.onnx"), "no \"names\""},
                         Bad{fixture("absent.onnx"), "No such file or directory"},
                         Bad{temp_file("junk.onnx", "\x0a\xff\xff\xff"), "not a readable"}}) {
        try {
            onnx_meta::read_class_names(b.file);
            ADD_FAILURE() << b.file;
        } catch (const ModelError& e) {
            EXPECT_THAT(e.what(), HasSubstr(b.file));
            EXPECT_THAT(e.what(), HasSubstr(b.says));
        }
    }
}
