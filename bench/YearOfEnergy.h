#pragma once

#include "channels/EnergyTracker.h"
#include "history/HistoryWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace vora::bench {

// A history file holding a year of one energy counter at an increment every minute of the day
// from `start` (UTC seconds): 525,600 minute rows and their 35,040 quarter sums, as a counter that
// counts around the clock leaves them; `eachDay` may add more to each day's commit. Kept in
// HISTORY_BENCH_DIR (or the temporary folder) under a name starting with `prefix`.
struct YearOfEnergy {
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    double writeSeconds = 0;

    static YearOfEnergy build(qint64 start, const QString& prefix,
                              const std::function<void(HistoryWriter&, qint64 day)>& eachDay = {}) {
        YearOfEnergy y;
        y.dir = std::make_unique<QTemporaryDir>(qEnvironmentVariable("HISTORY_BENCH_DIR", QDir::tempPath()) +
                                                QStringLiteral("/%1-XXXXXX").arg(prefix));
        y.path = y.dir->path() + QStringLiteral("/history.sqlite3");
        QElapsedTimer timer;
        timer.start();
        HistoryWriter w(y.path);
        w.open();
        for (qint64 day = 0; day < 365; ++day) {
            std::vector<EnergyIncrement> v;
            for (qint64 m = 0; m < 1440; ++m) {
                const qint64 minute = start + day * 86400 + m * 60;
                v.push_back({{EnergyCounterId::Kind::Energy, 1},
                             minute * 1000,
                             EnergyCounter::Direction::In,
                             1.0 + static_cast<double>(minute % 97) / 10.0});
            }
            w.addEnergy(v);
            if (eachDay)
                eachDay(w, day);
            w.commit();
        }
        y.writeSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        return y;
    }
};

} // namespace vora::bench
