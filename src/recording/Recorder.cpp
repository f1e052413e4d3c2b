#include "recording/Recorder.h"

#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/StrictInt.h"
#include "widgets/ChannelChart.h"
#include "widgets/LogGrid.h"

#include <QPlainTextEdit>
#include <QTimer>

namespace vora {

namespace {
// Rows added at once when recording reaches the end of the log table.
constexpr int kGrowRows = 5000;
} // namespace

Recorder::Recorder(Channels& channels, const ChannelModel& model, LogGrid& grid, QPlainTextEdit& log,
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
        const ChannelRecord& value = model_.record(channel);
        const QDateTime now = services().clock->now();
        const QString date = services().regional.dateText(now.date());
        const QString time = services().regional.timeText(now.time());
        const int row = ++rowCounters_[channel - 1];
        // Samples are never dropped: the table grows when recording reaches its end.
        if (row >= grid_.gridRowCount())
            grid_.resizeGrid(grid_.gridColumnCount(), row + kGrowRows);
        grid_.setCell(0, row, date);
        grid_.setCell(1, row, time);
        grid_.setCell(channel + 1, row, value.text);
        if (channel >= 2 && value.position > 0)
            log_.appendPlainText(date + u' ' + time + QStringLiteral("  ->   ") + value.valueLine);
        const int hour = strictToInt(time.left(2));
        ch.chart->addPoint(hour, static_cast<double>(value.base));
    });
}

void Recorder::ClearTimerTimer() {
    guarded([&] {
        const QString time = services().regional.timeText(services().clock->now().time());
        const int hour = strictToInt(time.mid(0, 2));
        const int minute = strictToInt(time.mid(3, 2));
        const int second = strictToInt(time.mid(6, 2));
        if (hour == 23 && minute == 59 && second > 50)
            for (Channel& ch : channels_)
                ch.chart->clearPoints();
    });
}

} // namespace vora
