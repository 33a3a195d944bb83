// The detection model's metadata and its "names" table.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "game_ctrl/detector.h"
#include "game_ctrl/onnx_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& [key, value] : onnx_meta::read_metadata_bytes(bytes, "fuzz.onnx")) {
            try {
                onnx_meta::parse_names_literal(value);
            } catch (const std::invalid_argument&) {
            }
        }
    } catch (const ModelError&) {
    }
    try {
        onnx_meta::parse_names_literal(bytes);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
