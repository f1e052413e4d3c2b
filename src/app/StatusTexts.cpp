/*
 * Turns a StatusSnapshot into the status bar's six texts. Each helper formats one text from the
 * snapshot. StatusTextMaker::textsFor keeps, per text, the values it was last made from and calls
 * the helper only when they differ; otherwise the cached text is returned. statusTexts uses a
 * fresh maker, so every text is made.
 */
#include "app/StatusTexts.h"

#include "platform/RegionalFormat.h"

namespace vora {

namespace {

QString connectionText(const StatusSnapshot& s) {
    const QString address = QStringLiteral("%1:%2").arg(s.host).arg(s.port);
    // Only Disconnected leaves the switch and reaches the last return; the address is shown in
    // every state.
    switch (s.state) {
    case LinkController::State::Connected:
        return QStringLiteral("Connected to %1").arg(address);
    case LinkController::State::Connecting:
        return QStringLiteral("Connecting to %1").arg(address);
    case LinkController::State::WaitingToReconnect:
        return QStringLiteral("Waiting to reconnect to %1").arg(address);
    case LinkController::State::Disconnected:
        break;
    }
    return QStringLiteral("Disconnected (%1)").arg(address);
}

QString plural(qint64 n, const char* one, const char* many) {
    // Only n == 1 takes the singular, so 0 and 2 both read "channels recording".
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// Whole seconds, rounded up: "in 0 s" would promise an attempt that is still to come.
std::optional<qint64> attemptSeconds(const StatusSnapshot& s) {
    if (!s.nextAttempt)
        return std::nullopt;
    // Adding 999 before dividing rounds up: 1500 ms gives 2 s, and 1 ms gives 1 s.
    return (s.nextAttempt->count() + 999) / 1000;
}

std::optional<qint64> frameAgeSeconds(const StatusSnapshot& s) {
    if (!s.frameAgeMs)
        return std::nullopt;
    // Truncates, so 5999 ms shows as 5 s.
    return *s.frameAgeMs / 1000;
}

QString frameRateText(const StatusSnapshot& s) {
    return QStringLiteral("%1 frames/s").arg(s.framesPerSecond, 0, 'f', 1);
}

QString frameAgeText(const StatusSnapshot& s) {
    const auto seconds = frameAgeSeconds(s);
    return seconds ? QStringLiteral("Last frame %1 s ago").arg(*seconds) : QStringLiteral("No frame yet");
}

QString lossText(const StatusSnapshot& s, const RegionalFormat& regional) {
    if (!s.lostAt)
        return {};
    QString text = QStringLiteral("Connection lost at %1").arg(regional.timeText(s.lostAt->time()));
    if (const auto seconds = attemptSeconds(s)) {
        text += QStringLiteral(", next attempt in %1 s").arg(*seconds);
    } else if (s.state == LinkController::State::Connecting) {
        text += QStringLiteral(", reconnecting");
    }
    return text;
}

} // namespace

StatusTexts statusTexts(const StatusSnapshot& s, const RegionalFormat& regional) {
    return StatusTextMaker().textsFor(s, regional);
}

const StatusTexts& StatusTextMaker::textsFor(const StatusSnapshot& s, const RegionalFormat& regional) {
    // Each text is made again when the values it shows differ from those it was made of.
    const auto remake = [](auto& shown, auto now, QString& text, auto make) {
        // A never-set optional always remakes, so the first call fills every text.
        if (shown && *shown == now)
            return;
        shown = std::move(now);
        text = make();
    };
    remake(connection_, Connection{s.state, s.host, s.port}, texts_.connection,
           [&] { return connectionText(s); });
    remake(framesPerSecond_, s.framesPerSecond, texts_.frameRate, [&] { return frameRateText(s); });
    // An optional of an optional, so "no frame yet" is a remembered value of its own, distinct
    // from "not made yet".
    remake(frameAgeSeconds_, frameAgeSeconds(s), texts_.frameAge, [&] { return frameAgeText(s); });
    // longTimeFormat is part of the key, so a new regional time format remakes the loss text even
    // when the loss itself is unchanged.
    remake(loss_,
           Loss{s.lostAt, attemptSeconds(s), s.state == LinkController::State::Connecting,
                regional.longTimeFormat},
           texts_.loss, [&] { return lossText(s, regional); });
    remake(channelsRecording_, s.channelsRecording, texts_.recording,
           [&] { return plural(s.channelsRecording, "channel recording", "channels recording"); });
    remake(unsavedSamples_, s.unsavedSamples, texts_.unsaved,
           [&] { return plural(s.unsavedSamples, "unsaved sample", "unsaved samples"); });
    return texts_;
}

} // namespace vora
