// A small reader of the protobuf wire format, enough for the metadata of an
// ONNX model (ModelProto field 14: StringStringEntryProto key=1, value=2),
// and the parser of the "names" dict literal.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "common/regular_file.h"
#include "game_ctrl/detector.h"
#include "game_ctrl/onnx_metadata.h"

namespace onnx_meta {
namespace {

struct Reader {
    const unsigned char* p;
    const unsigned char* end;

    bool done() const { return p >= end; }

    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p >= end) throw std::runtime_error("truncated varint");
            unsigned char b = *p++;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        throw std::runtime_error("varint too long");
    }

    std::string_view bytes() {
        uint64_t len = varint();
        if (len > static_cast<uint64_t>(end - p)) throw std::runtime_error("field runs past the end");
        std::string_view s(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
        p += len;
        return s;
    }

    void skip(unsigned wire) {
        switch (wire) {
            case 0: varint(); break;
            case 1: advance(8); break;
            case 2: bytes(); break;
            case 5: advance(4); break;
            default: throw std::runtime_error("unsupported wire type " + std::to_string(wire));
        }
    }

    void advance(size_t k) {
        if (k > static_cast<size_t>(end - p)) throw std::runtime_error("field runs past the end");
        p += k;
    }
};

std::pair<std::string, std::string> read_entry(std::string_view msg) {
    Reader r{reinterpret_cast<const unsigned char*>(msg.data()),
             reinterpret_cast<const unsigned char*>(msg.data()) + msg.size()};
    std::pair<std::string, std::string> kv;
    while (!r.done()) {
        uint64_t tag = r.varint();
        unsigned field = static_cast<unsigned>(tag >> 3), wire = static_cast<unsigned>(tag & 7);
        if (field == 0) throw std::runtime_error("field number 0");
        if ((field == 1 || field == 2) && wire == 2) {
            std::string_view s = r.bytes();
            (field == 1 ? kv.first : kv.second).assign(s.data(), s.size());
        } else {
            r.skip(wire);
        }
    }
    return kv;
}

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        throw std::invalid_argument("escape outside Unicode");
    }
}

struct LiteralParser {
    const std::string& s;
    size_t i = 0;

    [[noreturn]] void fail(const std::string& why) const {
        throw std::invalid_argument("names table: " + why + " at offset " + std::to_string(i));
    }
    void ws() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    bool eat(char c) {
        ws();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!eat(c)) fail(std::string("expected '") + c + "'");
    }
    long key() {
        ws();
        size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) fail("expected a class id");
        if (i - start > 6) fail("class id too large");
        return std::stol(s.substr(start, i - start));
    }
    uint32_t hex(size_t digits) {
        if (i + digits > s.size()) fail("short escape");
        uint32_t v = 0;
        for (size_t k = 0; k < digits; ++k) {
            char c = s[i++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else fail("bad hex digit");
        }
        return v;
    }
    std::string str() {
        ws();
        if (i >= s.size() || (s[i] != '\'' && s[i] != '"')) fail("expected a quoted name");
        char q = s[i++];
        std::string out;
        for (;;) {
            if (i >= s.size()) fail("unterminated name");
            char c = s[i++];
            if (c == q) return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= s.size()) fail("unterminated escape");
            char e = s[i++];
            switch (e) {
                case '\\': out += '\\'; break;
                case '\'': out += '\''; break;
                case '"': out += '"'; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'x': append_utf8(out, hex(2)); break;
                case 'u': append_utf8(out, hex(4)); break;
                case 'U': append_utf8(out, hex(8)); break;
                default: fail(std::string("unknown escape \\") + e);
            }
        }
    }
};

}  // namespace

std::vector<std::pair<std::string, std::string>> read_metadata_bytes(const std::string& bytes,
                                                                     const std::string& what) {
    std::vector<std::pair<std::string, std::string>> out;
    Reader r{reinterpret_cast<const unsigned char*>(bytes.data()),
             reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()};
    try {
        if (bytes.empty()) throw std::runtime_error("empty file");
        while (!r.done()) {
            uint64_t tag = r.varint();
            unsigned field = static_cast<unsigned>(tag >> 3), wire = static_cast<unsigned>(tag & 7);
            if (field == 0) throw std::runtime_error("field number 0");
            if (field == 14 && wire == 2) {
                out.push_back(read_entry(r.bytes()));
            } else {
                r.skip(wire);
            }
        }
    } catch (const std::runtime_error& e) {
        throw ModelError(what + " is not a readable ONNX model (" + e.what() + ")");
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> read_metadata(const std::string& path) {
    std::string bytes;
    try {
        bytes = regular_file::read(path);
    } catch (const regular_file::Refused& e) {
        throw ModelError(std::string("model file cannot be used: ") + e.what());
    }
    return read_metadata_bytes(bytes, path);
}

std::vector<std::string> parse_names_literal(const std::string& text) {
    LiteralParser p{text};
    std::map<long, std::string> byid;
    p.expect('{');
    if (!p.eat('}')) {
        for (;;) {
            long id = p.key();
            p.expect(':');
            std::string name = p.str();
            if (!byid.emplace(id, std::move(name)).second)
                p.fail("class id " + std::to_string(id) + " given twice");
            if (p.eat('}')) break;
            p.expect(',');
            if (p.eat('}')) break;  // trailing comma
        }
    }
    p.ws();
    if (p.i != text.size()) p.fail("text after the closing brace");
    if (byid.empty()) throw std::invalid_argument("names table: empty");
    std::vector<std::string> names;
    names.reserve(byid.size());
    long expect = 0;
    for (auto& [id, name] : byid) {
        if (id != expect)
            throw std::invalid_argument("names table: class ids are not 0.." +
                                        std::to_string(byid.size() - 1) + " (missing " +
                                        std::to_string(expect) + ")");
        names.push_back(std::move(name));
        ++expect;
    }
    return names;
}

std::vector<std::string> read_class_names(const std::string& path) {
    auto meta = read_metadata(path);
    auto it = std::find_if(meta.begin(), meta.end(), [](auto& kv) { return kv.first == "names"; });
    if (it == meta.end())
        throw ModelError(path + " has no \"names\" metadata entry; re-export the model with its "
                                "class-name table");
    try {
        return parse_names_literal(it->second);
    } catch (const std::invalid_argument& e) {
        throw ModelError(path + ": malformed \"names\" metadata: " + e.what());
    }
}

}  // namespace onnx_meta
