/*
 * Holds the process-wide service set and the system clock as function-local statics, built on
 * first use. ScopedServices swaps the whole set in and out.
 */
#include "platform/Services.h"

#include "platform/Clock.h"

namespace vora {

Clock* systemClock() {
    static SystemClock clock;
    return &clock;
}

Services& services() {
    static Services instance;
    return instance;
}

ScopedServices::ScopedServices(const Services& s)
    : previous_(services()) {
    services() = s;
}

ScopedServices::~ScopedServices() {
    services() = previous_;
}

QString programTitle() {
    return QStringLiteral("VORA solar controller");
}

} // namespace vora
