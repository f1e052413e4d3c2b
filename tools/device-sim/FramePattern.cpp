/*
 * Builds the nine words of frame number n for five kinds of pattern and encodes them as a frame.
 * Each factory sets the kind and only the fields that kind reads; words switches on the kind and
 * frame encodes its result. The solar-day kind maps a frame number to a simulated time of day and
 * inverts the decoder's scaling, so a client decodes the intended volts and amperes. fromFile
 * tries text lines first and falls back to raw 18-byte frames.
 */
#include "FramePattern.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <numbers>

namespace sim {

bool parseWords(const QString& text, Words& words, QString& error) {
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Runs of commas and whitespace count as one separator; a single part is copied into all nine
    // words, so "5" gives nine words of 5.
    const QStringList parts = text.trimmed().split(separators, Qt::SkipEmptyParts);
    if (parts.size() != 1 && parts.size() != kWordCount) {
        error = QStringLiteral("expected 9 words (or one for all), got %1").arg(parts.size());
        return false;
    }
    for (int i = 0; i < kWordCount; ++i) {
        const QString& part = parts.size() == 1 ? parts.front() : parts[i];
        bool ok = false;
        // Base 10 only, so "0x10" and negative numbers are rejected.
        const uint value = part.toUInt(&ok, 10);
        if (!ok || value > 0xFFFF) {
            error = QStringLiteral("'%1' is not a word from 0 to 65535").arg(part);
            return false;
        }
        words[i] = static_cast<quint16>(value);
    }
    return true;
}

FramePattern FramePattern::constant(const Words& words) {
    FramePattern p;
    p.kind_ = Kind::Constant;
    p.frames_ = {words};
    return p;
}

FramePattern FramePattern::ramp(int step) {
    FramePattern p;
    p.kind_ = Kind::Ramp;
    p.step_ = step;
    return p;
}

FramePattern FramePattern::sine(int intervalMs, double periodSeconds) {
    FramePattern p;
    p.kind_ = Kind::Sine;
    p.intervalMs_ = intervalMs;
    p.periodSeconds_ = periodSeconds;
    return p;
}

FramePattern FramePattern::solarDay(int intervalMs) {
    FramePattern p;
    p.kind_ = Kind::SolarDay;
    p.intervalMs_ = intervalMs;
    return p;
}

namespace SolarDay {

namespace {
// sin x of the sun's arc, 0 at night.
double sunFactor(double secondOfDay) {
    // At 13:00, into is 7 h, half of the 14 h daylight, so the factor is sin(pi/2) = 1, the peak;
    // at or after 20:00 it is 0.
    const double into = secondOfDay - kSunriseSeconds;
    if (into <= 0 || into >= kDaylightSeconds)
        return 0;
    return std::sin(std::numbers::pi * into / kDaylightSeconds);
}

// Counts to volts and the factors of the decoder, to find the word that decodes to a value.
constexpr double kCountsToVolts = 3.3 / 4096;
constexpr double kDividerFactor = 1.03626943;
constexpr double kShuntDivisor = 0.0196;
constexpr double kVoltageFactor = 33;
} // namespace

double amperes(double secondOfDay) {
    return kPeakAmperes * sunFactor(secondOfDay);
}

double volts(double secondOfDay) {
    return kNightVolts + kSunVolts * sunFactor(secondOfDay);
}

// Over daylight L: the integral of sin x is 2L/pi, of sin^2 x is L/2.
double dayWattHours() {
    const double l = kDaylightSeconds;
    // Dividing watt-seconds by 3600 gives Wh; dayAmpereHours works the same way and comes to about
    // 891.3 Ah.
    return (kPeakAmperes * kNightVolts * 2 * l / std::numbers::pi + kPeakAmperes * kSunVolts * l / 2) / 3600;
}

double dayAmpereHours() {
    return kPeakAmperes * 2 * kDaylightSeconds / std::numbers::pi / 3600;
}

qint64 timeOfDayMs(quint64 n, int intervalMs) {
    // The product is taken in 64 bits before wrapping at one day: n = 172,801 at interval 500
    // gives 86,400,500 % 86,400,000 = 500 ms.
    return static_cast<qint64>((n * static_cast<quint64>(intervalMs)) % static_cast<quint64>(kDayMs));
}

Words words(quint64 n, int intervalMs) {
    Words w{};
    // Words no channel of this pattern sets keep 1000.
    w.fill(1000);
    const qint64 ms = timeOfDayMs(n, intervalMs);
    const double t = static_cast<double>(ms) / 1000.0;
    // Channel 1 decodes (word + 30) counts above word 550; the voltage never goes below it.
    const double voltCounts = volts(t) / kVoltageFactor / kCountsToVolts;
    w[vora::channelWordIndex(kVoltageChannel)] = static_cast<quint16>(std::lround(voltCounts - 30));
    // Channel 4 decodes word x counts x divider, then through the shunt into amperes.
    const double ampWord = amperes(t) * kShuntDivisor / (kCountsToVolts * kDividerFactor);
    w[vora::channelWordIndex(kCurrentChannel)] = static_cast<quint16>(std::lround(ampWord));
    // The minute stays at most 1439 and the millisecond at most 59,999, so both fit in 16 bits.
    w[kMinuteWord] = static_cast<quint16>(ms / 60'000);
    w[kMillisecondWord] = static_cast<quint16>(ms % 60'000);
    return w;
}

} // namespace SolarDay

bool FramePattern::fromFile(const QString& path, FramePattern& pattern, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray content = file.readAll();
    std::vector<Words> frames;

    // Text first: every meaningful line must be nine words.
    bool text = true;
    // Lines split on LF only; a trailing CR goes with trimmed, and everything from '#' on is
    // dropped.
    for (const QByteArray& rawLine : content.split('\n')) {
        const QString line = QString::fromLatin1(rawLine).section(u'#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        Words words{};
        QString lineError;
        static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
        // Counting parts first stops a one-number line from passing as nine equal words, as
        // parseWords alone would accept it.
        if (line.split(separators, Qt::SkipEmptyParts).size() != kWordCount ||
            !parseWords(line, words, lineError)) {
            text = false;
            break;
        }
        frames.push_back(words);
    }
    // Any bad line, or no lines at all, sends the whole file to the raw reading.
    if (!text || frames.empty()) {
        frames.clear();
        // Example: 36 bytes give two frames, while 40 bytes are rejected.
        if (content.isEmpty() || content.size() % kFrameSize != 0) {
            error = QStringLiteral("%1 holds neither lines of nine words nor whole 18-byte frames").arg(path);
            return false;
        }
        for (qsizetype at = 0; at < content.size(); at += kFrameSize) {
            Words words{};
            for (int i = 0; i < kWordCount; ++i) {
                // High byte first: bytes 0x01 0x02 make word 0x0102 = 258.
                words[i] = static_cast<quint16>(static_cast<quint8>(content[at + 2 * i]) << 8 |
                                                static_cast<quint8>(content[at + 2 * i + 1]));
            }
            frames.push_back(words);
        }
    }
    // Starting from a fresh pattern keeps no field from the one passed in.
    pattern = FramePattern();
    pattern.kind_ = Kind::File;
    pattern.frames_ = std::move(frames);
    return true;
}

Words FramePattern::words(quint64 n) const {
    Words w{};
    switch (kind_) {
    case Kind::Constant:
        return frames_.front();
    case Kind::File:
        // Frames repeat: with three frames, n = 4 gives frame 1.
        return frames_[n % frames_.size()];
    case Kind::Ramp:
        for (int i = 0; i < kWordCount; ++i)
            w[i] = static_cast<quint16>((static_cast<quint64>(i) * 455 + n * static_cast<quint64>(step_)) %
                                        4096);
        return w;
    case Kind::Sine: {
        const double t = static_cast<double>(n) * intervalMs_ / 1000.0;
        for (int i = 0; i < kWordCount; ++i) {
            // Each word lags the previous one by a ninth of a period; 2048 plus or minus 1800
            // keeps words between 248 and 3848.
            const double phase = 2 * std::numbers::pi * (t / periodSeconds_ + i / double(kWordCount));
            w[i] = static_cast<quint16>(std::lround(2048.0 + 1800.0 * std::sin(phase)));
        }
        return w;
    }
    case Kind::SolarDay:
        return SolarDay::words(n, intervalMs_);
    }
    return w;
}

QByteArray FramePattern::frame(quint64 n) const {
    return vora::frameBytes(words(n));
}

} // namespace sim
