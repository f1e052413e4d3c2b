/*
 * Shows the live power and today's energy and charge as a row of labels: one per power channel,
 * then one per channel for charge. The labels are created once, in that order, and refresh shows
 * or hides them. refresh asks the watch's tracker which counters count, hides the others and
 * rewrites the text of the rest. It hides the whole frame when none count. It runs at construction
 * and on each powerChanged or settingsApplied from the watch.
 */
#include "channels/ui/PowerRow.h"

#include "channels/ChannelWatch.h"
#include "platform/Services.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vora {

namespace {
QString number(double v, int decimals) {
    return QString::number(v, 'f', decimals).replace(u'.', services().regional.decimalSeparator);
}
} // namespace

PowerRow::PowerRow(const ChannelWatch& watch, QWidget* parent)
    : QFrame(parent)
    , watch_(watch) {
    setObjectName(QStringLiteral("PowerRow"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(24);
    // Each label is added to the layout as it is created, so the layout order follows the two
    // loops.
    const auto add = [&](const QString& name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        layout->addWidget(label);
        return label;
    };
    for (int n = 1; n <= kPowerChannelCount; ++n)
        power_[n - 1] = add(QStringLiteral("Power%1Reading").arg(n));
    for (int n = 1; n <= kChannelCount; ++n)
        charge_[n - 1] = add(QStringLiteral("Charge%1Reading").arg(n));
    layout->addStretch(1);
    connect(&watch_, &ChannelWatch::powerChanged, this, &PowerRow::refresh);
    connect(&watch_, &ChannelWatch::settingsApplied, this, &PowerRow::refresh);
    refresh();
}

void PowerRow::refresh() {
    using Kind = EnergyCounterId::Kind;
    bool any = false;
    for (int n = 1; n <= kPowerChannelCount; ++n) {
        QLabel* label = power_[n - 1];
        const EnergyCounterId id{Kind::Energy, n};
        const bool counts = watch_.tracker().counts(id);
        label->setVisible(counts);
        if (!counts)
            continue;
        any = true;
        const std::optional<double> watts = watch_.powerWatts(n);
        // A missing reading shows "–". Today's `in` is divided by 1000 for the kWh shown, so 2500
        // is shown as "2.500" before the separator is applied.
        label->setText(QStringLiteral("%1: %2 W, today %3 kWh")
                           .arg(powerDisplayName(watch_.energySettings(), n),
                                watts ? number(*watts, 1) : QStringLiteral("–"),
                                number(watch_.todayTotals(id).in / 1000, 3)));
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        QLabel* label = charge_[n - 1];
        const EnergyCounterId id{Kind::Charge, n};
        const bool counts = watch_.tracker().counts(id);
        label->setVisible(counts);
        if (!counts)
            continue;
        any = true;
        const ChannelRecord& r = watch_.model().record(n);
        // An unnamed channel is shown as "Channel n".
        const QString name = r.name.isEmpty() ? QStringLiteral("Channel %1").arg(n) : r.name;
        const EnergyCounter::Totals today = watch_.todayTotals(id);
        // A signed counter shows in and out separately; an unsigned one shows only `in`.
        label->setText(watch_.tracker().isSigned(id)
                           ? QStringLiteral("%1: today in %2 Ah, out %3 Ah")
                                 .arg(name, number(today.in, 2), number(today.out, 2))
                           : QStringLiteral("%1: today %2 Ah").arg(name, number(today.in, 2)));
    }
    // A hidden frame takes no space in its parent layout, so the row disappears while nothing
    // counts.
    setVisible(any);
}

} // namespace vora
