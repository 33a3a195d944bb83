#include "platform/fake_desktop.h"
#include "platform/platform.h"

namespace platform {

FakePlatform make_fake_platform() {
    auto desktop = std::make_shared<FakeDesktop>();
    FakePlatform out;
    out.desktop = desktop;
    out.platform.windows = desktop;
    out.platform.input = desktop;
    out.platform.grabber = desktop;
    out.platform.system = desktop;
    return out;
}

}  // namespace platform
