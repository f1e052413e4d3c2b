// /api/energy, /api/energy/counters and /api/events through a socket, read from a real history
// file in the service's zone.
#include "HistoryApiRig.h"

#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

using namespace vora;
using test::HistoryApiRig;

namespace {

// The parts of a reply the tests look at; a body that is not a JSON object leaves json empty, so
// later value() lookups give undefined values instead of failing.
struct Answer {
    int status = 0;
    QByteArray contentType;
    QJsonObject json;
};

// Each test gets its own rig, which means a fresh temporary history file and endpoint, so events
// one test writes never reach another.
class EnergyApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // serve asks to listen on port 0, so the system picks a free port; the test stops here
        // unless a non-zero port came back.
        port = rig.serve();
        ASSERT_NE(port, 0);
    }

    // Sends a GET to the rig's endpoint and waits up to 10 s; qWaitFor keeps processing events
    // while it waits, which the reply needs in order to finish.
    Answer get(const QString& path) {
        QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        QNetworkReply* reply = net.get(r);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                 QJsonDocument::fromJson(reply->readAll()).object()};
        // The reply belongs to the caller of get(); deleteLater frees it once control is back in
        // the event loop, after its data has been copied into the answer.
        reply->deleteLater();
        return a;
    }

    HistoryApiRig rig;
    quint16 port = 0;
    QNetworkAccessManager net;
};

double in(const QJsonArray& bars, int i) {
    return bars[i].toObject().value("in").toDouble();
}

} // namespace

// Bars of local hours, days and months in the service's zone: the day the clocks go forward has
// 23 hours, each period comes with its total and the previous period's.
TEST_F(EnergyApiTest, BarsFollowTheServicesLocalPeriods) {
    // One request and what its answer must hold: the bar count, the first bar's start and label,
    // one probed bar, and the totals of this period and of the one before.
    struct Case {
        const char* query;
        int bars;
        const char* firstStart;
        const char* firstLabel;
        int probe; // a bar to check
        const char* probeStart;
        double probeIn, probeOut;
        double totalIn, totalOut, previousIn;
    };
    // The rig puts 1 Wh in each minute of 28 March and 1.5 Wh in each minute of 29 March. On the
    // 29th, 02:00 does not exist, so bar 2 starts at 03:00+02:00 and holds 60 × 1.5 = 90 Wh; 23
    // bars give 2070 Wh, and the day before holds 1440 Wh. March sums to 1440 + 2070 = 3510 Wh,
    // which 2027 reports as its previous year. For charge3, 12:00 is bar 11, where 30 × 0.1 gives
    // 3 Ah out, and 60 × 0.25 gives 15 Ah in.
    const Case cases[] = {
        {"counter=energy1&span=day&date=2026-03-29", 23, "2026-03-29T00:00:00+01:00", "00:00", 2,
         "2026-03-29T03:00:00+02:00", 90, 0, 23 * 90, 0, 1440},
        {"counter=energy1&span=day&date=2026-03-28", 24, "2026-03-28T00:00:00+01:00", "00:00", 23,
         "2026-03-28T23:00:00+01:00", 60, 0, 1440, 0, 0},
        {"counter=energy1&span=month&date=2026-03-02", 31, "2026-03-01T00:00:00+01:00", "1", 28,
         "2026-03-29T00:00:00+01:00", 2070, 0, 3510, 0, 0},
        {"counter=energy1&span=year&date=2026-12-31", 12, "2026-01-01T00:00:00+01:00", "Jan", 2,
         "2026-03-01T00:00:00+01:00", 3510, 0, 3510, 0, 0},
        {"counter=energy1&span=year&date=2027-01-01", 12, "2027-01-01T00:00:00+01:00", "Jan", 2,
         "2027-03-01T00:00:00+01:00", 0, 0, 0, 0, 3510},
        // A signed charge counter: what flowed out is kept apart, as a positive amount.
        {"counter=charge3&span=day&date=2026-03-29", 23, "2026-03-29T00:00:00+01:00", "00:00", 11,
         "2026-03-29T12:00:00+02:00", 0, 3, 15, 3, 0},
        // A counter the history holds nothing of: zeros, as for a local file.
        {"counter=charge9&span=month&date=2026-03-29", 31, "2026-03-01T00:00:00+01:00", "1", 0,
         "2026-03-01T00:00:00+01:00", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Answer a = get(QStringLiteral("/api/energy?") + QLatin1String(c.query));
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(a.contentType, "application/json");
        EXPECT_EQ(a.json.value("zone").toString(), "Europe/Berlin");
        const QJsonArray bars = a.json.value("bars").toArray();
        // An ASSERT inside the loop ends the whole test, not just this case; it guards the
        // indexing of bars below.
        ASSERT_EQ(bars.size(), c.bars);
        EXPECT_EQ(a.json.value("from").toString(), c.firstStart);
        EXPECT_EQ(bars[0].toObject().value("start").toString(), c.firstStart);
        EXPECT_EQ(bars[0].toObject().value("label").toString(), c.firstLabel);
        const QJsonObject probe = bars[c.probe].toObject();
        EXPECT_EQ(probe.value("start").toString(), c.probeStart);
        // "t" is the bar start in milliseconds since the epoch and must be the same instant as the
        // ISO "start" with its offset.
        EXPECT_EQ(static_cast<qint64>(probe.value("t").toDouble()),
                  QDateTime::fromString(QString::fromLatin1(c.probeStart), Qt::ISODate).toMSecsSinceEpoch());
        EXPECT_DOUBLE_EQ(probe.value("in").toDouble(), c.probeIn);
        EXPECT_DOUBLE_EQ(probe.value("out").toDouble(), c.probeOut);
        // Summing every bar and comparing the result with the reported total shows that no energy
        // of the period falls outside the bars.
        double sum = 0;
        for (int i = 0; i < bars.size(); ++i)
            sum += in(bars, i);
        EXPECT_DOUBLE_EQ(sum, c.totalIn);
        EXPECT_DOUBLE_EQ(a.json.value("total").toObject().value("in").toDouble(), c.totalIn);
        EXPECT_DOUBLE_EQ(a.json.value("total").toObject().value("out").toDouble(), c.totalOut);
        EXPECT_DOUBLE_EQ(a.json.value("previous").toObject().value("in").toDouble(), c.previousIn);
        // The period ends where the next begins.
        EXPECT_EQ(static_cast<qint64>(a.json.value("end").toDouble()),
                  QDateTime::fromString(a.json.value("to").toString(), Qt::ISODate).toMSecsSinceEpoch());
    }
    // The unit follows the counter's kind: Ah for a charge counter, Wh for an energy counter.
    const Answer charge = get("/api/energy?counter=charge3&span=day&date=2026-03-29");
    EXPECT_EQ(charge.json.value("unit").toString(), "Ah");
    EXPECT_EQ(get("/api/energy?counter=energy1&span=day&date=2026-03-29").json.value("unit").toString(),
              "Wh");
}

// The counter list holds just the two counters the rig wrote, energy1 before charge3, and splits
// each name into its kind and number.
TEST_F(EnergyApiTest, ListsTheStoredCounters) {
    const Answer a = get("/api/energy/counters");
    ASSERT_EQ(a.status, 200);
    const QJsonArray list = a.json.value("counters").toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject().value("counter").toString(), "energy1");
    EXPECT_EQ(list[0].toObject().value("unit").toString(), "Wh");
    EXPECT_EQ(list[1].toObject().value("counter").toString(), "charge3");
    EXPECT_EQ(list[1].toObject().value("kind").toString(), "charge");
    EXPECT_EQ(list[1].toObject().value("number").toInt(), 3);
}

// Events of [from, to) to the millisecond, oldest first; a value that is none is null; a limit
// cuts the answer and says so.
TEST_F(EnergyApiTest, EventsOfARangeWithTheirFields) {
    // One range, the event types expected in it oldest first, and whether the answer must report a
    // cut.
    struct Case {
        const char* query;
        std::vector<const char*> types;
        bool cut;
    };
    // The rig's events fall at 08:00, 08:30, 09:00 and 09:15 local time on 29 March, which is
    // +02:00 after the change: 06:00:00.250Z, 06:30Z, 07:00Z and 07:15Z. The second range starts
    // exactly on the first event and ends on the third, so it yields two events. Moving from by 1
    // ms drops the first event, and ending at 07:15Z drops the gap. A limit of 3 leaves one event
    // out and sets cut; a limit of 4 equals the count and does not.
    const Case cases[] = {
        {"from=2026-03-29T00:00:00%2B01:00&to=2026-03-30T00:00:00%2B02:00",
         {"alarm-rise", "relay-command", "alarm-rise", "energy-gap"},
         false},
        // `from` included to the millisecond, `to` excluded.
        {"from=2026-03-29T06:00:00.250Z&to=2026-03-29T07:00:00Z", {"alarm-rise", "relay-command"}, false},
        {"from=2026-03-29T06:00:00.251Z&to=2026-03-29T07:15:00Z", {"relay-command", "alarm-rise"}, false},
        {"from=2026-03-29T00:00:00Z&to=2026-03-30T00:00:00Z&limit=3",
         {"alarm-rise", "relay-command", "alarm-rise"},
         true},
        {"from=2026-03-29T00:00:00Z&to=2026-03-30T00:00:00Z&limit=4",
         {"alarm-rise", "relay-command", "alarm-rise", "energy-gap"},
         false},
        {"from=2026-03-30T00:00:00Z&to=2026-03-31T00:00:00Z", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Answer a = get(QStringLiteral("/api/events?") + QLatin1String(c.query));
        ASSERT_EQ(a.status, 200);
        const QJsonArray list = a.json.value("events").toArray();
        ASSERT_EQ(list.size(), static_cast<qsizetype>(c.types.size()));
        for (std::size_t i = 0; i < c.types.size(); ++i)
            EXPECT_EQ(list[static_cast<qsizetype>(i)].toObject().value("type").toString(), c.types[i]);
        // cut must stay false whenever no event was left out, even when a limit is given.
        EXPECT_EQ(a.json.value("cut").toBool(), c.cut);
    }
    const QJsonArray all =
        get("/api/events?from=2026-03-29T00:00:00Z&to=2026-03-30T00:00:00Z").json.value("events").toArray();
    ASSERT_EQ(all.size(), 4);
    // The first event carries every field: the channel, value, threshold and text it was stored
    // with, plus a readable kind.
    const QJsonObject low = all[0].toObject();
    EXPECT_EQ(low.value("time").toString(), "2026-03-29T06:00:00.250Z");
    EXPECT_EQ(static_cast<qint64>(low.value("t").toDouble()),
              HistoryApiRig::localMs(HistoryApiRig::kDstDay, 8) + 250);
    EXPECT_EQ(low.value("channel").toInt(), 3);
    EXPECT_DOUBLE_EQ(low.value("value").toDouble(), 11.7);
    EXPECT_DOUBLE_EQ(low.value("threshold").toDouble(), 11.8);
    EXPECT_EQ(low.value("text").toString(), "low");
    EXPECT_EQ(low.value("kind").toString(), "Alarm rises (low)");
    EXPECT_EQ(all[1].toObject().value("text").toString(), "Home Assistant");
    // The third event was stored with a NaN value, which the answer gives as null.
    EXPECT_TRUE(all[2].toObject().value("value").isNull());
    EXPECT_DOUBLE_EQ(all[3].toObject().value("value").toDouble(), 300);
}

// Texts come back as they were stored, whatever characters they hold.
TEST_F(EnergyApiTest, EventTextsKeepEveryCharacter) {
    // Quotes, a backslash, control characters that JSON must escape, and characters beyond
    // Latin-1.
    const QString texts[] = {QStringLiteral("Müller's \"HA\""), QStringLiteral("back\\slash/"),
                             QStringLiteral("line\nbreak\ttab\x01"), QStringLiteral("Ω ☀ 電")};
    // Five days after the rig's events, so the range below holds only the four written here.
    const qint64 start = HistoryApiRig::localMs(HistoryApiRig::kDstDay.addDays(5), 0);
    {
        // The writer lives only in this block, so it is gone before the endpoint reads the file.
        HistoryWriter w(rig.path);
        w.open();
        // Events 1 ms apart: the range [start, start + 4) below holds exactly these four, the last
        // at start + 3.
        for (int i = 0; i < 4; ++i)
            w.addEvent(
                relayCommandEvent(1, true, texts[i], QDateTime::fromMSecsSinceEpoch(start + i, Qt::UTC)));
        w.commit();
    }
    // Both bounds are written in UTC with milliseconds, so the 1 ms spacing survives the query.
    const Answer a =
        get(QStringLiteral("/api/events?from=%1&to=%2")
                .arg(QDateTime::fromMSecsSinceEpoch(start, Qt::UTC).toString(Qt::ISODateWithMs),
                     QDateTime::fromMSecsSinceEpoch(start + 4, Qt::UTC).toString(Qt::ISODateWithMs)));
    ASSERT_EQ(a.status, 200);
    const QJsonArray list = a.json.value("events").toArray();
    ASSERT_EQ(list.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list[i].toObject().value("text").toString(), texts[i]) << i;
}

// One answer holds at most 10,000 events, and says when the range holds more.
TEST_F(EnergyApiTest, AnAnswerHoldsAtMostTenThousandEvents) {
    {
        // 10,001 events one second apart from local midnight of 31 March, one more than an answer
        // may hold.
        HistoryWriter w(rig.path);
        w.open();
        const qint64 start = HistoryApiRig::localMs(HistoryApiRig::kDstDay.addDays(2), 0);
        for (qint64 i = 0; i < 10001; ++i)
            w.addEvent(relayCommandEvent(1, i % 2 == 0, QStringLiteral("desktop"),
                                         QDateTime::fromMSecsSinceEpoch(start + i * 1000, Qt::UTC)));
        w.commit();
    }
    struct Case {
        const char* query;
        int count;
        bool cut;
    };
    // Both three-day ranges hold all 10,001 events, so the answer is cut with or without an
    // explicit limit of 10,000. The last case ends exactly on the 10,001st event, which `to`
    // excludes, so it holds exactly 10,000 and is not cut: cut means events were left out, not
    // that the cap was reached.
    const Case cases[] = {
        {"from=2026-03-30T00:00:00Z&to=2026-04-02T00:00:00Z", 10000, true},
        {"from=2026-03-30T00:00:00Z&to=2026-04-02T00:00:00Z&limit=10000", 10000, true},
        // The series starts at local midnight (22:00 UTC); the last one alone, 10,000 s later.
        {"from=2026-03-31T00:46:40Z&to=2026-04-02T00:00:00Z", 1, false},
        {"from=2026-03-30T22:00:00Z&to=2026-03-31T00:46:40Z", 10000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Answer a = get(QStringLiteral("/api/events?") + QLatin1String(c.query));
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(a.json.value("events").toArray().size(), c.count);
        EXPECT_EQ(a.json.value("cut").toBool(), c.cut);
    }
}

// Each bad request gets its status and a JSON error that names the parameter and its value as
// decoded from the URL, so %2B shows as '+'. Counter names and spans are matched case-sensitively.
// 1969-12-31 is refused like an impossible date. A path the API does not serve gives 404.
TEST_F(EnergyApiTest, RefusesBadParametersWithTheReason) {
    struct Case {
        const char* path;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {"/api/energy?span=day&date=2026-03-29", 400, "parameter 'counter' is missing"},
        {"/api/energy?counter=energy1&date=2026-03-29", 400, "parameter 'span' is missing"},
        {"/api/energy?counter=energy1&span=day", 400, "parameter 'date' is missing"},
        {"/api/energy?counter=energy5&span=day&date=2026-03-29", 400,
         "counter 'energy5' is not energy1 to energy4 or charge1 to charge9"},
        {"/api/energy?counter=charge0&span=day&date=2026-03-29", 400, "counter 'charge0' is not"},
        {"/api/energy?counter=charge10&span=day&date=2026-03-29", 400, "counter 'charge10' is not"},
        {"/api/energy?counter=Energy1&span=day&date=2026-03-29", 400, "counter 'Energy1' is not"},
        {"/api/energy?counter=energy%2B1&span=day&date=2026-03-29", 400, "counter 'energy+1' is not"},
        {"/api/energy?counter=power1&span=day&date=2026-03-29", 400, "counter 'power1' is not"},
        {"/api/energy?counter=energy1&span=week&date=2026-03-29", 400,
         "span 'week' is not day, month or year"},
        {"/api/energy?counter=energy1&span=Day&date=2026-03-29", 400, "span 'Day' is not"},
        {"/api/energy?counter=energy1&span=day&date=2026-02-30", 400, "date '2026-02-30' is not a day"},
        {"/api/energy?counter=energy1&span=day&date=29.03.2026", 400, "date '29.03.2026' is not a day"},
        {"/api/energy?counter=energy1&span=day&date=2026-03-29T00:00:00Z", 400,
         "date '2026-03-29T00:00:00Z'"},
        {"/api/energy?counter=energy1&span=day&date=1969-12-31", 400, "date '1969-12-31' is not a day"},
        {"/api/energy?counter=energy1&span=day&date=", 400, "date '' is not a day"},
        {"/api/energy?counter=energy1&span=day&date=2026-03-29&zone=UTC", 400,
         "unknown parameter 'zone'; use counter, span, date"},
        {"/api/energy?counter=energy1&counter=energy2&span=day&date=2026-03-29", 400,
         "parameter 'counter' is given more than once"},
        {"/api/energy/counters?all=1", 400, "unknown parameter 'all'; this answer takes none"},
        {"/api/events?to=2026-03-30T00:00:00Z", 400, "parameter 'from' is missing"},
        {"/api/events?from=2026-03-30T00:00:00Z", 400, "parameter 'to' is missing"},
        {"/api/events?from=today&to=2026-03-30T00:00:00Z", 400, "from 'today' is not an ISO 8601 time"},
        {"/api/events?from=2026-03-30T00:00:00Z&to=2026-03-30T00:00:00Z", 400,
         "'to' must be later than 'from'"},
        {"/api/events?from=2026-03-30T00:00:00Z&to=2026-03-31T00:00:00Z&limit=0", 400,
         "limit '0' is not a whole number from 1 to 10000"},
        {"/api/events?from=2026-03-30T00:00:00Z&to=2026-03-31T00:00:00Z&limit=10001", 400,
         "limit '10001' is not"},
        {"/api/events?from=2026-03-30T00:00:00Z&to=2026-03-31T00:00:00Z&limit=-5", 400, "limit '-5' is not"},
        {"/api/events?from=2026-03-30T00:00:00Z&to=2026-03-31T00:00:00Z&limit=1e3", 400,
         "limit '1e3' is not"},
        {"/api/events?from=2026-03-30T00:00:00Z&to=2026-03-31T00:00:00Z&channel=1", 400,
         "unknown parameter 'channel'; use from, to, limit"},
        // Nothing else is served.
        {"/api/energy/counters/energy1", 404, "not found"},
        {"/api/energies?counter=energy1&span=day&date=2026-03-29", 404, "not found"},
        {"/api/event?from=2026-03-30T00:00:00Z&to=2026-03-31T00:00:00Z", 404, "not found"},
    };
    for (const Case& c : cases) {
        const Answer a = get(QLatin1String(c.path));
        EXPECT_EQ(a.status, c.status) << c.path;
        const QString error = a.json.value("error").toString();
        // Only the start of the message is pinned, so messages that go on, such as one listing the
        // valid counters, still match.
        EXPECT_TRUE(error.startsWith(QLatin1String(c.reason))) << c.path << " -> " << error.toStdString();
    }
}

// A service that records no history says so for energy and events alike.
TEST(EnergyApi, WithoutAHistoryTheAnswersSaySo) {
    // With a null history source, every history answer is a 404 carrying the same message; the
    // handlers are called directly, without a socket.
    HttpEndpoint endpoint([] { return ServiceSnapshot{}; }, nullptr, 9);
    auto check = [](const QHttpServerResponse& r) {
        EXPECT_EQ(r.statusCode(), QHttpServerResponse::StatusCode::NotFound);
        EXPECT_TRUE(r.data().contains("no history is recorded here")) << r.data().toStdString();
    };
    check(endpoint.energy(QUrlQuery("counter=energy1&span=day&date=2026-03-29")));
    check(endpoint.energyCounters(QUrlQuery()));
    check(endpoint.events(QUrlQuery("from=2026-03-29T00:00:00Z&to=2026-03-30T00:00:00Z")));
}
