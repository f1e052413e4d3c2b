#pragma once

namespace vora {

// The device switches six outputs: relays 1 to 4 (indexes 0 to 3) and triacs 1 and 2 (4 and 5).
inline constexpr int kOutputCount = 6;
inline constexpr int kRelayCount = 4;

} // namespace vora
