#pragma once
// Reader of Python's pickle format (protocols 2 to 5) for data-only files:
// dict, list, tuple, set/frozenset (as lists), int, float, str, bytes, bool,
// None and the memo opcodes. Anything that would look up or call code
// (GLOBAL, STACK_GLOBAL, REDUCE, BUILD, INST, OBJ, NEWOBJ, ...) is refused
// with PickleError. Dict key order is kept as written.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pickle {

class PickleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Value;
using List = std::vector<Value>;
using Dict = std::vector<std::pair<Value, Value>>;  // insertion order

struct None {};
struct Bytes { std::string data; };
struct Tuple { List items; };

struct Value {
    // Containers are shared so memo references (the same object twice) stay cheap.
    std::variant<None, bool, std::int64_t, double, std::string, Bytes,
                 std::shared_ptr<List>, std::shared_ptr<Tuple>, std::shared_ptr<Dict>> v;

    bool is_none() const { return std::holds_alternative<None>(v); }
    bool is_bool() const { return std::holds_alternative<bool>(v); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(v); }
    bool is_float() const { return std::holds_alternative<double>(v); }
    bool is_number() const { return is_int() || is_float(); }
    bool is_str() const { return std::holds_alternative<std::string>(v); }
    bool is_list() const { return std::holds_alternative<std::shared_ptr<List>>(v); }
    bool is_tuple() const { return std::holds_alternative<std::shared_ptr<Tuple>>(v); }
    bool is_dict() const { return std::holds_alternative<std::shared_ptr<Dict>>(v); }
    // List or tuple.
    bool is_sequence() const { return is_list() || is_tuple(); }

    // Typed access; each throws PickleError naming the expected kind on a mismatch.
    bool as_bool() const;
    std::int64_t as_int() const;
    double as_number() const;          // int or float
    const std::string& as_str() const;
    const List& as_list() const;       // list or tuple items
    const Dict& as_dict() const;
    // Dict lookup by string or int key; nullptr when absent (throws if not a dict).
    const Value* get(std::string_view key) const;
    const Value* get(std::int64_t key) const;

    std::string kind_name() const;     // "dict", "list", "int", ...
};

Value loads(std::string_view data);
// Reads and parses a file; the PickleError message names the file.
Value load_file(const std::string& path);

}  // namespace pickle
