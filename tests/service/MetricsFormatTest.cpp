/*
 * Tests MetricsFormat's text and JSON output for a ServiceSnapshot. sample() fills every field,
 * with awkward label text and a NaN value. The tests check label escaping and number rendering,
 * that each expected metric line appears exactly once, and that a default snapshot leaves out
 * values it does not have yet. When promtool is installed it validates both the sample and a
 * default snapshot.
 */
#include "service/MetricsFormat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vora;

namespace {

ServiceSnapshot sample() {
    ServiceSnapshot s;
    s.link = ServiceSnapshot::Link::Connected;
    s.framesReceived = 1234;
    s.lastFrameAgeSeconds = 0.25;
    // Channel 2 packs a quote, a backslash and a newline into one label, and channel 5 holds NaN,
    // to exercise escaping and special values.
    s.channels = {
        {1, QStringLiteral("Battery"), QStringLiteral("V"), 12.5},
        {2, QStringLiteral("Say \"hi\" \\ back\nnow"), QStringLiteral("\u00b0C"), -3.75},
        {5, QStringLiteral("Panel"), QStringLiteral("W"), std::numeric_limits<double>::quiet_NaN()}};
    s.relays = {true, false, false, true};
    s.relaySources = {"schedule", "alarm", "override", "schedule"};
    s.power = {{1, QStringLiteral("Panels"), 240.5}};
    s.counters = {
        {true, 1, {}, 1500}, {false, 3, QStringLiteral("in"), 4.5}, {false, 3, QStringLiteral("out"), 2.25}};
    s.alarms = {{3, QStringLiteral("low")}};
    s.historyQueue = 3;
    s.historyWriteErrors = 1;
    s.mqttEnabled = true;
    s.mqttConnected = false;
    s.viewers = 2;
    s.uptimeSeconds = 3600.5;
    s.version = QStringLiteral("1.0");
    return s;
}

} // namespace

TEST(MetricsFormat, EscapesLabelValuesAndWritesNumbers) {
    const std::pair<QString, QByteArray> labels[] = {
        {"plain", "plain"},
        {"a\"b", "a\\\"b"},
        {"back\\slash", "back\\\\slash"},
        {"two\nlines", "two\\nlines"},
        {"\u00b0C", "\xc2\xb0"
                    "C"},
    };
    // Only quote, backslash and newline are escaped; non-ASCII text passes through as UTF-8 bytes.
    for (const auto& [in, out] : labels)
        EXPECT_EQ(escapeLabelValue(in), out);
    const std::pair<double, QByteArray> numbers[] = {
        {0, "0"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {-3.75, "-3.75"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
    };
    for (const auto& [in, out] : numbers)
        EXPECT_EQ(metricNumber(in), out);
    // A value stored in single precision keeps its digits in double.
    EXPECT_EQ(metricNumber(static_cast<double>(12.3f)), "12.300000190734863");
}

TEST(MetricsFormat, ExposesEveryStateOnce) {
    const QByteArray text = metricsText(sample());
    const QByteArray expected[] = {
        "vora_channel_value{channel=\"1\",name=\"Battery\",unit=\"V\"} 12.5\n",
        "vora_channel_value{channel=\"2\",name=\"Say \\\"hi\\\" \\\\ back\\nnow\",unit=\"\xc2\xb0"
        "C\"} -3.75\n",
        "vora_channel_value{channel=\"5\",name=\"Panel\",unit=\"W\"} NaN\n",
        "vora_link_up 1\n",
        "vora_link_state{state=\"connected\"} 1\n",
        "vora_link_state{state=\"waiting\"} 0\n",
        "vora_frames_received_total 1234\n",
        "vora_last_frame_age_seconds 0.25\n",
        "vora_relay_on{relay=\"1\"} 1\n",
        "vora_relay_on{relay=\"2\"} 0\n",
        "vora_relay_on{relay=\"4\"} 1\n",
        "vora_history_queue_length 3\n",
        "vora_history_write_errors_total 1\n",
        "vora_mqtt_enabled 1\n",
        "vora_mqtt_connected 0\n",
        "vora_viewers 2\n",
        "vora_build_info{version=\"1.0\"} 1\n",
        "vora_relay_source{relay=\"2\",source=\"alarm\"} 1\n",
        "vora_relay_source{relay=\"2\",source=\"schedule\"} 0\n",
        "vora_power_watts{power=\"1\",name=\"Panels\"} 240.5\n",
        "vora_energy_joules_total{power=\"1\"} 5400000\n",
        "vora_charge_coulombs_total{channel=\"3\",direction=\"out\"} 8100\n",
        "vora_alarms_active 1\n",
        "vora_alarm_active{channel=\"3\",kind=\"low\"} 1\n",
    };
    // count() == 1 catches both a missing line and a line written twice.
    for (const QByteArray& line : expected)
        EXPECT_EQ(text.count(line), 1) << line.toStdString();
    // The link state has one TYPE header shared by all its state labels.
    EXPECT_EQ(text.count("# TYPE vora_link_state gauge\n"), 1);
    EXPECT_TRUE(text.endsWith('\n'));

    // Before the first frame there is no age to report.
    ServiceSnapshot fresh;
    // A default snapshot has no frame yet, so the age line is left out rather than given a made-up
    // value.
    EXPECT_FALSE(metricsText(fresh).contains("vora_last_frame_age_seconds"));
    EXPECT_TRUE(metricsText(fresh).contains("vora_link_state{state=\"disconnected\"} 1\n"));
}

TEST(MetricsFormat, PassesPromtool) {
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        GTEST_SKIP() << "promtool is not installed";
    // Checks a filled snapshot and an empty one, since an empty one leaves some series out.
    for (const ServiceSnapshot& s : {sample(), ServiceSnapshot{}}) {
        QProcess p;
        p.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        ASSERT_TRUE(p.waitForStarted());
        p.write(metricsText(s));
        // Closing stdin gives promtool end of input; without it, waitForFinished would run until
        // the timeout.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString()
                                   << p.readAllStandardError().toStdString();
    }
}

TEST(MetricsFormat, StatusIsJson) {
    const QJsonObject o = QJsonDocument::fromJson(statusJson(sample())).object();
    EXPECT_EQ(o.value("link").toString(), "connected");
    EXPECT_EQ(o.value("lastFrameAgeSeconds").toDouble(), 0.25);
    EXPECT_EQ(o.value("framesReceived").toInteger(), 1234);
    EXPECT_EQ(o.value("version").toString(), "1.0");
    EXPECT_EQ(o.value("uptimeSeconds").toDouble(), 3600.5);
    // MQTT reads "disconnected" when it is enabled but not connected, and "off" when it is
    // disabled, as in the fresh snapshot.
    EXPECT_EQ(o.value("mqtt").toString(), "disconnected");
    const QJsonObject fresh = QJsonDocument::fromJson(statusJson(ServiceSnapshot{})).object();
    // The missing frame age becomes a JSON null rather than being left out.
    EXPECT_TRUE(fresh.value("lastFrameAgeSeconds").isNull());
    EXPECT_EQ(fresh.value("link").toString(), "disconnected");
    EXPECT_EQ(fresh.value("mqtt").toString(), "off");
}
