#pragma once

#include "service/ServiceSnapshot.h"

#include <QByteArray>
#include <QString>

namespace vora {

// The /metrics answer: the Prometheus text exposition format (version 0.0.4).
QByteArray metricsText(const ServiceSnapshot& s);
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// A label value with backslash, double quote and line feed escaped, as the format requires.
QByteArray escapeLabelValue(const QString& value);
// A sample value: shortest round-trip decimal, NaN, +Inf or -Inf.
QByteArray metricNumber(double value);

// The /api/status answer.
QByteArray statusJson(const ServiceSnapshot& s);

} // namespace vora
