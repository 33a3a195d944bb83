// Request lines as the stand-in server reads them, on a fake desktop with one
// window; every answer must be one complete reply frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fake_desktop.h"
#include "platform/platform.h"
#include "plugin_server.h"

namespace {

struct World {
    platform::FakePlatform fake = platform::make_fake_platform();
    std::string lock_dir;
    World() {
        fake.desktop->add_window("Duskmere (1)", "game", {10, 10, 110, 90});  // id 0x1000
        fake.desktop->set_frame_source([](const platform::Rect& r) { return cv::Mat(cv::Mat::zeros(r.height(), r.width(), CV_8UC3)); });
        char tmpl[] = "/tmp/dm_fuzz_locks_XXXXXX";
        lock_dir = ::mkdtemp(tmpl);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    dm_server::PluginServer server(world.fake.platform, world.lock_dir);
    server.set_pause([](double) {});
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Several lines per input, as a client may send them.
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t nl = input.find('\n', start);
        const std::string line = input.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        const std::string frame = server.handle_line(line);
        if (frame.size() < 9 || frame.compare(0, 4, "DMIP") != 0) __builtin_trap();
        std::uint32_t len = 0;
        for (int i = 0; i < 4; ++i) len |= static_cast<std::uint32_t>(static_cast<unsigned char>(frame[5 + i])) << (8 * i);
        if (len != frame.size() - 9) __builtin_trap();
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    world.fake.desktop->clear_events();
    return 0;
}
