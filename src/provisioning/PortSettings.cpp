/*
 * Converts serial port settings to and from the fixed texts kept in a hierarchical settings store,
 * and reads or writes them under one key. Each setting has a text list whose positions match an
 * enum order or a value table, so converting is list indexing, and text lookup ignores ASCII case.
 * Loading starts from the caller's settings and falls back to defaults for unknown texts. Storing
 * writes every value in one transaction. Both split the path text into a root, which must be the
 * current-user root, and a key ending in the component name, and both throw VoraError on failure.
 */
#include "provisioning/PortSettings.h"

#include "platform/HiveStore.h"
#include "platform/VoraError.h"

#include <array>
#include <limits>

namespace vora {

namespace {

// Shared by the baud rate and flow control lists and compared directly against baudRateText's
// result when storing.
const QString kCustom = QStringLiteral("Custom");

// Entry i matches baudRateTexts()[i + 1], because that list starts with "Custom".
constexpr std::array<int, 15> kStandardBaudRates{110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                                 19200, 38400, 56000, 57600, 115200, 128000, 256000};
// Both tables follow the order of stopBitsTexts and parityTexts, so a list index maps straight to
// the enum value.
constexpr std::array<StopBits, 3> kStopBits{StopBits::One, StopBits::OneAndHalf, StopBits::Two};
constexpr std::array<Parity, 5> kParities{Parity::None, Parity::Odd, Parity::Even, Parity::Mark,
                                          Parity::Space};

// The stored texts are plain ASCII; only ASCII letters fold, as the store's own names do.
bool sameTextNoCase(const QString& a, const QString& b) {
    // Folding changes no lengths, so texts of different lengths can never match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return false;
    }
    return true;
}

// Returns the first match, so a duplicate list entry could never be found.
std::optional<qsizetype> indexInList(const QStringList& list, const QString& text) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (sameTextNoCase(list[i], text))
            return i;
    return std::nullopt;
}

[[noreturn]] void failLoad() {
    throw VoraError(QStringLiteral("Failed to load settings"));
}

[[noreturn]] void failStore() {
    throw VoraError(QStringLiteral("Failed to store settings"));
}

} // namespace

// Built once, on the first call, as "Custom" followed by the standard rates.
const QStringList& baudRateTexts() {
    static const QStringList texts = [] {
        QStringList t{kCustom};
        for (int rate : kStandardBaudRates)
            t << QString::number(rate);
        return t;
    }();
    return texts;
}

const QStringList& stopBitsTexts() {
    static const QStringList texts{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
    return texts;
}

const QStringList& dataBitsTexts() {
    static const QStringList texts{QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                   QStringLiteral("8")};
    return texts;
}

const QStringList& parityTexts() {
    static const QStringList texts{QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                                   QStringLiteral("Mark"), QStringLiteral("Space")};
    return texts;
}

const QStringList& flowControlTexts() {
    static const QStringList texts{QStringLiteral("Hardware"), QStringLiteral("Software"),
                                   QStringLiteral("None"), kCustom};
    return texts;
}

// A rate is only ever written as one of the list's numbers. Any other rate, such as 250000, gives
// "Custom" and is stored separately as an integer.
QString baudRateText(int baudRate) {
    for (int rate : kStandardBaudRates)
        if (rate == baudRate)
            return QString::number(rate);
    return kCustom;
}

QString stopBitsText(StopBits stopBits) {
    // Indexing by the enum's value assumes the list follows the enum order: OneAndHalf is 1, which
    // gives "1.5".
    return stopBitsTexts()[static_cast<int>(stopBits)];
}

QString dataBitsText(int dataBits) {
    return QString::number(dataBits);
}

QString parityText(Parity parity) {
    return parityTexts()[static_cast<int>(parity)];
}

// The DTR mode plays no part. For example, RTS Active, or XON/XOFF one way only, matches none of
// the three patterns and gives "Custom".
QString flowControlText(const FlowSettings& flow) {
    const bool xonBoth = flow.xonXoffIn && flow.xonXoffOut;
    const bool xonNone = !flow.xonXoffIn && !flow.xonXoffOut;
    if (flow.rts == RtsMode::Handshake && flow.ctsOutputFlow && xonNone)
        return flowControlTexts()[0];
    if (flow.rts == RtsMode::Inactive && !flow.ctsOutputFlow && xonBoth)
        return flowControlTexts()[1];
    if (flow.rts == RtsMode::Inactive && !flow.ctsOutputFlow && xonNone)
        return flowControlTexts()[2];
    return kCustom;
}

std::optional<int> baudRateFromText(const QString& text) {
    const auto i = indexInList(baudRateTexts(), text);
    // Index 0 is "Custom", which has no rate of its own here.
    if (!i || *i == 0)
        return std::nullopt;
    // For example, "115200" is at index 13 of the text list, and kStandardBaudRates[12] is 115200.
    return kStandardBaudRates[static_cast<std::size_t>(*i - 1)];
}

std::optional<StopBits> stopBitsFromText(const QString& text) {
    const auto i = indexInList(stopBitsTexts(), text);
    if (!i)
        return std::nullopt;
    return kStopBits[static_cast<std::size_t>(*i)];
}

std::optional<int> dataBitsFromText(const QString& text) {
    const auto i = indexInList(dataBitsTexts(), text);
    if (!i)
        return std::nullopt;
    // The list runs "5" to "8", so index 2 ("7") gives 7.
    return 5 + static_cast<int>(*i);
}

std::optional<Parity> parityFromText(const QString& text) {
    const auto i = indexInList(parityTexts(), text);
    if (!i)
        return std::nullopt;
    return kParities[static_cast<std::size_t>(*i)];
}

void applyFlowControlText(FlowSettings& flow, const QString& text) {
    const auto i = indexInList(flowControlTexts(), text);
    // Index 3 is "Custom". Returning early keeps every flow item as it was, so flow that only
    // "Custom" can describe survives a save and a load.
    if (!i || *i == 3)
        return;
    const bool hardware = *i == 0;
    const bool software = *i == 1;
    flow.rts = hardware ? RtsMode::Handshake : RtsMode::Inactive;
    flow.ctsOutputFlow = hardware;
    flow.xonXoffIn = software;
    flow.xonXoffOut = software;
}

HivePlace hivePlace(const QString& pathText, const QString& componentName) {
    // Example: "HKEY_CURRENT_USER\Software\Tavrel" with "ComPort1" gives the root
    // "HKEY_CURRENT_USER" and the key "Software\Tavrel\ComPort1". A path with no backslash gives
    // just the component name as the key.
    const qsizetype slash = pathText.indexOf(u'\\');
    HivePlace place;
    place.root = slash < 0 ? pathText : pathText.left(slash);
    const QString path = slash < 0 ? QString() : pathText.mid(slash + 1);
    place.key = path.isEmpty() ? componentName : path + u'\\' + componentName;
    return place;
}

PortSettings loadPortSettings(HiveStore* store, const PortSettings& current, const QString& pathText) {
    const HivePlace place = hivePlace(pathText, kPortComponentName);
    // Short-circuit order matters: the key is only created once the store exists and the root is
    // the current-user root.
    if (!store || !sameTextNoCase(place.root, kCurrentUserRoot) || !store->createKey(place.key))
        failLoad();

    // A missing value is nothing; a value of another type makes the whole load fail.
    const auto text = [&](const QString& name) -> QString {
        const auto v = store->value(place.key, name);
        if (!v)
            return {};
        if (!v->isText())
            failLoad();
        return v->textUpToNul();
    };

    // Starting from `current` keeps the DTR mode, and keeps the flow when the stored text matches
    // no pattern.
    PortSettings s = current;
    s.port = text(QStringLiteral("Port"));
    const QString baud = text(QStringLiteral("BaudRate"));
    // A missing BaudRate value reads as empty text. That is not "Custom", so it falls to 9600
    // below.
    if (sameTextNoCase(baud, kCustom)) {
        const auto v = store->value(place.key, QStringLiteral("CustomBaudRate"));
        // The custom rate must be a stored integer from 1 to the qint32 maximum, so the cast below
        // cannot overflow.
        if (!v || v->type != static_cast<int>(HiveStore::Type::Integer) || v->integer <= 0 ||
            v->integer > std::numeric_limits<qint32>::max())
            failLoad();
        s.baudRate = static_cast<int>(v->integer);
    } else {
        s.baudRate = baudRateFromText(baud).value_or(9600);
    }
    s.stopBits = stopBitsFromText(text(QStringLiteral("StopBits"))).value_or(StopBits::One);
    s.dataBits = dataBitsFromText(text(QStringLiteral("DataBits"))).value_or(8);
    s.parity = parityFromText(text(QStringLiteral("Parity"))).value_or(Parity::None);
    applyFlowControlText(s.flow, text(QStringLiteral("FlowControl")));
    return s;
}

void storePortSettings(HiveStore* store, const PortSettings& settings, const QString& pathText) {
    const HivePlace place = hivePlace(pathText, kPortComponentName);
    // Unlike loading, no key is created here.
    if (!store || !sameTextNoCase(place.root, kCurrentUserRoot))
        failStore();
    const QString& key = place.key;
    const QString baud = baudRateText(settings.baudRate);

    HiveStore::Transaction commit(*store);
    // The && chain stops at the first failed write, and then commit() is never called.
    // CustomBaudRate is written only when the rate text is "Custom".
    const bool written =
        commit.isOpen() && store->setText(key, QStringLiteral("Port"), settings.port) &&
        store->setText(key, QStringLiteral("BaudRate"), baud) &&
        (baud != kCustom || store->setInteger(key, QStringLiteral("CustomBaudRate"), settings.baudRate)) &&
        store->setText(key, QStringLiteral("StopBits"), stopBitsText(settings.stopBits)) &&
        store->setText(key, QStringLiteral("DataBits"), dataBitsText(settings.dataBits)) &&
        store->setText(key, QStringLiteral("Parity"), parityText(settings.parity)) &&
        store->setText(key, QStringLiteral("FlowControl"), flowControlText(settings.flow)) && commit.commit();
    if (!written)
        failStore();
}

} // namespace vora
