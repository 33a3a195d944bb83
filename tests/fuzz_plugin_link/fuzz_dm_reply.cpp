// Reply payloads as the client reads them: JSON text (decoded, parsed and
// printed as the logs print it) and frame bytes (BMP and raw layouts).
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/pyfmt.h"
#include "game_ctrl/dm_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const dm_plugin::Json j = dm_plugin::parse_json_payload(bytes);
        (void)pyfmt::py_repr_json(j);
    } catch (const dm_plugin::LinkError&) {
    }
    if (auto img = dm_plugin::decode_bmp_frame(bytes)) {
        if (img->empty() || img->cols > 1280 || img->rows > 720) __builtin_trap();
    }
    (void)dm_plugin::raw_frame_to_bgr(bytes, 4, 3);
    return 0;
}
