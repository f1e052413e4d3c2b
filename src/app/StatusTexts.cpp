#include "app/StatusTexts.h"

#include "platform/RegionalFormat.h"

namespace vora {

namespace {

QString connectionText(const StatusSnapshot& s) {
    const QString address = QStringLiteral("%1:%2").arg(s.host).arg(s.port);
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
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString lossText(const StatusSnapshot& s, const RegionalFormat& regional) {
    if (!s.lostAt)
        return {};
    QString text = QStringLiteral("Connection lost at %1").arg(regional.timeText(s.lostAt->time()));
    if (s.nextAttempt) {
        // Whole seconds, rounded up: "in 0 s" would promise an attempt that is still to come.
        const qint64 seconds = (s.nextAttempt->count() + 999) / 1000;
        text += QStringLiteral(", next attempt in %1 s").arg(seconds);
    } else if (s.state == LinkController::State::Connecting) {
        text += QStringLiteral(", reconnecting");
    }
    return text;
}

} // namespace

StatusTexts statusTexts(const StatusSnapshot& s, const RegionalFormat& regional) {
    StatusTexts t;
    t.connection = connectionText(s);
    t.frameRate = QStringLiteral("%1 frames/s").arg(s.framesPerSecond, 0, 'f', 1);
    t.frameAge = s.frameAgeMs ? QStringLiteral("Last frame %1 s ago").arg(*s.frameAgeMs / 1000)
                              : QStringLiteral("No frame yet");
    t.loss = lossText(s, regional);
    t.recording = plural(s.channelsRecording, "channel recording", "channels recording");
    t.unsaved = plural(s.unsavedSamples, "unsaved sample", "unsaved samples");
    return t;
}

} // namespace vora
