// Data-only pickle reader. Every read is bounds-checked against the input;
// opcodes that would import or call code are refused.
#include "common/pickle_reader.h"

#include "common/regular_file.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace pickle {

namespace {

[[noreturn]] void fail(const std::string& msg) { throw PickleError(msg); }

std::string hex_byte(unsigned char c) {
    static const char* digits = "0123456789abcdef";
    std::string s = "0x";
    s += digits[c >> 4];
    s += digits[c & 15];
    return s;
}

// Appends the UTF-8 form of a code point (surrogates kept as three bytes).
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        fail("code point out of range in UNICODE opcode");
    }
}

constexpr int kMaxDepth = 200;
// Work bound on dict keys and set items: a shared tuple (DUP, memo) is
// expanded each time it is keyed, so a few bytes could ask for gigabytes.
// Plain keys cost about their own size in the file, so the bound grows with
// the input: 1 MiB plus 16 bytes of key text per input byte.
constexpr size_t kKeyTextBase = size_t{1} << 20;
constexpr size_t kKeyTextPerByte = 16;
// A calibration table is small; anything larger is not one of ours.
constexpr size_t kMaxInputSize = size_t{64} << 20;

// Canonical key text of a hashable value (Python equality: 1 == 1.0 == True).
// `budget` is the key text still allowed for this whole parse.
bool key_text(const Value& v, std::string& out, size_t& budget, int depth = 0) {
    if (depth > kMaxDepth) fail("dict key nested deeper than " + std::to_string(kMaxDepth));
    const size_t before = out.size();
    auto charge = [&] {
        size_t used = out.size() - before;
        if (used > budget) fail("dict keys too large for the size of the data");
        budget -= used;
    };
    if (v.is_none()) { out += 'n'; charge(); return true; }
    if (v.is_bool()) { out += std::get<bool>(v.v) ? "i1;" : "i0;"; charge(); return true; }
    if (v.is_int()) { out += 'i'; out += std::to_string(std::get<std::int64_t>(v.v)); out += ';'; charge(); return true; }
    if (v.is_float()) {
        double d = std::get<double>(v.v);
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) {
            out += 'i';
            out += std::to_string(static_cast<std::int64_t>(d));
            out += ';';
            charge();
            return true;
        }
        char buf[40];
        std::snprintf(buf, sizeof buf, "f%a;", d);
        out += buf;
        charge();
        return true;
    }
    if (v.is_str() || std::holds_alternative<Bytes>(v.v)) {
        const auto& s = v.is_str() ? std::get<std::string>(v.v) : std::get<Bytes>(v.v).data;
        if (s.size() > budget) fail("dict keys too large for the size of the data");
        out += v.is_str() ? 's' : 'b'; out += std::to_string(s.size()); out += ':'; out += s;
        charge();
        return true;
    }
    if (v.is_tuple()) {
        out += "t(";
        charge();
        for (const auto& item : std::get<std::shared_ptr<Tuple>>(v.v)->items)
            if (!key_text(item, out, budget, depth + 1)) return false;
        out += ')';
        return true;
    }
    return false;
}

const void* container_ptr(const Value& v) {
    if (v.is_list()) return std::get<std::shared_ptr<List>>(v.v).get();
    if (v.is_tuple()) return std::get<std::shared_ptr<Tuple>>(v.v).get();
    if (v.is_dict()) return std::get<std::shared_ptr<Dict>>(v.v).get();
    return nullptr;
}

void push_children(const Value& v, std::vector<const Value*>& out) {
    if (v.is_list()) for (auto& c : *std::get<std::shared_ptr<List>>(v.v)) out.push_back(&c);
    else if (v.is_tuple()) for (auto& c : std::get<std::shared_ptr<Tuple>>(v.v)->items) out.push_back(&c);
    else if (v.is_dict())
        for (auto& kv : *std::get<std::shared_ptr<Dict>>(v.v)) { out.push_back(&kv.first); out.push_back(&kv.second); }
}

// Refuses self-containing structures and nesting deeper than kMaxDepth, so
// that consumers can walk the result recursively.
// Returns the containers reachable from `root`.
std::unordered_set<const void*> check_shape(const Value& root) {
    enum Color : char { Grey, Black };
    std::unordered_map<const void*, std::pair<Color, int>> state;  // depth of black nodes
    struct Frame { const Value* v; std::vector<const Value*> kids; size_t next; int depth; };
    std::unordered_set<const void*> seen;
    if (!container_ptr(root)) return seen;
    std::vector<Frame> st;
    st.push_back({&root, {}, 0, 1});
    push_children(root, st.back().kids);
    state[container_ptr(root)] = {Grey, 0};
    while (!st.empty()) {
        Frame& f = st.back();
        if (f.next < f.kids.size()) {
            const Value* c = f.kids[f.next++];
            const void* p = container_ptr(*c);
            if (!p) continue;
            auto it = state.find(p);
            if (it != state.end()) {
                if (it->second.first == Grey) fail("recursive structure (a container holds itself)");
                f.depth = std::max(f.depth, it->second.second + 1);
                if (f.depth > kMaxDepth) fail("nesting deeper than " + std::to_string(kMaxDepth));
                continue;
            }
            if (st.size() >= static_cast<size_t>(kMaxDepth)) fail("nesting deeper than " + std::to_string(kMaxDepth));
            state[p] = {Grey, 0};
            Frame nf{c, {}, 0, 1};
            push_children(*c, nf.kids);
            st.push_back(std::move(nf));
            continue;
        }
        int d = f.depth;
        const void* p = container_ptr(*f.v);
        state[p] = {Black, d};
        st.pop_back();
        if (!st.empty()) {
            st.back().depth = std::max(st.back().depth, d + 1);
            if (st.back().depth > kMaxDepth) fail("nesting deeper than " + std::to_string(kMaxDepth));
        }
    }
    for (auto& kv : state) seen.insert(kv.first);
    return seen;
}

class Parser {
public:
    explicit Parser(std::string_view d) : data_(d), key_budget_(kKeyTextBase + kKeyTextPerByte * d.size()) {}

    Value run() {
        try {
            Value result = parse();
            release_all_but(check_shape(result));
            return result;
        } catch (...) {
            release_all_but({});
            throw;
        }
    }

private:
    std::string_view data_;
    size_t pos_ = 0;
    std::vector<Value> stack_;
    std::vector<size_t> marks_;
    std::unordered_map<std::uint64_t, Value> memo_;
    // Every container built here, held until the parse ends. Holding them
    // means no address below can be freed and reused by a later container,
    // and lets the end of the parse break cycles and deep chains without
    // recursion.
    std::vector<Value> created_;
    // Key index of each dict and set built here, for Python's overwrite and
    // de-duplication rules.
    std::unordered_map<const void*, std::unordered_map<std::string, size_t>> index_;
    std::unordered_set<const void*> sets_;
    size_t key_budget_;

    // Empties every container that is not part of the result (`keep`), so
    // cycles and unreachable chains are freed one level at a time.
    void release_all_but(const std::unordered_set<const void*>& keep) {
        stack_.clear();
        memo_.clear();
        index_.clear();
        sets_.clear();
        for (auto& c : created_) {
            if (keep.count(container_ptr(c))) continue;
            if (c.is_list()) std::get<std::shared_ptr<List>>(c.v)->clear();
            else if (c.is_tuple()) std::get<std::shared_ptr<Tuple>>(c.v)->items.clear();
            else if (c.is_dict()) std::get<std::shared_ptr<Dict>>(c.v)->clear();
        }
        created_.clear();
    }

    std::string key_of(const Value& v) {
        std::string k;
        if (!key_text(v, k, key_budget_)) fail("unhashable " + v.kind_name() + " used as a dict key or set item");
        return k;
    }

    size_t remaining() const { return data_.size() - pos_; }

    const char* take(std::uint64_t n, const char* what) {
        if (n > remaining()) fail(std::string("truncated input in ") + what);
        const char* p = data_.data() + pos_;
        pos_ += static_cast<size_t>(n);
        return p;
    }
    std::uint64_t read_uint(int n, const char* what) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(take(n, what));
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
        return v;
    }
    std::string_view read_line(const char* what) {
        size_t nl = data_.find('\n', pos_);
        if (nl == std::string_view::npos) fail(std::string("truncated input in ") + what + " (no end of line)");
        std::string_view line = data_.substr(pos_, nl - pos_);
        pos_ = nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

    void push(Value v) { stack_.push_back(std::move(v)); }
    Value pop(const char* what) {
        size_t floor = marks_.empty() ? 0 : marks_.back();
        if (stack_.size() <= floor) fail(std::string("stack underflow in ") + what);
        Value v = std::move(stack_.back());
        stack_.pop_back();
        return v;
    }
    Value& top(const char* what) {
        size_t floor = marks_.empty() ? 0 : marks_.back();
        if (stack_.size() <= floor) fail(std::string("stack underflow in ") + what);
        return stack_.back();
    }
    List pop_mark(const char* what) {
        if (marks_.empty()) fail(std::string("missing MARK before ") + what);
        size_t m = marks_.back();
        marks_.pop_back();
        List items(std::make_move_iterator(stack_.begin() + static_cast<std::ptrdiff_t>(m)),
                   std::make_move_iterator(stack_.end()));
        stack_.resize(m);
        return items;
    }

    Value made(Value v) { created_.push_back(v); return v; }
    Value make_list(List items) { Value v; v.v = std::make_shared<List>(std::move(items)); return made(std::move(v)); }
    Value make_tuple(List items) {
        Value v; v.v = std::make_shared<Tuple>(Tuple{std::move(items)}); return made(std::move(v));
    }
    Value make_dict() { Value v; v.v = std::make_shared<Dict>(); return made(std::move(v)); }
    static Value make_int(std::int64_t i) { Value v; v.v = i; return v; }
    static Value make_str(std::string s) { Value v; v.v = std::move(s); return v; }
    static Value make_bytes(std::string s) { Value v; v.v = Bytes{std::move(s)}; return v; }

    void set_item(Dict& d, Value key, Value value) {
        auto& idx = index_[&d];
        std::string k = key_of(key);
        auto it = idx.find(k);
        if (it != idx.end()) {
            d[it->second].second = std::move(value);
        } else {
            idx.emplace(std::move(k), d.size());
            d.emplace_back(std::move(key), std::move(value));
        }
    }
    void add_to_set(List& s, Value item) {
        auto& idx = index_[&s];
        std::string k = key_of(item);
        if (idx.emplace(std::move(k), s.size()).second) s.push_back(std::move(item));
    }

    Dict& dict_at_top(const char* what) {
        Value& t = top(what);
        if (!t.is_dict()) fail(std::string(what) + " target is a " + t.kind_name() + ", not a dict");
        return *std::get<std::shared_ptr<Dict>>(t.v);
    }
    List& list_at_top(const char* what) {
        Value& t = top(what);
        if (!t.is_list()) fail(std::string(what) + " target is a " + t.kind_name() + ", not a list");
        return *std::get<std::shared_ptr<List>>(t.v);
    }

    static std::int64_t parse_decimal(std::string_view s, const char* what) {
        std::string_view t = s;
        while (!t.empty() && (t.front() == ' ')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ')) t.remove_suffix(1);
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        std::int64_t v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec == std::errc::result_out_of_range) fail(std::string("integer beyond 64 bits in ") + what);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || t.empty())
            fail(std::string("bad number in ") + what);
        return v;
    }

    std::int64_t read_long_bytes(std::uint64_t n, const char* what) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(take(n, what));
        if (n == 0) return 0;
        bool negative = (p[n - 1] & 0x80) != 0;
        if (n > 8) {
            // Extra high bytes must be pure sign extension.
            unsigned char ext = negative ? 0xFF : 0x00;
            for (std::uint64_t i = 8; i < n; ++i)
                if (p[i] != ext) fail(std::string("integer beyond 64 bits in ") + what);
            if (((p[7] & 0x80) != 0) != negative) fail(std::string("integer beyond 64 bits in ") + what);
        }
        size_t m = static_cast<size_t>(std::min<std::uint64_t>(n, 8));
        std::uint64_t u = negative ? ~std::uint64_t{0} : 0;
        for (size_t i = 0; i < m; ++i) {
            u &= ~(std::uint64_t{0xFF} << (8 * i));
            u |= std::uint64_t{p[i]} << (8 * i);
        }
        return static_cast<std::int64_t>(u);
    }

    static std::string unescape_quoted(std::string_view s) {
        if (s.size() < 2 || (s.front() != '\'' && s.front() != '"') || s.back() != s.front())
            fail("STRING argument is not quoted");
        s = s.substr(1, s.size() - 2);
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (c != '\\') { out += c; continue; }
            if (++i >= s.size()) fail("bad escape in STRING");
            char e = s[i];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                case '\\': out += '\\'; break;
                case '\'': out += '\''; break;
                case '"': out += '"'; break;
                case '\n': break;
                case 'x': {
                    if (i + 2 >= s.size()) fail("bad \\x escape in STRING");
                    unsigned v = 0;
                    auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
                    if (r.ptr != s.data() + i + 3) fail("bad \\x escape in STRING");
                    out += static_cast<char>(v);
                    i += 2;
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        unsigned v = 0;
                        size_t k = 0;
                        while (k < 3 && i + k < s.size() && s[i + k] >= '0' && s[i + k] <= '7') {
                            v = v * 8 + static_cast<unsigned>(s[i + k] - '0');
                            ++k;
                        }
                        out += static_cast<char>(v & 0xFF);
                        i += k - 1;
                    } else {
                        out += '\\';
                        out += e;
                    }
            }
        }
        return out;
    }

    static std::string raw_unicode_escape(std::string_view s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '\\' && i + 1 < s.size() && (s[i + 1] == 'u' || s[i + 1] == 'U')) {
                size_t n = s[i + 1] == 'u' ? 4 : 8;
                if (i + 2 + n > s.size()) fail("bad \\u escape in UNICODE");
                std::uint32_t cp = 0;
                auto r = std::from_chars(s.data() + i + 2, s.data() + i + 2 + n, cp, 16);
                if (r.ptr != s.data() + i + 2 + n) fail("bad \\u escape in UNICODE");
                append_utf8(out, cp);
                i += 1 + n;
            } else {
                append_utf8(out, c);  // raw bytes are Latin-1
            }
        }
        return out;
    }

    [[noreturn]] static void refuse(const char* name) {
        fail(std::string("refused opcode ") + name + ": this reader loads plain data only and never runs code");
    }

    Value parse() {
        while (true) {
            if (pos_ >= data_.size()) fail("truncated input: no STOP opcode");
            unsigned char op = static_cast<unsigned char>(data_[pos_++]);
            switch (op) {
                case 0x80: {  // PROTO
                    std::uint64_t p = read_uint(1, "PROTO");
                    if (p > 5) fail("unsupported pickle protocol " + std::to_string(p));
                    break;
                }
                case 0x95: {  // FRAME
                    std::uint64_t n = read_uint(8, "FRAME");
                    if (n > remaining()) fail("truncated input: FRAME longer than the data");
                    break;
                }
                case '.': {  // STOP
                    if (!marks_.empty() && stack_.size() <= marks_.back()) fail("STOP with an empty stack");
                    if (stack_.empty()) fail("STOP with an empty stack");
                    Value v = std::move(stack_.back());
                    stack_.pop_back();
                    return v;
                }
                case '}': push(make_dict()); break;
                case ']': push(make_list({})); break;
                case ')': push(make_tuple({})); break;
                case 0x8f: {  // EMPTY_SET
                    Value v = make_list({});
                    sets_.insert(container_ptr(v));
                    push(std::move(v));
                    break;
                }
                case '(': marks_.push_back(stack_.size()); break;
                case 0x85: { Value a = pop("TUPLE1"); push(make_tuple({std::move(a)})); break; }
                case 0x86: {
                    Value b = pop("TUPLE2"); Value a = pop("TUPLE2");
                    push(make_tuple({std::move(a), std::move(b)}));
                    break;
                }
                case 0x87: {
                    Value c = pop("TUPLE3"); Value b = pop("TUPLE3"); Value a = pop("TUPLE3");
                    push(make_tuple({std::move(a), std::move(b), std::move(c)}));
                    break;
                }
                case 't': push(make_tuple(pop_mark("TUPLE"))); break;
                case 'l': push(make_list(pop_mark("LIST"))); break;
                case 'a': {
                    Value v = pop("APPEND");
                    list_at_top("APPEND").push_back(std::move(v));
                    break;
                }
                case 'e': {
                    List items = pop_mark("APPENDS");
                    List& l = list_at_top("APPENDS");
                    for (auto& i : items) l.push_back(std::move(i));
                    break;
                }
                case 'd': {
                    List items = pop_mark("DICT");
                    if (items.size() % 2) fail("odd number of items in DICT");
                    Value d = make_dict();
                    Dict& dd = *std::get<std::shared_ptr<Dict>>(d.v);
                    for (size_t i = 0; i < items.size(); i += 2)
                        set_item(dd, std::move(items[i]), std::move(items[i + 1]));
                    push(std::move(d));
                    break;
                }
                case 's': {
                    Value v = pop("SETITEM");
                    Value k = pop("SETITEM");
                    set_item(dict_at_top("SETITEM"), std::move(k), std::move(v));
                    break;
                }
                case 'u': {
                    List items = pop_mark("SETITEMS");
                    if (items.size() % 2) fail("odd number of items in SETITEMS");
                    Dict& d = dict_at_top("SETITEMS");
                    for (size_t i = 0; i < items.size(); i += 2)
                        set_item(d, std::move(items[i]), std::move(items[i + 1]));
                    break;
                }
                case 0x90: {  // ADDITEMS
                    List items = pop_mark("ADDITEMS");
                    Value& t = top("ADDITEMS");
                    if (!t.is_list() || !sets_.count(container_ptr(t)))
                        fail("ADDITEMS target is a " + t.kind_name() + ", not a set");
                    List& s = *std::get<std::shared_ptr<List>>(t.v);
                    for (auto& i : items) add_to_set(s, std::move(i));
                    break;
                }
                case 0x91: {  // FROZENSET
                    List items = pop_mark("FROZENSET");
                    Value v = make_list({});
                    List& s = *std::get<std::shared_ptr<List>>(v.v);
                    for (auto& i : items) add_to_set(s, std::move(i));
                    push(std::move(v));
                    break;
                }
                case 'J': {
                    std::uint64_t u = read_uint(4, "BININT");
                    push(make_int(static_cast<std::int32_t>(static_cast<std::uint32_t>(u))));
                    break;
                }
                case 'K': push(make_int(static_cast<std::int64_t>(read_uint(1, "BININT1")))); break;
                case 'M': push(make_int(static_cast<std::int64_t>(read_uint(2, "BININT2")))); break;
                case 0x8a: {
                    std::uint64_t n = read_uint(1, "LONG1");
                    push(make_int(read_long_bytes(n, "LONG1")));
                    break;
                }
                case 0x8b: {
                    std::int32_t n = static_cast<std::int32_t>(static_cast<std::uint32_t>(read_uint(4, "LONG4")));
                    if (n < 0) fail("negative length in LONG4");
                    push(make_int(read_long_bytes(static_cast<std::uint64_t>(n), "LONG4")));
                    break;
                }
                case 'I': {
                    std::string_view line = read_line("INT");
                    if (line == "00") { Value v; v.v = false; push(v); }
                    else if (line == "01") { Value v; v.v = true; push(v); }
                    else push(make_int(parse_decimal(line, "INT")));
                    break;
                }
                case 'L': {
                    std::string_view line = read_line("LONG");
                    if (!line.empty() && line.back() == 'L') line.remove_suffix(1);
                    push(make_int(parse_decimal(line, "LONG")));
                    break;
                }
                case 'G': {
                    std::uint64_t bits = 0;
                    const unsigned char* p = reinterpret_cast<const unsigned char*>(take(8, "BINFLOAT"));
                    for (int i = 0; i < 8; ++i) bits = (bits << 8) | p[i];  // big-endian
                    double d;
                    std::memcpy(&d, &bits, sizeof d);
                    Value v; v.v = d; push(v);
                    break;
                }
                case 'F': {
                    std::string line(read_line("FLOAT"));
                    double d = 0;
                    std::string_view t = line;
                    auto r = std::from_chars(t.data(), t.data() + t.size(), d);
                    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) fail("bad number in FLOAT");
                    Value v; v.v = d; push(v);
                    break;
                }
                case 'N': push(Value{}); break;
                case 0x88: { Value v; v.v = true; push(v); break; }
                case 0x89: { Value v; v.v = false; push(v); break; }
                case 'S': push(make_str(unescape_quoted(read_line("STRING")))); break;
                case 'T': {
                    std::int32_t n = static_cast<std::int32_t>(static_cast<std::uint32_t>(read_uint(4, "BINSTRING")));
                    if (n < 0) fail("negative length in BINSTRING");
                    push(make_str(std::string(take(static_cast<std::uint64_t>(n), "BINSTRING"), static_cast<size_t>(n))));
                    break;
                }
                case 'U': {
                    std::uint64_t n = read_uint(1, "SHORT_BINSTRING");
                    push(make_str(std::string(take(n, "SHORT_BINSTRING"), n)));
                    break;
                }
                case 'V': push(make_str(raw_unicode_escape(read_line("UNICODE")))); break;
                case 'X': {
                    std::uint64_t n = read_uint(4, "BINUNICODE");
                    push(make_str(std::string(take(n, "BINUNICODE"), n)));
                    break;
                }
                case 0x8c: {
                    std::uint64_t n = read_uint(1, "SHORT_BINUNICODE");
                    push(make_str(std::string(take(n, "SHORT_BINUNICODE"), n)));
                    break;
                }
                case 0x8d: {
                    std::uint64_t n = read_uint(8, "BINUNICODE8");
                    push(make_str(std::string(take(n, "BINUNICODE8"), static_cast<size_t>(n))));
                    break;
                }
                case 'C': {
                    std::uint64_t n = read_uint(1, "SHORT_BINBYTES");
                    push(make_bytes(std::string(take(n, "SHORT_BINBYTES"), n)));
                    break;
                }
                case 'B': {
                    std::uint64_t n = read_uint(4, "BINBYTES");
                    push(make_bytes(std::string(take(n, "BINBYTES"), n)));
                    break;
                }
                case 0x8e: {
                    std::uint64_t n = read_uint(8, "BINBYTES8");
                    push(make_bytes(std::string(take(n, "BINBYTES8"), static_cast<size_t>(n))));
                    break;
                }
                case 0x96: {
                    std::uint64_t n = read_uint(8, "BYTEARRAY8");
                    push(make_bytes(std::string(take(n, "BYTEARRAY8"), static_cast<size_t>(n))));
                    break;
                }
                case 'p': {
                    std::int64_t i = parse_decimal(read_line("PUT"), "PUT");
                    if (i < 0) fail("negative memo index in PUT");
                    memo_[static_cast<std::uint64_t>(i)] = top("PUT");
                    break;
                }
                case 'q': memo_[read_uint(1, "BINPUT")] = top("BINPUT"); break;
                case 'r': memo_[read_uint(4, "LONG_BINPUT")] = top("LONG_BINPUT"); break;
                case 0x94: {
                    std::uint64_t i = memo_.size();
                    memo_[i] = top("MEMOIZE");
                    break;
                }
                case 'g': {
                    std::int64_t i = parse_decimal(read_line("GET"), "GET");
                    get_memo(static_cast<std::uint64_t>(i), "GET");
                    break;
                }
                case 'h': get_memo(read_uint(1, "BINGET"), "BINGET"); break;
                case 'j': get_memo(read_uint(4, "LONG_BINGET"), "LONG_BINGET"); break;
                case '0': {  // POP
                    size_t floor = marks_.empty() ? 0 : marks_.back();
                    if (stack_.size() > floor) stack_.pop_back();
                    else if (!marks_.empty()) marks_.pop_back();
                    else fail("stack underflow in POP");
                    break;
                }
                case '1': pop_mark("POP_MARK"); break;
                case '2': { Value v = top("DUP"); push(std::move(v)); break; }
                case 'c': refuse("GLOBAL");
                case 0x93: refuse("STACK_GLOBAL");
                case 'R': refuse("REDUCE");
                case 'b': refuse("BUILD");
                case 'i': refuse("INST");
                case 'o': refuse("OBJ");
                case 0x81: refuse("NEWOBJ");
                case 0x92: refuse("NEWOBJ_EX");
                case 0x82: refuse("EXT1");
                case 0x83: refuse("EXT2");
                case 0x84: refuse("EXT4");
                case 'P': refuse("PERSID");
                case 'Q': refuse("BINPERSID");
                case 0x97: refuse("NEXT_BUFFER");
                case 0x98: refuse("READONLY_BUFFER");
                default:
                    fail("unknown opcode " + hex_byte(op) + " at offset " + std::to_string(pos_ - 1));
            }
        }
    }

    void get_memo(std::uint64_t i, const char* what) {
        auto it = memo_.find(i);
        if (it == memo_.end()) fail(std::string("memo index ") + std::to_string(i) + " not found in " + what);
        push(it->second);
    }
};

[[noreturn]] void mismatch(const char* expected, const Value& v) {
    fail(std::string("expected ") + expected + ", got " + v.kind_name());
}

}  // namespace

bool Value::as_bool() const {
    if (!is_bool()) mismatch("bool", *this);
    return std::get<bool>(v);
}

std::int64_t Value::as_int() const {
    if (!is_int()) mismatch("int", *this);
    return std::get<std::int64_t>(v);
}

double Value::as_number() const {
    if (is_int()) return static_cast<double>(std::get<std::int64_t>(v));
    if (is_float()) return std::get<double>(v);
    mismatch("number", *this);
}

const std::string& Value::as_str() const {
    if (!is_str()) mismatch("str", *this);
    return std::get<std::string>(v);
}

const List& Value::as_list() const {
    if (is_list()) return *std::get<std::shared_ptr<List>>(v);
    if (is_tuple()) return std::get<std::shared_ptr<Tuple>>(v)->items;
    mismatch("list or tuple", *this);
}

const Dict& Value::as_dict() const {
    if (!is_dict()) mismatch("dict", *this);
    return *std::get<std::shared_ptr<Dict>>(v);
}

const Value* Value::get(std::string_view key) const {
    for (const auto& kv : as_dict())
        if (kv.first.is_str() && std::get<std::string>(kv.first.v) == key) return &kv.second;
    return nullptr;
}

const Value* Value::get(std::int64_t key) const {
    for (const auto& kv : as_dict()) {
        const Value& k = kv.first;
        if (k.is_int() && std::get<std::int64_t>(k.v) == key) return &kv.second;
        if (k.is_float() && std::get<double>(k.v) == static_cast<double>(key)) return &kv.second;
        if (k.is_bool() && (std::get<bool>(k.v) ? 1 : 0) == key) return &kv.second;
    }
    return nullptr;
}

std::string Value::kind_name() const {
    switch (v.index()) {
        case 0: return "None";
        case 1: return "bool";
        case 2: return "int";
        case 3: return "float";
        case 4: return "str";
        case 5: return "bytes";
        case 6: return "list";
        case 7: return "tuple";
        case 8: return "dict";
    }
    return "unknown";
}

Value loads(std::string_view data) {
    if (data.size() > kMaxInputSize) fail("pickle data larger than 64 MiB");
    try {
        Parser p(data);
        return p.run();
    } catch (const std::bad_alloc&) {
        fail("pickle data needs more memory than is available");
    } catch (const std::length_error&) {
        fail("pickle data needs more memory than is available");
    }
}

Value load_file(const std::string& path) {
    std::string data;
    try {
        data = regular_file::read(path, kMaxInputSize);
    } catch (const regular_file::Refused& e) {
        throw PickleError("cannot open pickle file '" + path + "': " + e.what());
    }
    try {
        return loads(data);
    } catch (const PickleError& e) {
        throw PickleError("pickle file '" + path + "': " + e.what());
    }
}

}  // namespace pickle
