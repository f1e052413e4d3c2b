#pragma once

#include "history/HistoryEnergy.h"
#include "history/HistoryEvent.h"
#include "history/HistoryPeriod.h"
#include "history/HistoryTypes.h"

#include <QString>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

class QJsonObject;
class QNetworkAccessManager;
class QUrlQuery;

namespace vora {

class HistoryReader;

// Where the history window's views are read from: the history file on this machine, or a VORA
// service's history over HTTP. Used on the view loader's thread only. A source that cannot be
// read raises an exception whose text the window shows.
class HistoryViewSource {
public:
    virtual ~HistoryViewSource() = default;
    // A new view is read: what was kept for the last one goes.
    virtual void startView() {}
    // The names and units a channel had during the range, oldest first.
    virtual std::vector<ChannelLabel> labels(int channel, qint64 from, qint64 to) = 0;
    // A channel's points over [from, to) at the level (samples as one-sample summaries); the
    // second value is the step between neighbouring points, beyond which a hole is a gap.
    virtual std::pair<std::vector<SummaryPoint>, qint64> points(int channel, HistoryLevel level, qint64 from,
                                                                qint64 to) = 0;
    // Alarm rises and clears, relay commands and uncounted intervals in [fromMs, toMs), the
    // oldest `limit` of them.
    virtual std::vector<HistoryEvent> events(qint64 fromMs, qint64 toMs, qint64 limit) = 0;
    // The counters holding energy, and the bars of one of them (local periods in `zone`).
    virtual std::vector<EnergyCounterId> energyCounters() = 0;
    virtual EnergyBars energyBars(const EnergyBarsRequest& request, const QTimeZone& zone) = 0;
};

// The history file, through a reader of the loader's own.
class FileViewSource : public HistoryViewSource {
public:
    explicit FileViewSource(HistoryReader& reader)
        : reader_(reader) {}
    void startView() override { hoursRead_ = false; }
    std::vector<ChannelLabel> labels(int channel, qint64 from, qint64 to) override;
    std::pair<std::vector<SummaryPoint>, qint64> points(int channel, HistoryLevel level, qint64 from,
                                                        qint64 to) override;
    std::vector<HistoryEvent> events(qint64 fromMs, qint64 toMs, qint64 limit) override;
    std::vector<EnergyCounterId> energyCounters() override;
    EnergyBars energyBars(const EnergyBarsRequest& request, const QTimeZone& zone) override;

private:
    HistoryReader& reader_;
    // Hours of every channel come in one pass; kept for the other channels of the same range.
    std::array<std::vector<SummaryPoint>, kHistoryChannels> hours_;
    std::pair<qint64, qint64> hoursRange_{0, 0};
    bool hoursRead_ = false;
};

class ServiceHistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A VORA service's history, from its HTTP endpoint (host and HTTP port): /api/history one
// request a channel, /api/energy, /api/energy/counters and /api/events; waiting at most
// `timeoutMs` for each answer.
class ServiceViewSource : public HistoryViewSource {
public:
    ServiceViewSource(QString host, quint16 port, int timeoutMs = 5000);
    ~ServiceViewSource() override;
    std::vector<ChannelLabel> labels(int channel, qint64 from, qint64 to) override;
    std::pair<std::vector<SummaryPoint>, qint64> points(int channel, HistoryLevel level, qint64 from,
                                                        qint64 to) override;
    // At most kMaxEvents (what one answer holds). A service too old to serve events gives none,
    // so its sample views stay whole.
    std::vector<HistoryEvent> events(qint64 fromMs, qint64 toMs, qint64 limit) override;
    std::vector<EnergyCounterId> energyCounters() override;
    // The bars follow the service's local days, months and years (its zone, named in the answer
    // and kept in the bars), not `zone`: the service counted them so.
    EnergyBars energyBars(const EnergyBarsRequest& request, const QTimeZone& zone) override;

    // Points and events a single answer may hold, as the service allows.
    static constexpr qint64 kMaxPoints = 10000;
    static constexpr qint64 kMaxEvents = 10000;

private:
    struct Answer {
        ChannelLabel label;
        std::vector<SummaryPoint> points;
    };
    Answer fetch(int channel, qint64 from, qint64 to, qint64 step);
    // The JSON object `path` answers; raises ServiceHistoryError when there is none. With
    // `missingIsEmpty`, a service that does not know the path (404 "not found") gives an empty
    // object.
    QJsonObject get(const QString& path, const QUrlQuery& query, bool missingIsEmpty = false);
    QString where() const;

    QString host_;
    quint16 port_;
    int timeoutMs_;
    // Made on first use, on the thread that reads (its connection is kept between answers).
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace vora
