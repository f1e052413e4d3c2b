/*
 * Checks wifiConfigLine byte for byte over a table of cases run as a parameterised test, each
 * instance named after its case. Every expected line is '#' followed by the three texts, each
 * ended by '|', and then '\r'. The table covers empty fields, '|', '#' and blanks inside fields,
 * Latin-1 text, and characters beyond Latin-1. The test also checks the line's length and that it
 * contains no '\n'.
 */
#include "provisioning/WifiConfigLine.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vora;

namespace {

// The name becomes the parameterised test's suffix and must suit a gtest name, with no spaces.
struct LineCase {
    const char* name;
    QString ssid;
    QString deviceId;
    QString pass;
    QByteArray bytes;
};

// Keeps the generated test names short.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// A function-local static builds the table once, on first use by INSTANTIATE_TEST_SUITE_P.
const std::vector<LineCase>& lineCases() {
    static const std::vector<LineCase> cases{
        {"Normal", "HomeNet", "12:34:56", "secret", QByteArray("#HomeNet|12:34:56|secret|\r")},
        {"EmptyDeviceId", "HomeNet", "", "secret", QByteArray("#HomeNet||secret|\r")},
        {"AllEmpty", "", "", "", QByteArray("#|||\r")},
        {"BarInsidePass", "Net", "01", "a|b", QByteArray("#Net|01|a|b|\r")},
        {"HashAndBlanksKept", " #x ", "id ", " p", QByteArray("# #x |id | p|\r")},
        {"Latin1", QString::fromUtf8("Café"), QString::fromUtf8("ÿ"), QString::fromUtf8("ä"),
         QByteArray("#Caf\xE9|\xFF|\xE4|\r")},
        // Above Latin-1 only the low byte of each UTF-16 unit goes out.
        {"BeyondLatin1", QString::fromUtf8("Ω€"), QString::fromUtf8("ā"), QString::fromUtf8("😀"),
         QByteArray("#\xA9\xAC|\x01|\x3D\x00|\r", 10)},
    };
    return cases;
}

class WifiConfigLineCases : public ::testing::TestWithParam<LineCase> {};

} // namespace

// Fields are not escaped: the '|' inside "a|b" goes out as it is.
TEST_P(WifiConfigLineCases, BytesAreExact) {
    const LineCase& c = GetParam();
    const QByteArray line = wifiConfigLine(c.ssid, c.deviceId, c.pass);
    EXPECT_EQ(line.toHex(' '), c.bytes.toHex(' '));
    // Five fixed bytes ('#', three '|' and '\r') plus one byte per UTF-16 unit; for the first case
    // 7 + 8 + 6 + 5 = 26; the emoji counts as two units, which gives the 10-byte line of
    // BeyondLatin1.
    EXPECT_EQ(line.size(), 5 + c.ssid.size() + c.deviceId.size() + c.pass.size());
    EXPECT_FALSE(line.contains('\n'));
}

// The third argument names each instance after LineCase::name, for example
// Lines/WifiConfigLineCases.BytesAreExact/Normal.
INSTANTIATE_TEST_SUITE_P(Lines, WifiConfigLineCases, ::testing::ValuesIn(lineCases()),
                         [](const auto& info) { return std::string(info.param.name); });
