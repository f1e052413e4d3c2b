#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vora {

class HiveStore;

enum class StopBits { One, OneAndHalf, Two };
enum class Parity { None, Odd, Even, Mark, Space };
enum class RtsMode { Inactive, Active, Handshake };
enum class DtrMode { Inactive, Active, Handshake };

// The flow-control items of a port. The stored flow-control text covers RTS, CTS and XON/XOFF;
// the DTR mode is never stored.
struct FlowSettings {
    RtsMode rts = RtsMode::Inactive;
    bool ctsOutputFlow = false;
    bool xonXoffIn = false;
    bool xonXoffOut = false;
    DtrMode dtr = DtrMode::Inactive;

    bool operator==(const FlowSettings&) const = default;
};

// Everything the WiFi setup window needs to open its serial port. Default-constructed it holds
// the window's design values: "COM10", 115200 baud, 8 data bits, no parity, 1 stop bit, no flow
// control with DTR and RTS held inactive.
struct PortSettings {
    QString port = QStringLiteral("COM10"); // a system port name, or a device path starting with "/"
    int baudRate = 115200;
    int dataBits = 8; // 5 to 8
    StopBits stopBits = StopBits::One;
    Parity parity = Parity::None;
    FlowSettings flow;

    bool operator==(const PortSettings&) const = default;
};

// The stored texts, in list order.
const QStringList& baudRateTexts();    // "Custom", "110", ... "256000"
const QStringList& stopBitsTexts();    // "1", "1.5", "2"
const QStringList& dataBitsTexts();    // "5", "6", "7", "8"
const QStringList& parityTexts();      // "None", "Odd", "Even", "Mark", "Space"
const QStringList& flowControlTexts(); // "Hardware", "Software", "None", "Custom"

// "Custom" for a rate that is not in the list.
QString baudRateText(int baudRate);
QString stopBitsText(StopBits stopBits);
QString dataBitsText(int dataBits);
QString parityText(Parity parity);
// "Hardware", "Software" or "None" when the four items match that pattern exactly, else "Custom".
QString flowControlText(const FlowSettings& flow);

// Text lookups, ASCII case ignored; nothing for a text that is not in the list. The baud rate
// lookup knows the numeric texts only ("Custom" is resolved by the stored integer).
std::optional<int> baudRateFromText(const QString& text);
std::optional<StopBits> stopBitsFromText(const QString& text);
std::optional<int> dataBitsFromText(const QString& text);
std::optional<Parity> parityFromText(const QString& text);
// "Hardware", "Software" and "None" set RTS mode, CTS output flow and XON/XOFF both ways and
// leave the DTR mode alone; "Custom" and any other text change nothing.
void applyFlowControlText(FlowSettings& flow, const QString& text);

// Where the settings live in the hive: the root before the first backslash of the path text,
// the rest as key path with the component's name appended.
struct HivePlace {
    QString root;
    QString key;
};
HivePlace hivePlace(const QString& pathText, const QString& componentName);

inline const QString kPortSettingsPathText = QStringLiteral("HKEY_CURRENT_USER\\Software\\Tavrel");
inline const QString kPortComponentName = QStringLiteral("ComPort1");
// The only root the store holds.
inline const QString kCurrentUserRoot = QStringLiteral("HKEY_CURRENT_USER");

// Loads the stored settings on top of `current` (creating the key when missing): a missing or
// unknown text gives 9600 baud, "1", "8", "None" and unchanged flow; a missing "Port" gives an
// empty name. Raises VoraError "Failed to load settings" when the store cannot be used or holds
// a value of the wrong type (then nothing changes).
PortSettings loadPortSettings(HiveStore* store, const PortSettings& current,
                              const QString& pathText = kPortSettingsPathText);

// Writes "Port", "BaudRate", ("CustomBaudRate"), "StopBits", "DataBits", "Parity",
// "FlowControl" in that order as one commit. Raises VoraError "Failed to store settings".
void storePortSettings(HiveStore* store, const PortSettings& settings,
                       const QString& pathText = kPortSettingsPathText);

} // namespace vora
