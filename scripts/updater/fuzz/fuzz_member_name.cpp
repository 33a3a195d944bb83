// libFuzzer harness: a zip member's stored name through the Big5 re-reading
// and the check that keeps members inside their folder. A name the check
// accepts must give a relative path without a parent part.
#include <cstddef>
#include <cstdint>
#include <string>

#include "updater/patch_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool utf8_flag = data[0] & 1;
    const std::string stored(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string name;
    try {
        name = updater::member_name_as_big5(stored, utf8_flag);
    } catch (const std::exception&) {
        return 0;
    }
    if (!updater::is_safe_member_name(name)) return 0;
    const auto rel = updater::member_relative_path(name);
    if (rel.empty() || rel.is_absolute() || rel.has_root_name()) __builtin_trap();
    for (const auto& part : rel) {
        if (part == ".." || part == "." || part.string().find('\\') != std::string::npos) __builtin_trap();
    }
    (void)updater::is_plain_file_name(name);
    return 0;
}
