/*
 * Mirrors the watch's active alarms onto the widgets: a mark on each alarmed channel's meter and
 * read-out, and a bold red label joining the alarm texts. `refresh` runs once at construction and
 * again on each alarm change or model configuration change.
 */
#include "channels/ui/AlarmViews.h"

#include "channels/ChannelCount.h"
#include "channels/ChannelWatch.h"
#include "widgets/AnalogMeter.h"
#include "widgets/Readout.h"

#include <QLabel>

namespace vora {

AlarmViews::AlarmViews(const ChannelWatch& watch, const Channels& channels, QWidget* statusParent)
    : QObject(statusParent)
    , watch_(watch)
    , channels_(channels)
    , status_(new QLabel(statusParent)) {
    status_->setObjectName(QStringLiteral("AlarmStatus"));
    QPalette red = status_->palette();
    red.setColor(QPalette::WindowText, QColor(220, 0, 0));
    status_->setPalette(red);
    QFont bold = status_->font();
    bold.setBold(true);
    status_->setFont(bold);
    connect(&watch_, &ChannelWatch::alarmsChanged, this, &AlarmViews::refresh);
    // A renamed channel or a new unit changes the words.
    connect(&watch_.model(), &ChannelModel::configChanged, this, &AlarmViews::refresh);
    refresh();
}

void AlarmViews::refresh() {
    for (const Channel& ch : channels_) {
        const bool marked = watch_.alarmActive(ch.number);
        // A channel may lack a meter or a read-out; only the widgets that exist get the mark.
        if (ch.meter)
            ch.meter->setAlarmMark(marked);
        if (ch.digital)
            ch.digital->setAlarmMark(marked);
    }
    QStringList texts;
    for (const ActiveAlarm& a : watch_.activeAlarms())
        texts << watch_.alarmText(a.channel, a.kind, a.threshold);
    // Two alarms show as "Alarm: A; B" on one line, and the tooltip lists them one per line.
    status_->setText(texts.isEmpty() ? QString()
                                     : QStringLiteral("Alarm: ") + texts.join(QStringLiteral("; ")));
    status_->setToolTip(texts.join(u'\n'));
    status_->setVisible(!texts.isEmpty());
}

} // namespace vora
