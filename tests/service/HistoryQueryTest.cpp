/*
 * Checks the channel history queries in three steps. A query string becomes either a HistoryQuery
 * with a range, a step and a stored resolution, or a text naming what is wrong. Stored points are
 * gathered into the query's steps, each mean weighted by its point count. The query, a name, a
 * unit and the points are written as JSON. Times here are seconds since the epoch, not
 * milliseconds.
 */
#include "service/HistoryQuery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vora;

namespace {

// Wraps the parser so each case passes only its query text; the result holds either the query or
// the error text.
std::variant<HistoryQuery, QString> parse(const QString& query) {
    return parseHistoryQuery(QUrlQuery(query), 9);
}

// 2024-05-01T00:00:00Z
constexpr qint64 kMay1 = 1714521600;

} // namespace

TEST(HistoryQuery, RefusesBadParametersWithTheReason) {
    // A step of 8 over one day gives 86400 / 8 = 10800 points, past the 10,000 cap. The message
    // names the smallest step that fits: 86400 / 10000 = 8.64, rounded up to 9. A misspelt name is
    // unknown, and a repeated name is refused even when each value is valid.
    const std::pair<QString, QString> cases[] = {
        {"from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z", "parameter 'channel' is missing"},
        {"channel=1&to=2024-05-02T00:00:00Z", "parameter 'from' is missing"},
        {"channel=1&from=2024-05-01T00:00:00Z", "parameter 'to' is missing"},
        {"channel=0&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z",
         "channel '0' is not a channel number"},
        {"channel=10&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z", "channel '10' is not"},
        {"channel=x&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z", "channel 'x' is not"},
        {"channel=1.5&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z", "channel '1.5' is not"},
        {"channel=1&from=yesterday&to=2024-05-02T00:00:00Z", "from 'yesterday' is not an ISO 8601 time"},
        {"channel=1&from=2024-05-01T00:00:00Z&to=2024-13-02", "to '2024-13-02' is not an ISO 8601 time"},
        {"channel=1&from=2024-05-02T00:00:00Z&to=2024-05-01T00:00:00Z", "'to' must be later than 'from'"},
        {"channel=1&from=2024-05-01T00:00:00Z&to=2024-05-01T00:00:00Z", "'to' must be later than 'from'"},
        {"channel=1&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z&step=0",
         "step '0' is not a whole number"},
        {"channel=1&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z&step=-60", "step '-60' is not"},
        {"channel=1&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z&step=1m", "step '1m' is not"},
        {"channel=1&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z&step=8",
         "step 8 gives 10800 points, more than 10000; use a step of at least 9 s"},
        {"channel=1&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z&chanel=2",
         "unknown parameter 'chanel'"},
        {"channel=1&channel=2&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z",
         "parameter 'channel' is given more than once"},
    };
    for (const auto& [query, reason] : cases) {
        const auto r = parse(query);
        ASSERT_TRUE(std::holds_alternative<QString>(r)) << query.toStdString();
        EXPECT_TRUE(std::get<QString>(r).startsWith(reason))
            << query.toStdString() << " -> " << std::get<QString>(r).toStdString();
    }
}

TEST(HistoryQuery, ReadsTimesStepsAndPicksTheStoredResolution) {
    struct Case {
        QString query;
        qint64 from, to, step;
        HistoryQuery::Source source;
    };
    // The resolution follows the step: 1 and 5 s read samples, 60 s reads minutes and 7200 s reads
    // hours. '02:00:00 02:00' is '+02:00' with its plus decoded as a space, so it means 00:00Z,
    // and 02:00+01:00 is kMay1 + 3600. Without a step, a day gets 9 s and a minute gets 1 s, the
    // finest step within the cap.
    const Case cases[] = {
        {"channel=3&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z&step=60", kMay1, kMay1 + 86400, 60,
         HistoryQuery::Source::Minutes},
        // Without an offset the time is UTC; an offset is honoured, also when a '+' became a space.
        {"channel=1&from=2024-05-01T00:00:00&to=2024-05-01T02:00:00%2B01:00&step=1", kMay1, kMay1 + 3600, 1,
         HistoryQuery::Source::Samples},
        {"channel=1&from=2024-05-01T02:00:00 02:00&to=2024-05-01T00:00:10Z&step=5", kMay1, kMay1 + 10, 5,
         HistoryQuery::Source::Samples},
        {"channel=9&from=2024-05-01T00:00:00Z&to=2024-06-01T00:00:00Z&step=7200", kMay1, kMay1 + 31 * 86400,
         7200, HistoryQuery::Source::Hours},
        // No step: the smallest that keeps within 10,000 points (a day: 9 s).
        {"channel=1&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z", kMay1, kMay1 + 86400, 9,
         HistoryQuery::Source::Samples},
        {"channel=1&from=2024-05-01T00:00:00Z&to=2024-05-01T00:01:00Z", kMay1, kMay1 + 60, 1,
         HistoryQuery::Source::Samples},
        // Exactly 10,000 points is allowed.
        {"channel=1&from=2024-05-01T00:00:00Z&to=2024-05-01T02:46:40Z&step=1", kMay1, kMay1 + 10000, 1,
         HistoryQuery::Source::Samples},
    };
    for (const Case& c : cases) {
        const auto r = parse(c.query);
        ASSERT_TRUE(std::holds_alternative<HistoryQuery>(r))
            << c.query.toStdString() << " -> " << std::get<QString>(r).toStdString();
        const HistoryQuery& q = std::get<HistoryQuery>(r);
        EXPECT_EQ(q.from, c.from) << c.query.toStdString();
        EXPECT_EQ(q.to, c.to) << c.query.toStdString();
        EXPECT_EQ(q.step, c.step) << c.query.toStdString();
        EXPECT_EQ(q.source(), c.source) << c.query.toStdString();
        // Whatever step was given or picked, the point count stays within the cap.
        EXPECT_LE(q.pointCount(), kMaxHistoryPoints);
    }
}

TEST(HistoryQuery, GathersPointsIntoStepsWeightedByCount) {
    // Channel 1, from 1000 to 1300, step 100, so steps start at 1000, 1100 and 1200.
    HistoryQuery q{1, 1000, 1300, 100};
    // Stored points read as second, count, min, max, mean. A step's count is the sum of its
    // points' counts, and its min and max are the extremes of theirs, so step 1000 gets 1 + 3 = 4
    // points, min 1 and max 9. 1250 lies in step 1200 because 1000 + 2 × 100 ≤ 1250 < 1300.
    const std::vector<HistoryPoint> stored{
        {990, 1, 50, 50, 50},                      // before the range
        {1000, 1, 2, 2, 2},    {1010, 3, 1, 9, 6}, // step 1000: mean (2 + 18) / 4 = 5
        {1250, 2, -1, 3, 1},                       // step 1200 (1100 is empty: left out)
        {1300, 1, 70, 70, 70},                     // `to` is excluded
    };
    const auto out = stepPoints(q, stored);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].second, 1000);
    EXPECT_EQ(out[0].count, 4);
    EXPECT_DOUBLE_EQ(out[0].mean, 5);
    EXPECT_EQ(out[0].min, 1);
    EXPECT_EQ(out[0].max, 9);
    EXPECT_EQ(out[1].second, 1200);
    EXPECT_EQ(out[1].count, 2);
    EXPECT_DOUBLE_EQ(out[1].mean, 1);
    // No stored points give no steps.
    EXPECT_TRUE(stepPoints(q, {}).empty());
}

TEST(HistoryQuery, AnswersJson) {
    // Two minutes at a 60 s step, which reads the minutes resolution, as the parse test above also
    // shows.
    HistoryQuery q{2, kMay1, kMay1 + 120, 60};
    // The name and unit hold a quote and a non-ASCII sign that must survive escaping; the first
    // point is a single sample, the second a full minute of 60.
    const QByteArray json = historyJson(q, {QStringLiteral("Solar \"east\""), QStringLiteral("\u00b0C")},
                                        {{kMay1, 1, 12.3f, 12.3f, 12.3f}, {kMay1 + 60, 60, 1, 2, 1.5}});
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_EQ(o.value("channel").toInt(), 2);
    EXPECT_EQ(o.value("name").toString(), "Solar \"east\"");
    EXPECT_EQ(o.value("unit").toString(), "\u00b0C");
    EXPECT_EQ(o.value("from").toString(), "2024-05-01T00:00:00Z");
    EXPECT_EQ(o.value("to").toString(), "2024-05-01T00:02:00Z");
    EXPECT_EQ(o.value("step").toInt(), 60);
    EXPECT_EQ(o.value("source").toString(), "minutes");
    const QJsonArray points = o.value("points").toArray();
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[1].toObject().value("time").toString(), "2024-05-01T00:01:00Z");
    // "t" is seconds since the epoch here, where the energy and events answers give milliseconds.
    EXPECT_EQ(points[1].toObject().value("t").toInteger(), kMay1 + 60);
    EXPECT_EQ(points[1].toObject().value("count").toInt(), 60);
    EXPECT_EQ(points[1].toObject().value("mean").toDouble(), 1.5);
    // A sample stored in single precision reads as the number it was.
    EXPECT_TRUE(json.contains("\"mean\":12.3,")) << json.toStdString();
}
