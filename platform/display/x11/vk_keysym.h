#pragma once

namespace platform::x11 {

// X keysym for a Windows virtual-key code; 0 when the code has no mapping.
unsigned long vk_to_keysym(int vk_code);

}  // namespace platform::x11
