// Calibration and boss tables: any bytes are read or refused with PickleError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/pickle_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        pickle::Value v = pickle::loads(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)v.kind_name();
    } catch (const pickle::PickleError&) {
    }
    return 0;
}
