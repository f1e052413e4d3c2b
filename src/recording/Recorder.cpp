#include "recording/Recorder.h"

#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "recording/LogTableGrowth.h"
#include "recording/TimeOfDay.h"
#include "recording/ui/LogGrid.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/ChannelChart.h"

#include "widgets/LogText.h"
#include <QTimer>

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

} // namespace

Recorder::Recorder(Channels& channels, const ChannelModel& model, LogGrid& grid, LogText& log,
                   QObject* parent)
    : QObject(parent)
    , channels_(channels)
    , model_(model)
    , grid_(grid)
    , log_(log)
    , clearTimer_(new QTimer(this)) {
    for (Channel& ch : channels_) {
        const int n = ch.number;
        connect(ch.recordTimer, &QTimer::timeout, this, [this, n] { CmdTimerTimer(n); });
    }
    clearTimer_->setObjectName(QStringLiteral("ClearTimer"));
    clearTimer_->setInterval(1000);
    connect(clearTimer_, &QTimer::timeout, this, &Recorder::ClearTimerTimer);
    clearTimer_->start();
}

void Recorder::CmdTimerTimer(int channel) {
    guarded([&] {
        Channel& ch = channels_[channel - 1];
        const QDateTime now = services().clock->now();
        const QString date = services().regional.dateText(now.date());
        const QString time = services().regional.timeText(now.time());
        const Sample sample = sampleOf(model_.record(channel));
        const int row = ++rowCounters_[channel - 1];
        const int firstNewColumn = makeRoom(channel, row);
        grid_.setCell(0, row, date);
        grid_.setCell(1, row, time);
        grid_.setCell(channel + 1, row, sample.shown);
        grid_.followRow(row);
        if (sample.aboveZero)
            log_.appendLine(date + u' ' + time + QStringLiteral("  ->   ") + sample.valueLabel);
        ch.chart->addPoint(minutesOfDay(now.time()), sample.plotted);
        // Headers come last: a name that cannot be read must not cost the sample.
        for (int column = firstNewColumn; column < grid_.gridColumnCount(); ++column)
            grid_.setCell(column, 0, columnHeader(column));
    });
}

int Recorder::makeRoom(int channel, int row) {
    const GridSize now{grid_.gridColumnCount(), grid_.gridRowCount()};
    const GridSize needed = sizeForSample(now, channel, row);
    if (needed != now)
        grid_.resizeGrid(needed.columns, needed.rows);
    return now.columns;
}

void Recorder::ClearTimerTimer() {
    guarded([&] {
        if (isDailyClearTime(services().clock->now().time()))
            for (Channel& ch : channels_)
                ch.chart->clearPoints();
    });
}

} // namespace vora
