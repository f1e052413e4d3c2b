/*
 * Builds the credential line byte by byte: fixed separator bytes between the three texts, with
 * each code unit cut to its low byte.
 */
#include "provisioning/WifiConfigLine.h"

namespace vora {

namespace {

void appendLowBytes(QByteArray& line, const QString& text) {
    for (const QChar c : text)
        line.append(static_cast<char>(c.unicode() & 0xFF));
}

} // namespace

QByteArray wifiConfigLine(const QString& ssid, const QString& deviceId, const QString& pass) {
    QByteArray line;
    // Five covers '#', the three '|' and CR; each code unit adds one byte.
    line.reserve(5 + ssid.size() + deviceId.size() + pass.size());
    line.append('#');
    appendLowBytes(line, ssid);
    line.append('|');
    appendLowBytes(line, deviceId);
    line.append('|');
    appendLowBytes(line, pass);
    line.append('|');
    line.append('\r');
    return line;
}

} // namespace vora
