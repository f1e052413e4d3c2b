#pragma once

#include "history/HistoryEnergy.h"
#include "history/HistoryEvent.h"
#include "history/HistoryWriter.h"
#include "service/HistoryFileSource.h"
#include "service/HttpEndpoint.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <limits>
#include <memory>

namespace vora::test {

// A history file holding energy and events around the day the clocks go forward in Berlin
// (2026-03-29, 23 hours), served by a real HttpEndpoint on 127.0.0.1 in that zone:
// - energy1: 1 Wh every minute of 28 March, 1.5 Wh every minute of 29 March (local days);
// - charge3: 0.25 Ah in every minute from 10:00 to 11:00 and 0.1 Ah out every minute from 12:00
//   to 12:30 on 29 March;
// - four events on 29 March (kEvents), one of them without a value.
struct HistoryApiRig {
    static inline const QTimeZone kBerlin{"Europe/Berlin"};
    static constexpr EnergyCounterId kEnergy1{EnergyCounterId::Kind::Energy, 1};
    static constexpr EnergyCounterId kCharge3{EnergyCounterId::Kind::Charge, 3};
    static inline const QDate kDstDay{2026, 3, 29};

    static qint64 localMs(const QDate& day, int hour, int minute = 0) {
        return QDateTime(day, QTime(hour, minute), kBerlin).toMSecsSinceEpoch();
    }

    static std::vector<HistoryEvent> events() {
        const double none = std::numeric_limits<double>::quiet_NaN();
        return {
            {QDateTime::fromMSecsSinceEpoch(localMs(kDstDay, 8) + 250, Qt::UTC),
             HistoryEvent::Type::AlarmRise, 3, 11.7, 11.8, QStringLiteral("low")},
            {QDateTime::fromMSecsSinceEpoch(localMs(kDstDay, 8, 30), Qt::UTC),
             HistoryEvent::Type::RelayCommand, 2, 1, 0, QStringLiteral("Home Assistant")},
            {QDateTime::fromMSecsSinceEpoch(localMs(kDstDay, 9), Qt::UTC), HistoryEvent::Type::AlarmRise, 0,
             none, 30, QStringLiteral("no frame")},
            {QDateTime::fromMSecsSinceEpoch(localMs(kDstDay, 9, 15), Qt::UTC), HistoryEvent::Type::EnergyGap,
             0, 300, 0, QString()},
        };
    }

    HistoryApiRig() {
        HistoryWriter w(path);
        w.open();
        seed(w, kEnergy1, EnergyCounter::Direction::In, localMs(kDstDay.addDays(-1), 0), localMs(kDstDay, 0),
             1.0);
        seed(w, kEnergy1, EnergyCounter::Direction::In, localMs(kDstDay, 0), localMs(kDstDay.addDays(1), 0),
             1.5);
        seed(w, kCharge3, EnergyCounter::Direction::In, localMs(kDstDay, 10), localMs(kDstDay, 11), 0.25);
        seed(w, kCharge3, EnergyCounter::Direction::Out, localMs(kDstDay, 12), localMs(kDstDay, 12, 30), 0.1);
        for (const HistoryEvent& e : events())
            w.addEvent(e);
        w.commit();
    }

    static void seed(HistoryWriter& w, EnergyCounterId id, EnergyCounter::Direction d, qint64 fromMs,
                     qint64 toMs, double amount) {
        std::vector<EnergyIncrement> v;
        for (qint64 m = fromMs; m < toMs; m += 60000)
            v.push_back({id, m, d, amount});
        w.addEnergy(v);
    }

    // Serves the file on 127.0.0.1; the port taken.
    quint16 serve() {
        endpoint = std::make_unique<HttpEndpoint>([] { return ServiceSnapshot{}; }, &source, 9);
        endpoint->setTimeZone(kBerlin);
        QString error;
        return endpoint->listen(QHostAddress::LocalHost, 0, error);
    }

    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/history.sqlite3");
    HistoryFileSource source{path};
    std::unique_ptr<HttpEndpoint> endpoint;
};

} // namespace vora::test
