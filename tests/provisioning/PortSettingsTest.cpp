/*
 * Tests the serial port settings model: the fixed texts offered for each field, the mapping of
 * baud rates and flow control to and from texts, the split of a settings path into root and key,
 * and storing and loading through the key-value store. Each store case builds its own test
 * environment, so values from one case cannot reach another. Loading starts from a given settings
 * value and replaces only what the store supplies, so the tests start from values that differ from
 * the expected ones. Failures arrive as a thrown error whose message the local helper captures.
 */
#include "provisioning/PortSettings.h"
#include "platform/HiveStore.h"
#include "platform/VoraError.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vora;

namespace {

// This is the key that the default settings path and component name resolve to, as the place test
// confirms. Tests read and write values under it directly.
const QString kKey = QStringLiteral("Software\\Tavrel\\ComPort1");

// Returns the message of a thrown VoraError, or an empty string when the body finishes. Other
// exception types pass through.
QString errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const VoraError& e) {
        return e.message();
    }
    return {};
}

// The arguments follow field order: RTS, CTS, XON in, XON out, then DTR, which defaults to
// inactive.
FlowSettings flow(RtsMode rts, bool cts, bool xonIn, bool xonOut, DtrMode dtr = DtrMode::Inactive) {
    return FlowSettings{rts, cts, xonIn, xonOut, dtr};
}

// Starts from the default settings and overwrites every field, so the result depends only on the
// arguments.
PortSettings settings(QString port, int baud, int dataBits, StopBits stop, Parity parity, FlowSettings f) {
    PortSettings s;
    s.port = std::move(port);
    s.baudRate = baud;
    s.dataBits = dataBits;
    s.stopBits = stop;
    s.parity = parity;
    s.flow = f;
    return s;
}

} // namespace

TEST(PortSettingsTexts, ListsAndDesignValuesAreExact) {
    // The first entry "Custom" stands for any rate not on the list; the listed rates follow in
    // ascending order.
    EXPECT_EQ(baudRateTexts(),
              QStringList({"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                           "38400", "56000", "57600", "115200", "128000", "256000"}));
    EXPECT_EQ(stopBitsTexts(), QStringList({"1", "1.5", "2"}));
    EXPECT_EQ(dataBitsTexts(), QStringList({"5", "6", "7", "8"}));
    EXPECT_EQ(parityTexts(), QStringList({"None", "Odd", "Even", "Mark", "Space"}));
    EXPECT_EQ(flowControlTexts(), QStringList({"Hardware", "Software", "None", "Custom"}));

    // A default-constructed value is the design default: COM10 at 115200, 8 data bits, 1 stop bit,
    // no parity and all flow lines off, which reads as "None".
    const PortSettings design;
    EXPECT_EQ(design, settings("COM10", 115200, 8, StopBits::One, Parity::None,
                               flow(RtsMode::Inactive, false, false, false, DtrMode::Inactive)));
    EXPECT_EQ(flowControlText(design.flow), "None");
}

TEST(PortSettingsTexts, BaudRateOffTheListIsCustom) {
    // Only rates on the list give their own text. 12345, 250000 and 0 all give "Custom".
    for (const auto& [rate, text] : std::vector<std::pair<int, QString>>{{110, "110"},
                                                                         {9600, "9600"},
                                                                         {115200, "115200"},
                                                                         {256000, "256000"},
                                                                         {12345, "Custom"},
                                                                         {250000, "Custom"},
                                                                         {0, "Custom"}}) {
        EXPECT_EQ(baudRateText(rate), text) << rate;
    }
    EXPECT_EQ(baudRateFromText("57600"), 57600);
    EXPECT_EQ(baudRateFromText("Custom"), std::nullopt);
    // Parsing is exact, so "Custom" and a text with a trailing blank give no rate.
    EXPECT_EQ(baudRateFromText("115200 "), std::nullopt);
}

TEST(FlowControlText, DerivedFromRtsCtsAndXonXoff) {
    struct Case {
        FlowSettings flow;
        const char* text;
    };
    // Hardware needs RTS handshake and CTS with both XON flags off. Software needs both XON flags
    // with RTS inactive and CTS off. None needs all four off. Any other mix is Custom, including
    // hardware and software together.
    const std::vector<Case> cases{
        {flow(RtsMode::Handshake, true, false, false), "Hardware"},
        {flow(RtsMode::Inactive, false, true, true), "Software"},
        {flow(RtsMode::Inactive, false, false, false), "None"},
        // DTR plays no part.
        {flow(RtsMode::Inactive, false, false, false, DtrMode::Handshake), "None"},
        {flow(RtsMode::Handshake, true, false, false, DtrMode::Active), "Hardware"},
        {flow(RtsMode::Handshake, false, false, false), "Custom"},
        {flow(RtsMode::Inactive, true, false, false), "Custom"},
        {flow(RtsMode::Active, false, false, false), "Custom"},
        {flow(RtsMode::Inactive, false, true, false), "Custom"},
        {flow(RtsMode::Inactive, false, false, true), "Custom"},
        {flow(RtsMode::Handshake, true, true, true), "Custom"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flowControlText(c.flow), c.text) << c.text;
}

TEST(FlowControlText, LoadingSetsFourItemsKeepsDtrAndCustomChangesNothing) {
    const FlowSettings start = flow(RtsMode::Active, true, true, false, DtrMode::Active);
    struct Case {
        const char* text;
        FlowSettings result;
    };
    // Texts match without regard to case. A known text sets RTS, CTS and both XON flags and keeps
    // DTR. "Custom", an empty text and a text with a trailing blank leave all five fields as they
    // were.
    const std::vector<Case> cases{
        {"Hardware", flow(RtsMode::Handshake, true, false, false, DtrMode::Active)},
        {"software", flow(RtsMode::Inactive, false, true, true, DtrMode::Active)},
        {"NONE", flow(RtsMode::Inactive, false, false, false, DtrMode::Active)},
        {"Custom", start},
        {"", start},
        {"None ", start},
    };
    for (const auto& c : cases) {
        FlowSettings f = start;
        applyFlowControlText(f, c.text);
        EXPECT_EQ(f, c.result) << c.text;
    }
}

TEST(HivePlace, RootBeforeFirstBackslashRestAsPathPlusComponent) {
    // The root is the text before the first backslash. The key is the rest of the path plus a
    // backslash and the component name, or just the component name when the path has no backslash.
    const HivePlace place = hivePlace(kPortSettingsPathText, kPortComponentName);
    EXPECT_EQ(place.root, "HKEY_CURRENT_USER");
    EXPECT_EQ(place.key, kKey);
    EXPECT_EQ(hivePlace("HKEY_CURRENT_USER", "ComPort1").key, "ComPort1");
    EXPECT_EQ(hivePlace("HKEY_LOCAL_MACHINE\\A\\B", "C").root, "HKEY_LOCAL_MACHINE");
}

TEST(PortSettingsStore, RoundTripOfEveryField) {
    // The cases cover every data bit count, stop bit setting and parity, a rate off the list, an
    // empty port and three named flow modes.
    const std::vector<PortSettings> cases{
        settings("COM10", 115200, 8, StopBits::One, Parity::None,
                 flow(RtsMode::Inactive, false, false, false)),
        settings("/dev/pts/7", 110, 5, StopBits::OneAndHalf, Parity::Odd,
                 flow(RtsMode::Handshake, true, false, false)),
        settings("ttyUSB0", 300, 6, StopBits::Two, Parity::Even, flow(RtsMode::Inactive, false, true, true)),
        settings("COM1", 12345, 7, StopBits::One, Parity::Mark, flow(RtsMode::Inactive, false, false, false)),
        settings("", 256000, 8, StopBits::Two, Parity::Space, flow(RtsMode::Handshake, true, false, false)),
        settings("ttyS1", 57600, 8, StopBits::One, Parity::None,
                 flow(RtsMode::Inactive, false, false, false)),
    };
    for (const PortSettings& s : cases) {
        test::TestEnv env;
        storePortSettings(&env.store(), s);
        // Loaded over values that differ everywhere, so every field must come from the store.
        const PortSettings other =
            settings("X", 1200, 6, StopBits::Two, Parity::Odd, flow(RtsMode::Active, true, true, false));
        // The load starts from values that differ in every field, so a field that was not stored
        // or not read would show up as a mismatch.
        EXPECT_EQ(loadPortSettings(&env.store(), other), s) << s.port.toStdString() << " " << s.baudRate;
    }
}

// Values are stored in a fixed order. CustomBaudRate appears only when the rate is off the list;
// it is then stored as an integer with an empty text, and BaudRate reads "Custom".
TEST(PortSettingsStore, WrittenInOrderWithCustomBaudRateAsInteger) {
    struct Case {
        PortSettings settings;
        QStringList names;
        QStringList texts;
    };
    const std::vector<Case> cases{
        {settings("COM3", 31250, 7, StopBits::Two, Parity::Even, flow(RtsMode::Inactive, false, true, true)),
         {"Port", "BaudRate", "CustomBaudRate", "StopBits", "DataBits", "Parity", "FlowControl"},
         {"COM3", "Custom", "", "2", "7", "Even", "Software"}},
        {PortSettings{},
         {"Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl"},
         {"COM10", "115200", "1", "8", "None", "None"}},
        {settings("COM4", 9600, 8, StopBits::OneAndHalf, Parity::Space,
                  flow(RtsMode::Active, false, false, false)),
         {"Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl"},
         {"COM4", "9600", "1.5", "8", "Space", "Custom"}},
    };
    for (const Case& c : cases) {
        test::TestEnv env;
        storePortSettings(&env.store(), c.settings);
        QStringList names;
        QStringList texts;
        for (const auto& v : env.store().values(kKey)) {
            names << v.name;
            texts << v.text;
            // Every value except CustomBaudRate is stored as text.
            if (v.name == "CustomBaudRate") {
                EXPECT_EQ(v.type, static_cast<int>(HiveStore::Type::Integer));
                EXPECT_EQ(v.integer, c.settings.baudRate);
            } else {
                EXPECT_EQ(v.type, static_cast<int>(HiveStore::Type::Text));
            }
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(PortSettingsStore, LoadIgnoresCaseAndTakesDefaultsForUnknownTexts) {
    // The start differs from the fallback in data bits, stop bits and parity, so falling back to a
    // default is visible in each case.
    const PortSettings start =
        settings("COM10", 115200, 7, StopBits::Two, Parity::Odd, flow(RtsMode::Active, true, false, true));
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> stored;
        std::function<void(PortSettings&)> expect; // applied to the fallback result
    };
    // What a load gives when none of the values is there.
    PortSettings fallback = start;
    // The port becomes empty and the rate 9600, while flow keeps the start value because an absent
    // FlowControl changes nothing.
    fallback.port.clear();
    fallback.baudRate = 9600;
    fallback.dataBits = 8;
    fallback.stopBits = StopBits::One;
    fallback.parity = Parity::None;
    // Each case stores one value besides CustomBaudRate. Names and known texts match without
    // regard to case, and unknown texts fall back as if absent; a trailing blank makes the baud
    // rate unknown. "Custom" takes the stored integer 31250, and the port text is kept exactly,
    // blanks included.
    const std::vector<Case> cases{
        {"TrailingBlankBaud", {{"BaudRate", "115200 "}}, [](PortSettings&) {}},
        {"BaudListed", {{"baudrate", "57600"}}, [](PortSettings& s) { s.baudRate = 57600; }},
        {"CustomAnyCase", {{"BaudRate", "cUSTOM"}}, [](PortSettings& s) { s.baudRate = 31250; }},
        {"ParityLower", {{"Parity", "none"}}, [](PortSettings&) {}},
        {"ParityUpper", {{"Parity", "EVEN"}}, [](PortSettings& s) { s.parity = Parity::Even; }},
        {"ParityUnknown", {{"Parity", "Evn"}}, [](PortSettings&) {}},
        {"StopBits", {{"StopBits", "1.5"}}, [](PortSettings& s) { s.stopBits = StopBits::OneAndHalf; }},
        {"StopBitsUnknown", {{"StopBits", "3"}}, [](PortSettings&) {}},
        {"DataBits", {{"DataBits", "5"}}, [](PortSettings& s) { s.dataBits = 5; }},
        {"DataBitsUnknown", {{"DataBits", "9"}}, [](PortSettings&) {}},
        {"FlowLower",
         {{"FlowControl", "hardware"}},
         [](PortSettings& s) { s.flow = flow(RtsMode::Handshake, true, false, false); }},
        {"FlowCustom", {{"FlowControl", "Custom"}}, [](PortSettings&) {}},
        {"PortKeptAsTyped", {{"port", " /dev/ttyS0 "}}, [](PortSettings& s) { s.port = " /dev/ttyS0 "; }},
    };
    for (const Case& c : cases) {
        test::TestEnv env;
        // CustomBaudRate is present in every case but counts only when BaudRate reads "Custom".
        env.store().setInteger(kKey, "CustomBaudRate", 31250);
        for (const auto& [name, text] : c.stored)
            env.store().setText(kKey, name, text);
        PortSettings expected = fallback;
        c.expect(expected);
        EXPECT_EQ(loadPortSettings(&env.store(), start), expected) << c.name;
    }
}

TEST(PortSettingsStore, FirstStartCreatesEmptyKeyAndGivesEmptyPortAt9600) {
    test::TestEnv env;
    ASSERT_FALSE(env.store().keyExists(kKey));
    const PortSettings loaded = loadPortSettings(&env.store(), PortSettings{});
    // The load creates the missing key even though it has no values to read.
    EXPECT_TRUE(env.store().keyExists(kKey));
    EXPECT_TRUE(env.store().values(kKey).empty());
    // Flow stays as given because no FlowControl value exists.
    EXPECT_EQ(loaded, settings("", 9600, 8, StopBits::One, Parity::None, PortSettings{}.flow));
}

TEST(PortSettingsStore, UnusableStoreOrValuesFail) {
    const PortSettings start;
    struct Case {
        const char* name;
        std::function<void(HiveStore&)> prepare;
    };
    // Each of these makes the load fail with the same message: a value of the wrong type, or a
    // custom rate that is missing, stored as text, or not positive.
    const std::vector<Case> cases{
        {"PortNotText", [](HiveStore& s) { s.setInteger(kKey, "Port", 10); }},
        {"ParityNotText", [](HiveStore& s) { s.setInteger(kKey, "Parity", 0); }},
        {"CustomWithoutInteger", [](HiveStore& s) { s.setText(kKey, "BaudRate", "Custom"); }},
        {"CustomIntegerAsText",
         [](HiveStore& s) {
             s.setText(kKey, "BaudRate", "Custom");
             s.setText(kKey, "CustomBaudRate", "9600");
         }},
        {"CustomNotPositive",
         [](HiveStore& s) {
             s.setText(kKey, "BaudRate", "Custom");
             s.setInteger(kKey, "CustomBaudRate", 0);
         }},
    };
    for (const Case& c : cases) {
        test::TestEnv env;
        c.prepare(env.store());
        EXPECT_EQ(errorOf([&] { loadPortSettings(&env.store(), start); }), "Failed to load settings")
            << c.name;
    }
    test::TestEnv env;
    // A null store fails, and so does a path under the local machine root, for loading and storing
    // alike.
    EXPECT_EQ(errorOf([&] { loadPortSettings(nullptr, start); }), "Failed to load settings");
    EXPECT_EQ(errorOf([&] { loadPortSettings(&env.store(), start, "HKEY_LOCAL_MACHINE\\Software\\Tavrel"); }),
              "Failed to load settings");
    EXPECT_EQ(errorOf([&] { storePortSettings(nullptr, start); }), "Failed to store settings");
    EXPECT_EQ(
        errorOf([&] { storePortSettings(&env.store(), start, "HKEY_LOCAL_MACHINE\\Software\\Tavrel"); }),
        "Failed to store settings");
    // The failed stores wrote nothing under the default key.
    EXPECT_TRUE(env.store().values(kKey).empty());
}
