// libFuzzer harness: a downloaded version manifest through the version rules
// and the patch-chain walk. Any outcome but a crash, a hang or an exception
// that is not a std::exception is fine.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "updater/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    for (const char* version : {"2.8.1", "2.10.0"}) {
        for (const char* mode : {"CPU", "GPU"}) {
            try {
                if (doc.is_object() && doc.contains("LATEST_VER") && doc["LATEST_VER"].is_string())
                    (void)updater::Updater::version_to_int_tuple(doc["LATEST_VER"].get<std::string>());
                const auto chain = updater::list_patch_chain(doc, version, mode, [](const std::string&) {});
                if (chain.patch_names.size() != chain.ids.size()) __builtin_trap();
            } catch (const std::exception&) {
            }
        }
    }
    return 0;
}
