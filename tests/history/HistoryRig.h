#pragma once

#include "history/HistoryReader.h"
#include "history/HistoryTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <sqlite3.h>

namespace vora::test {

// Nine channels, each named "Ch<n>" in unit "V", with value f(second, channel).
inline float rigValue(qint64 second, int channel) {
    return static_cast<float>((second * 7 + channel * 13) % 1000) / 10.0f;
}

inline FrameSamples rigSamples(qint64 second, float bias = 0.0f, QString unit = QStringLiteral("V")) {
    FrameSamples s;
    for (int ch = 1; ch <= kHistoryChannels; ++ch)
        s[ch - 1] = HistorySample{rigValue(second, ch) + bias, 0, unit, QStringLiteral("Ch%1").arg(ch)};
    return s;
}

inline HistoryFrame rigFrame(qint64 second, int offset = 0) {
    return HistoryFrame{second, offset, rigSamples(second)};
}

// A temporary folder in memory (/dev/shm) where there is one, for tests whose subject is not the
// disk's flush time (a flush takes about 25 ms on the build machine's disk).
inline std::unique_ptr<QTemporaryDir> memoryTempDir() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/vora-history-XXXXXX"));
    return std::make_unique<QTemporaryDir>();
}

// Runs a query returning one text (integrity_check and the like) on a fresh connection.
inline QString queryText(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    QString out = QStringLiteral("<cannot open>");
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        else
            out = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

} // namespace vora::test
