/*
 * Reads a log file's bytes into per-channel samples for the history. The parser collects cells
 * into rows keyed by row number; row 0 gives the channel names, and every later row with a value
 * is dated from its date and time columns in the given zone and its values read with the regional
 * decimal separator. Rows and values that cannot be used are counted instead of stored.
 * LogImportJob runs the same read on a detached thread over shared state, so callers can poll its
 * progress, cancel it, wait for it and then take its result or error.
 */
#include "history/HistoryImport.h"

#include "recording/LogFile.h"
#include "recording/LogFileReader.h"

#include "platform/VoraError.h"

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace vora {

int LogImport::sampleCount() const {
    return std::accumulate(samples.begin(), samples.end(), 0,
                           [](int n, const auto& v) { return n + static_cast<int>(v.size()); });
}

// Gives the single UTC instant that shows this local time in the zone, or nothing when a
// transition skips or repeats that local time.
std::optional<qint64> unambiguousUtc(const QDate& date, const QTime& time, const QTimeZone& zone) {
    if (!date.isValid() || !time.isValid() || !zone.isValid())
        return std::nullopt;
    // The local time read as if it were UTC; a real instant u matches when u + offset(u) == local.
    const qint64 local = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    std::optional<qint64> found;
    int matches = 0;
    // Offsets one day before and one day after cover both sides of a nearby transition. For a
    // local 02:30 skipped as +1h becomes +2h, neither probe's instant has its own offset, so
    // nothing is found; for a repeated 02:30 both probes match different instants, matches is 2,
    // and nothing is returned.
    for (const qint64 probe : {local - 86400, local + 86400}) {
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(probe, Qt::UTC));
        const qint64 utc = local - offset;
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, Qt::UTC)) != offset)
            continue;
        // When both probes yield the same instant it counts once.
        if (found && *found == utc)
            continue;
        found = utc;
        ++matches;
    }
    if (matches != 1)
        return std::nullopt;
    return found;
}

namespace {

// A cell's number: empty when it is not one, NaN when it is one the history cannot hold.
std::optional<float> parseValue(QString text, QChar decimalSeparator) {
    // Another separator becomes a full stop first, e.g. "3,25" with a comma reads as 3.25.
    text = text.trimmed();
    if (decimalSeparator != u'.')
        text.replace(decimalSeparator, u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Infinities, NaN text and magnitudes beyond float's range give NaN, which the caller counts
    // as out of range rather than unreadable.
    if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(v);
}

} // namespace

namespace {

constexpr int kImportColumns = 2 + kHistoryChannels;
using ImportRows = std::map<int, std::array<QString, kImportColumns>>;

// Bytes fed to the parser at a time, between progress reports.
constexpr qsizetype kImportChunk = 256 * 1024;
// Rows dated at a time, between progress reports.
constexpr int kImportRowsPerReport = 4096;

} // namespace

LogImport readLogImport(const QByteArray& bytes, const QString& source, const RegionalFormat& format,
                        const QTimeZone& zone) {
    return *readLogImport(bytes, source, format, zone, WorkProgress());
}

std::optional<LogImport> readLogImport(const QByteArray& bytes, const QString& source,
                                       const RegionalFormat& format, const QTimeZone& zone,
                                       const WorkProgress& progress) {
    // Reading the file is the first half of the work, dating its rows the second.
    const qint64 total = 2 * std::max<qint64>(bytes.size(), 1);
    ImportRows rows;
    {
        // Later cells replace earlier ones, as when the file is loaded into the log table.
        LogFileCellReader sink([&rows](int column, int row, QStringView text) {
            // Columns past the date, the time and the channels are ignored.
            if (column < kImportColumns)
                rows[row][column] = text.toString();
        });
        LogFileParser parser(source, sink);
        for (qsizetype at = 0; at < bytes.size(); at += kImportChunk) {
            parser.feed(QByteArrayView(bytes).sliced(at, std::min(kImportChunk, bytes.size() - at)));
            // Progress reports the start of the chunk just fed; a false answer ends the read with
            // nothing.
            if (progress && !progress(at, total))
                return std::nullopt;
        }
        parser.finish();
    }
    const qint64 half = total / 2;
    int dated = 0;
    LogImport out;
    for (auto& [row, cells] : rows) {
        // Every 4096th row reports progress, scaled into the second half of the total.
        if (progress && ++dated % kImportRowsPerReport == 0 &&
            !progress(half + half * dated / static_cast<qint64>(rows.size()), total))
            return std::nullopt;
        // Row 0 is the header: the channel names come from column 2 on.
        if (row == 0) {
            for (int ch = 0; ch < kHistoryChannels; ++ch)
                out.names[ch] = cells[ch + 2];
            continue;
        }
        bool hasValues = false;
        // Rows with no text in any channel column are skipped and not counted at all.
        for (int ch = 0; ch < kHistoryChannels; ++ch)
            hasValues = hasValues || !cells[ch + 2].trimmed().isEmpty();
        if (!hasValues)
            continue;
        ++out.rowsWithValues;
        const QDate date = format.readDate(cells[0].trimmed());
        const QTime time = QTime::fromString(cells[1].trimmed(), format.longTimeFormat);
        const std::optional<qint64> utc = unambiguousUtc(date, time, zone);
        if (!utc) {
            ++out.undatedRows;
            continue;
        }
        // Each sample keeps the zone's offset at its own instant.
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(*utc, Qt::UTC));
        for (int ch = 0; ch < kHistoryChannels; ++ch) {
            const QString& text = cells[ch + 2];
            if (text.trimmed().isEmpty())
                continue;
            const std::optional<float> v = parseValue(text, format.decimalSeparator);
            if (!v)
                ++out.unreadableValues;
            else if (std::isnan(*v))
                ++out.outOfRangeValues;
            else
                out.samples[ch].push_back(StoredSample{*utc, *v, offset});
        }
    }
    return out;
}

// The job and its thread share this state through a shared pointer, so the thread can finish after
// the job is gone.
struct LogImportJob::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> doneUnits{0};
    std::atomic<qint64> total{1};
    std::optional<LogImport> result;
    std::optional<QString> error;

    void run(const QString& file, const RegionalFormat& format, const QTimeZone& zone) {
        std::optional<LogImport> read;
        std::optional<QString> failure;
        try {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                throw VoraError(QStringLiteral("Cannot open file %1: %2").arg(file, f.errorString()));
            const QByteArray bytes = f.readAll();
            if (f.error() != QFileDevice::NoError)
                throw VoraError(QStringLiteral("Cannot read file %1: %2").arg(file, f.errorString()));
            read = readLogImport(bytes, file, format, zone, [this](qint64 n, qint64 of) {
                doneUnits = n;
                total = of;
                return !cancelled.load();
            });
        } catch (const VoraError& e) {
            failure = e.message();
        }
        // The result and error are stored under the mutex and done is set last, so once waitFor
        // sees done both are in place.
        std::lock_guard lock(mutex);
        result = std::move(read);
        error = std::move(failure);
        done = true;
        ended.notify_all();
    }
};

LogImportJob::LogImportJob(QString file, RegionalFormat format, QTimeZone zone)
    : state_(std::make_shared<State>()) {
    // The thread is detached and holds its own reference to the state; the job never joins it.
    std::thread([state = state_, file = std::move(file), format = std::move(format), zone = std::move(zone)] {
        state->run(file, format, zone);
    }).detach();
}

// Only asks the thread to stop at its next progress report; the destructor does not wait for it.
LogImportJob::~LogImportJob() {
    cancel();
}

bool LogImportJob::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    // True once the thread has stored its result or error; false when the timeout passes first.
    return state_->ended.wait_for(lock, timeout, [this] { return state_->done; });
}

std::pair<qint64, qint64> LogImportJob::progress() const {
    return {state_->doneUnits.load(), state_->total.load()};
}

void LogImportJob::cancel() {
    state_->cancelled = true;
}

// Meant for after waitFor returns true: a stored error is raised again as VoraError, and an empty
// result means the read was cancelled.
std::optional<LogImport> LogImportJob::take() {
    std::lock_guard lock(state_->mutex);
    if (state_->error)
        throw VoraError(*state_->error);
    return std::move(state_->result);
}

} // namespace vora
