#pragma once

#include "platform/RegionalFormat.h"

#include <QString>

namespace vora {

class HiveStore;
class ReportSink;
class Clock;

// The system clock, which serves until another one is installed.
Clock* systemClock();

// The platform pieces every handler reaches: the per-user store, where reports go, the clock
// and the regional formats. One set per process; tests install their own.
struct Services {
    HiveStore* store = nullptr;
    ReportSink* reports = nullptr;
    Clock* clock = systemClock();
    RegionalFormat regional;
};

Services& services();

// Installs a set of services for the lifetime of this object and restores the previous set.
class ScopedServices {
public:
    explicit ScopedServices(const Services& s);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services previous_;
};

// The caption of the default error report.
QString programTitle();

} // namespace vora
