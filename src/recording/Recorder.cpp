#include "recording/Recorder.h"

#include "channels/ChannelCount.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/StrictInt.h"
#include "recording/LogTableGrowth.h"
#include "recording/TimeOfDay.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QTimer>

#include <algorithm>
#include <climits>

namespace vora {

namespace {

// What one tick records of a channel: its state as the decoder last left it.
struct Sample {
    QString shown;      // the read-out's text, for the log table
    bool aboveZero;     // the meter stands above 0: a log-text line is due
    QString valueLabel; // "name = value", for the log text
    double plotted;     // the chart's value
};

Sample sampleOf(const ChannelRecord& r) {
    // The chart shows the value the read-out shows, on the channel's range and unit.
    return {r.text, r.position > 0, r.valueLine, r.display};
}

// The header of a log-table column: "Date", "Time", then the channel's stored name.
QString columnHeader(int column) {
    if (column == 0)
        return QStringLiteral("Date");
    if (column == 1)
        return QStringLiteral("Time");
    return ReadSetting(keys::Names, meterNameName(column - 1));
}

static_assert(ChartPoints::kChannels == kChannelCount);

} // namespace

void setTimerRunning(QTimer* timer, bool running) {
    if (!timer)
        return;
    if (!running || timer->interval() <= 0) {
        timer->stop();
        return;
    }
    if (!timer->isActive())
        timer->start();
}

Recorder::Recorder(const ChannelModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
    , clearTimer_(new QTimer(this)) {
    for (int n = 1; n <= kChannelCount; ++n) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("CmdTimer%1").arg(n + 1));
        timer->setInterval(1000); // the timer default, kept when a rate fails to convert
        connect(timer, &QTimer::timeout, this, [this, n] { CmdTimerTimer(n); });
        recordTimers_[n - 1] = timer;
        setTimerRunning(timer, model_.record(n).enabled);
    }
    connect(&model_, &ChannelModel::configChanged, this, &Recorder::followConfig);
    clearTimer_->setObjectName(QStringLiteral("ClearTimer"));
    clearTimer_->setInterval(1000);
    connect(clearTimer_, &QTimer::timeout, this, &Recorder::ClearTimerTimer);
    clearTimer_->start();
}

void Recorder::followConfig(int channel, ChannelModel::Field field) {
    if (field == ChannelModel::Field::Enabled)
        setTimerRunning(recordTimers_[channel - 1], model_.record(channel).enabled);
    else if (field == ChannelModel::Field::Name)
        table_.setCell(channel + 1, 0, model_.record(channel).name);
}

void Recorder::applyRate(int channel) {
    QTimer* timer = recordTimers_[channel - 1];
    const qint64 rate = strictToInt(model_.record(channel).rate);
    timer->setInterval(static_cast<int>(std::clamp<qint64>(rate * 1000, 0, INT_MAX)));
    setTimerRunning(timer, model_.record(channel).enabled);
}

void Recorder::CmdTimerTimer(int channel) {
    guarded([&] {
        const QDateTime now = services().clock->now();
        const QString date = services().regional.dateText(now.date());
        const QString time = services().regional.timeText(now.time());
        const Sample sample = sampleOf(model_.record(channel));
        const int row = ++rowCounters_[channel - 1];
        const int firstNewColumn = makeRoom(channel, row);
        table_.setCell(0, row, date);
        table_.setCell(1, row, time);
        table_.setCell(channel + 1, row, sample.shown);
        emit rowRecorded(row);
        if (sample.aboveZero)
            emit logLineAdded(date + u' ' + time + QStringLiteral("  ->   ") + sample.valueLabel);
        points_.add(channel, minutesOfDay(now.time()), sample.plotted);
        // Headers come last: a name that cannot be read must not cost the sample.
        for (int column = firstNewColumn; column < table_.columnCount(); ++column)
            table_.setCell(column, 0, columnHeader(column));
    });
}

int Recorder::makeRoom(int channel, int row) {
    const GridSize now{table_.columnCount(), table_.gridRowCount()};
    const GridSize needed = sizeForSample(now, channel, row);
    if (needed != now)
        table_.resize(needed.columns, needed.rows);
    return now.columns;
}

void Recorder::ClearTimerTimer() {
    guarded([&] {
        if (isDailyClearTime(services().clock->now().time()))
            points_.clear();
    });
}

} // namespace vora
