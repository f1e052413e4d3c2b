/*
 * Checks the steps between an incoming relay command and the relay. The payload must be exactly ON
 * or OFF, and the topic must have the form "<base>/relay/<n>/set" to yield a relay number. Each
 * relay has its own rate limit. The gate combines these steps and counts each kind of verdict.
 * Tables of cases drive the parameterized tests. The gate test feeds one command stream in time
 * order, so each verdict depends on the commands taken before it.
 */
#include "outputs/RelayCommandGate.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

using namespace vora;

namespace {

// An empty `on` means the payload must be refused, not read as a state.
struct PayloadCase {
    QByteArray payload;
    std::optional<bool> on;
};

// Percent-encoding keeps payloads with blanks, newlines or an embedded NUL readable in test names
// and failure messages.
void PrintTo(const PayloadCase& c, std::ostream* os) {
    *os << '"' << c.payload.toPercentEncoding().toStdString() << '"';
}

class SwitchPayload : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(SwitchPayload, OnlyOnAndOffExactly) {
    EXPECT_EQ(parseSwitchPayload(GetParam().payload), GetParam().on);
}

// Only the exact bytes "ON" and "OFF" count. Other case, surrounding blanks, a trailing NUL (the
// three-byte array), digits, empty text and JSON all give nothing.
INSTANTIATE_TEST_SUITE_P(Table, SwitchPayload,
                         ::testing::Values(PayloadCase{"ON", true}, PayloadCase{"OFF", false},
                                           PayloadCase{"on", {}}, PayloadCase{"Off", {}},
                                           PayloadCase{" ON", {}}, PayloadCase{"ON\n", {}},
                                           PayloadCase{QByteArray("ON\0", 3), {}}, PayloadCase{"", {}},
                                           PayloadCase{"1", {}}, PayloadCase{"TOGGLE", {}},
                                           PayloadCase{"{\"state\":\"ON\"}", {}}));

struct TopicCase {
    const char* topic;
    std::optional<int> relay;
};

void PrintTo(const TopicCase& c, std::ostream* os) {
    *os << c.topic;
}

class CommandTopic : public ::testing::TestWithParam<TopicCase> {};

TEST_P(CommandTopic, NamesARelayOrNothing) {
    EXPECT_EQ(relayOfCommandTopic(QStringLiteral("vora/dev-1"), QString::fromUtf8(GetParam().topic)),
              GetParam().relay);
}

// A relay number counts only if it is one plain digit from 1 to 4, the base matches and the last
// segment is exactly "set". A leading zero, a plus sign, an empty segment, another base or an
// extra segment name no relay.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandTopic,
    ::testing::Values(TopicCase{"vora/dev-1/relay/1/set", 1}, TopicCase{"vora/dev-1/relay/4/set", 4},
                      TopicCase{"vora/dev-1/relay/0/set", {}}, TopicCase{"vora/dev-1/relay/5/set", {}},
                      TopicCase{"vora/dev-1/relay/01/set", {}}, TopicCase{"vora/dev-1/relay/+1/set", {}},
                      TopicCase{"vora/dev-1/relay//set", {}}, TopicCase{"vora/dev-1/relay/2/state", {}},
                      TopicCase{"vora/dev-2/relay/2/set", {}}, TopicCase{"vora/dev-1/relay/2/set/x", {}}));

TEST(CommandTopic, IsMadeFromTheBase) {
    EXPECT_EQ(relayCommandTopic(QStringLiteral("vora/dev-1"), 3), "vora/dev-1/relay/3/set");
}

// Commands at these milliseconds for relay 1, and which of them pass.
TEST(RelayRateLimit, AtMostTwoASecondPerRelay) {
    RelayRateLimit limit;
    // A pass at t still counts at t+999 and is gone at t+1000. So at 999 the passes at 0 and 100
    // still fill the allowance, and at 1000 the pass at 0 has left. At 1050 the passes at 100 and
    // 1000 block, and at 1100 the pass at 100 has left.
    const std::vector<std::pair<qint64, bool>> table = {
        {0, true},     {100, true},   {200, false}, // a third within the second
        {999, false},  {1000, true},                // the command at 0 left the window
        {1050, false}, {1100, true},  {5000, true},
        {5000, true},  {5001, false}, {4000, true}, // a clock set back forgets the later commands
    };
    for (const auto& [ms, pass] : table)
        EXPECT_EQ(limit.allow(1, ms), pass) << "at " << ms;
    // Every relay has its own allowance.
    EXPECT_TRUE(limit.allow(2, 5001));
    // Relay 2 still gets two passes at 5001 although relay 1 is full at that moment. Relay numbers
    // 0 and 5 never pass.
    EXPECT_TRUE(limit.allow(2, 5001));
    EXPECT_FALSE(limit.allow(2, 5001));
    EXPECT_FALSE(limit.allow(0, 0));
    EXPECT_FALSE(limit.allow(5, 0));
}

TEST(RelayCommandGate, CountsWhatItRefuses) {
    RelayCommandGate gate(QStringLiteral("vora/dev-1"));
    using V = RelayCommandGate::Verdict;
    const QString relay2 = QStringLiteral("vora/dev-1/relay/2/set");

    // Times are in milliseconds; the outcome carries the relay number and the parsed state along
    // with the verdict.
    auto o = gate.take(relay2, "ON", 0);
    EXPECT_EQ(o.verdict, V::Accepted);
    EXPECT_EQ(o.relay, 2);
    EXPECT_TRUE(o.on);
    o = gate.take(relay2, "OFF", 10);
    EXPECT_EQ(o.verdict, V::Accepted);
    EXPECT_FALSE(o.on);
    EXPECT_EQ(gate.take(relay2, "OFF", 20).verdict, V::TooFast);
    // A bad payload does not use up the allowance.
    EXPECT_EQ(gate.take(relay2, "off", 1010).verdict, V::BadPayload);
    EXPECT_EQ(gate.take(relay2, "ON", 1010).verdict, V::Accepted);
    EXPECT_EQ(gate.take(QStringLiteral("vora/dev-1/relay/9/set"), "ON", 2000).verdict, V::UnknownTopic);

    // Each verdict is counted once: three accepted, and one each for too fast, bad payload and
    // unknown topic.
    EXPECT_EQ(gate.accepted(), 3);
    EXPECT_EQ(gate.refusedTooFast(), 1);
    EXPECT_EQ(gate.refusedPayloads(), 1);
    EXPECT_EQ(gate.refusedTopics(), 1);
    EXPECT_EQ(relayVerdictText(V::BadPayload), "refused: payload is not ON or OFF");
}

} // namespace
