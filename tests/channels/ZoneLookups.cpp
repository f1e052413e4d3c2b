#include "ZoneLookups.h"

#include <dlfcn.h>

#include <atomic>
#include <ctime>

namespace {
std::atomic<int> lookups{0};
} // namespace

// Stands in front of the C library's mktime, which Qt calls for local times, and counts.
extern "C" time_t mktime(struct tm* tm) {
    using Fn = time_t (*)(struct tm*);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "mktime"));
    ++lookups;
    return real(tm);
}

int vora::test::zoneLookups() {
    return lookups.load();
}
