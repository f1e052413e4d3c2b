/*
 * Lays out the bars of the day, month and year energy charts, names counters and spans, and
 * recounts stored energy from the sample history. recountEnergyFromHistory commits the writer,
 * then reads the stored samples a day at a time. It merges the counted channels into one row per
 * second and feeds those rows, with link-down interruptions, to a fresh EnergyTracker configured
 * from the settings. The resulting increments replace the stored energy of the range, and
 * EnergyRecount::summary turns the outcome into text.
 */
#include "history/HistoryEnergy.h"

#include "channels/ChannelCount.h"
#include "history/HistoryReader.h"
#include "history/HistoryWriter.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>

namespace vora {

namespace {

qint64 localMidnightMs(const QDate& date, const QTimeZone& zone) {
    return QDateTime(date, QTime(0, 0), zone).toMSecsSinceEpoch();
}

// The channels whose samples the counters read, in order.
std::vector<int> countedChannels(const QList<EnergyCounterId>& ids, const EnergySettings& settings) {
    // A charge counter reads its own channel, and an energy counter reads the voltage and current
    // channels of its power setting; for example, power 1 on channels 1 and 2 plus charge 2 gives
    // {1, 2} after sorting and removing duplicates.
    std::vector<int> channels;
    for (const EnergyCounterId& id : ids) {
        if (id.kind == EnergyCounterId::Kind::Charge)
            channels.push_back(id.number);
        else
            channels.insert(channels.end(),
                            {settings.power[id.number - 1].voltage, settings.power[id.number - 1].current});
    }
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    return channels;
}

QString amountText(double v) {
    return QString::number(v, 'f', 3);
}

} // namespace

QString energyCounterUnit(EnergyCounterId id) {
    return id.kind == EnergyCounterId::Kind::Energy ? QStringLiteral("kWh") : QStringLiteral("Ah");
}

QString energyCounterKey(EnergyCounterId id) {
    // For example, energy counter 2 gives "energy2" and charge counter 3 gives "charge3";
    // energyCounterFromKey reads these back.
    return QStringLiteral("%1%2")
        .arg(id.kind == EnergyCounterId::Kind::Energy ? u"energy" : u"charge")
        .arg(id.number);
}

std::optional<EnergyCounterId> energyCounterFromKey(const QString& key) {
    const std::pair<EnergyCounterId::Kind, QLatin1String> kinds[] = {
        {EnergyCounterId::Kind::Energy, QLatin1String("energy")},
        {EnergyCounterId::Kind::Charge, QLatin1String("charge")},
    };
    for (const auto& [kind, prefix] : kinds) {
        if (!key.startsWith(prefix))
            continue;
        const QString digits = key.mid(prefix.size());
        const int last = kind == EnergyCounterId::Kind::Energy ? kPowerChannelCount : kChannelCount;
        // One digit: no sign, no leading zero, no spaces.
        static_assert(kChannelCount <= 9 && kPowerChannelCount <= 9);
        // For example, "energy10" fails on length, "energyx" fails the digit test and "energy0"
        // fails the range check below.
        if (digits.size() != 1 || !digits[0].isDigit())
            return std::nullopt;
        const int number = digits[0].digitValue();
        if (number < 1 || number > last)
            return std::nullopt;
        return EnergyCounterId{kind, number};
    }
    return std::nullopt;
}

QString energySpanName(EnergySpan span) {
    switch (span) {
    case EnergySpan::Day:
        return QStringLiteral("day");
    case EnergySpan::Month:
        return QStringLiteral("month");
    case EnergySpan::Year:
        return QStringLiteral("year");
    }
    return {};
}

std::optional<EnergySpan> energySpanFrom(const QString& name) {
    for (EnergySpan span : {EnergySpan::Day, EnergySpan::Month, EnergySpan::Year})
        if (name == energySpanName(span))
            return span;
    return std::nullopt;
}

std::vector<qint64> energyBarEdges(EnergySpan span, const QDate& date, const QTimeZone& zone) {
    std::vector<qint64> edges;
    switch (span) {
    case EnergySpan::Day: {
        // Hours from local midnight: 23 bars on the day the clocks go forward, 25 when they go back.
        const qint64 end = localMidnightMs(date.addDays(1), zone);
        // Steps of one fixed hour run from midnight until the next local midnight, which is then
        // added as the last edge, so n bars have n + 1 edges.
        for (qint64 t = localMidnightMs(date, zone); t < end; t += 3'600'000)
            edges.push_back(t);
        edges.push_back(end);
        break;
    }
    case EnergySpan::Month: {
        const QDate first(date.year(), date.month(), 1);
        // Every midnight from the 1st up to and including the 1st of the next month, for example
        // 29 edges (28 bars) for February of a common year.
        for (QDate d = first; d <= first.addMonths(1); d = d.addDays(1))
            edges.push_back(localMidnightMs(d, zone));
        break;
    }
    case EnergySpan::Year:
        // Thirteen midnights, from 1 January to the next 1 January, for twelve month bars.
        for (int m = 1; m <= 13; ++m)
            edges.push_back(localMidnightMs(QDate(date.year(), 1, 1).addMonths(m - 1), zone));
        break;
    }
    return edges;
}

QDate previousEnergyPeriod(EnergySpan span, const QDate& date) {
    switch (span) {
    case EnergySpan::Day:
        return date.addDays(-1);
    case EnergySpan::Month:
        // QDate::addMonths clamps the day, so 31 March gives the last day of February.
        return date.addMonths(-1);
    case EnergySpan::Year:
        return date.addYears(-1);
    }
    return date;
}

std::vector<QString> energyBarLabels(EnergySpan span, const std::vector<qint64>& edges,
                                     const QTimeZone& zone) {
    std::vector<QString> labels;
    // One label per bar, taken from the bar's starting edge, so the last edge gets none.
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(edges[i], zone);
        switch (span) {
        case EnergySpan::Day:
            labels.push_back(local.toString(QStringLiteral("HH:mm")));
            break;
        case EnergySpan::Month:
            labels.push_back(QString::number(local.date().day()));
            break;
        case EnergySpan::Year:
            // The C locale keeps the month names the same whatever the system language.
            labels.push_back(QLocale::c().monthName(local.date().month(), QLocale::ShortFormat));
            break;
        }
    }
    return labels;
}

QString EnergyRecount::summary(const EnergySettings& settings) const {
    // An error outranks a cancellation, which outranks an empty range.
    if (!error.isEmpty())
        return QStringLiteral("The energy could not be recounted: %1").arg(error);
    if (cancelled)
        return QStringLiteral("The recount was stopped; the stored energy is unchanged.");
    if (samples == 0)
        return QStringLiteral("The history holds no samples in that range; nothing was recounted.");
    QStringList lines;
    lines << QStringLiteral("%1 samples from %2 to %3 were counted again.")
                 .arg(samples)
                 .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    for (const EnergyRecountChange& c : changes) {
        if (c.before == 0 && c.after == 0)
            continue;
        const bool energy = c.counter.kind == EnergyCounterId::Kind::Energy;
        // Energy amounts are divided by 1000 to be shown in kWh; charge is shown as stored, in Ah.
        const double scale = energy ? 1000.0 : 1.0;
        const QString name = energy ? powerDisplayName(settings, c.counter.number)
                                    : QStringLiteral("Charge %1").arg(c.counter.number);
        const QString direction =
            c.direction == EnergyCounter::Direction::In ? QString() : QStringLiteral(" out");
        lines << QStringLiteral("%1%2: %3 %5 before, %4 %5 now.")
                     .arg(name, direction, amountText(c.before / scale), amountText(c.after / scale),
                          energyCounterUnit(c.counter));
    }
    // Only the opening line is present when every counter was skipped.
    if (lines.size() == 1)
        lines << QStringLiteral("No counter counts anything in that range.");
    if (!gaps.empty())
        lines << QStringLiteral("%1 intervals without samples were not counted.").arg(gaps.size());
    return lines.join(u'\n');
}

EnergyRecount recountEnergyFromHistory(HistoryWriter& writer, const QDateTime& from, const QDateTime& to,
                                       const EnergySettings& settings, const ChannelUnitNames& units,
                                       const QTimeZone& zone,
                                       const std::function<bool(qint64 done, qint64 total)>& progress) {
    EnergyRecount result;
    // Samples not yet written take part too.
    writer.commit();
    HistoryReader reader(writer.db().path());
    const auto [firstSecond, endSecond] = reader.span();
    // Whole minutes, within the stored samples: before them (pruned or never recorded) the
    // stored totals are all there is, and stay.
    qint64 fromMs = std::max(floorDiv(from.toMSecsSinceEpoch(), 60000) * 60000, firstSecond * 1000);
    qint64 toMs = std::min((floorDiv(to.toMSecsSinceEpoch() - 1, 60000) + 1) * 60000, endSecond * 1000);
    result.from = QDateTime::fromMSecsSinceEpoch(fromMs, Qt::UTC);
    result.to = QDateTime::fromMSecsSinceEpoch(toMs, Qt::UTC);
    // With no stored samples or no overlap, the result has no samples and the stored energy is not
    // touched.
    if (endSecond <= firstSecond || toMs <= fromMs)
        return result;

    EnergyTracker tracker(zone);
    tracker.configure(settings, units);
    const QList<EnergyCounterId> ids = tracker.counters();
    const std::vector<int> channels = countedChannels(ids, settings);

    // The live count counted the intervals that reach into the range from a sample before it and
    // out of it to a sample after it: those samples (within the longest interval counted) take part.
    const qint64 margin = std::max(1, settings.maxGapSeconds) + 1;
    // For example, a maxGapSeconds of 10 gives a margin of 11 seconds read on each side of the
    // range.
    const qint64 readFrom = fromMs / 1000 - margin;
    const qint64 readTo = toMs / 1000 + margin;
    std::vector<EnergyIncrement> increments;
    // A day at a time, as the tracker would have seen them: the same counting as recountEnergy,
    // without holding a month of samples at once.
    const qint64 days = (readTo - readFrom + 86399) / 86400;
    // Where the link went down the live count started afresh: so does the recount.
    std::vector<qint64> downs;
    for (const auto& [atMs, connected] : reader.linkEvents(readFrom, readTo))
        if (!connected)
            downs.push_back(atMs);
    auto nextDown = downs.begin();
    for (qint64 chunk = readFrom; chunk < readTo; chunk += 86400) {
        // progress gets the chunks done and the total; a false answer stops before replaceEnergy,
        // so nothing stored changes.
        if (progress && !progress((chunk - readFrom) / 86400, days)) {
            result.cancelled = true;
            return result;
        }
        const qint64 chunkEnd = std::min(readTo, chunk + 86400);
        // Ordered by second, with one row per second holding every counted channel and kNoValue
        // where a channel has no sample.
        std::map<qint64, EnergyChannelValues> seconds;
        for (int ch : channels)
            for (const StoredSample& s : reader.samples(ch, chunk, chunkEnd)) {
                auto [it, fresh] = seconds.try_emplace(s.second);
                if (fresh)
                    it->second.fill(kNoValue);
                it->second[ch - 1] = s.value;
            }
        for (const auto& [second, values] : seconds) {
            // One interrupt covers every link-down since the previous sample, and it comes before
            // the first sample at or after them.
            if (nextDown != downs.end() && *nextDown <= second * 1000) {
                tracker.interrupt();
                while (nextDown != downs.end() && *nextDown <= second * 1000)
                    ++nextDown;
            }
            tracker.addSampleAt(second * 1000, values);
            // Margin samples are fed to the tracker but are not counted in samples.
            if (second * 1000 >= fromMs && second * 1000 < toMs)
                ++result.samples;
        }
        for (const EnergyIncrement& i : tracker.takeIncrements())
            increments.push_back(i);
    }
    for (const EnergyGap& g : tracker.takeGaps())
        if (g.to.toMSecsSinceEpoch() > fromMs && g.from.toMSecsSinceEpoch() < toMs)
            result.gaps.push_back(g);
    // The increments replace the stored energy of these counters between fromMs and toMs; the
    // returned changes carry each counter's amounts before and after.
    result.changes = writer.replaceEnergy({ids.begin(), ids.end()}, fromMs, toMs, increments);
    return result;
}

} // namespace vora
