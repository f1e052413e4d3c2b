#pragma once

namespace vora {

// The device measures nine channels, numbered 1 to 9.
inline constexpr int kChannelCount = 9;
// The last channel reads the sensors: it offers the sensor units and no unit choice of its own.
inline constexpr int kSensorChannel = kChannelCount;

} // namespace vora
