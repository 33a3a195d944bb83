#pragma once
// Nesting depth of JSON text, measured before the text is parsed.
//
// Parsed values are copied, compared and written by recursive code; a file
// of outside bytes nested a hundred thousand levels deep would overflow the
// stack there. Readers check the depth first and treat text past their bound
// as damaged.
#include <cstddef>
#include <string_view>

namespace json_depth {

// Files of this program nest a few levels; anything past this is not ours.
inline constexpr int kMaxDepth = 64;

// True when the brackets of `text` (outside strings) nest deeper than
// `max_depth`. Text that is not JSON is not judged here: the parser does that.
inline bool exceeds(std::string_view text, int max_depth = kMaxDepth) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace json_depth
