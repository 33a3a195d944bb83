// Python-style text of outside strings (plugin replies, window titles).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/pyfmt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    const std::string r = pyfmt::py_repr(s);
    // Everything outside printable ASCII is either kept as a whole UTF-8
    // character or escaped: the result is never longer than 10 bytes a byte.
    if (r.size() > 2 + 10 * size) __builtin_trap();
    return 0;
}
