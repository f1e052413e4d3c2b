#include "FramePattern.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <numbers>

namespace sim {

bool parseWords(const QString& text, Words& words, QString& error) {
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList parts = text.trimmed().split(separators, Qt::SkipEmptyParts);
    if (parts.size() != 1 && parts.size() != kWordCount) {
        error = QStringLiteral("expected 9 words (or one for all), got %1").arg(parts.size());
        return false;
    }
    for (int i = 0; i < kWordCount; ++i) {
        const QString& part = parts.size() == 1 ? parts.front() : parts[i];
        bool ok = false;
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
    for (const QByteArray& rawLine : content.split('\n')) {
        const QString line = QString::fromLatin1(rawLine).section(u'#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        Words words{};
        QString lineError;
        static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
        if (line.split(separators, Qt::SkipEmptyParts).size() != kWordCount ||
            !parseWords(line, words, lineError)) {
            text = false;
            break;
        }
        frames.push_back(words);
    }
    if (!text || frames.empty()) {
        frames.clear();
        if (content.isEmpty() || content.size() % kFrameSize != 0) {
            error = QStringLiteral("%1 holds neither lines of nine words nor whole 18-byte frames").arg(path);
            return false;
        }
        for (qsizetype at = 0; at < content.size(); at += kFrameSize) {
            Words words{};
            for (int i = 0; i < kWordCount; ++i) {
                words[i] = static_cast<quint16>(static_cast<quint8>(content[at + 2 * i]) << 8 |
                                                static_cast<quint8>(content[at + 2 * i + 1]));
            }
            frames.push_back(words);
        }
    }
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
        return frames_[n % frames_.size()];
    case Kind::Ramp:
        for (int i = 0; i < kWordCount; ++i)
            w[i] = static_cast<quint16>((static_cast<quint64>(i) * 455 + n * static_cast<quint64>(step_)) %
                                        4096);
        return w;
    case Kind::Sine: {
        const double t = static_cast<double>(n) * intervalMs_ / 1000.0;
        for (int i = 0; i < kWordCount; ++i) {
            const double phase = 2 * std::numbers::pi * (t / periodSeconds_ + i / double(kWordCount));
            w[i] = static_cast<quint16>(std::lround(2048.0 + 1800.0 * std::sin(phase)));
        }
        return w;
    }
    }
    return w;
}

QByteArray FramePattern::frame(quint64 n) const {
    return vora::frameBytes(words(n));
}

} // namespace sim
