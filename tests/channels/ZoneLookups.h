#pragma once

namespace vora::test {

// How often the process has converted a local time to the epoch through the C library (each
// such conversion reads the zone's rules again).
int zoneLookups();

} // namespace vora::test
