/*
 * Checks ServiceViewSource, which reads history from a service over HTTP, against local TCP peers.
 * FixedAnswer is a loopback server that sends one canned HTTP response after it sees the end of a
 * request's headers, and http() builds such responses with a matching Content-Length. Together
 * they fake refusals, bad bodies, older services and null samples. The second test instead
 * compares the source with a HistoryReader opened on the same file that HistoryApiRig serves, so
 * every energy and event answer must match the file read directly. Most failures must come back as
 * a view's error text; one 404 case must throw ServiceHistoryError.
 */
#include "HistoryApiRig.h"
#include "ServiceProcess.h"

#include "history/HistoryReader.h"

#include "history/HistoryViewLoader.h"
#include "history/HistoryViewSource.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cmath>

using namespace vora;

namespace {

// A peer on 127.0.0.1 that answers every request with the same bytes and closes.
class FixedAnswer {
public:
    // Listens on loopback only, and port 0 lets the system pick a free port, which port() then
    // reports to the test.
    explicit FixedAnswer(QByteArray answer)
        : answer_(std::move(answer)) {
        server_.listen(QHostAddress::LocalHost, 0);
        // One newConnection signal can stand for several queued connections, so all pending
        // sockets are taken in a loop and each gets its own readyRead handler.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // The answer goes out only after a chunk holding the blank line that ends the
                    // request headers has arrived. Request bodies are not waited for.
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    // Writing and then disconnecting lets Qt send the queued bytes before the
                    // socket closes, which matches the Connection: close header the answer
                    // carries.
                    s->write(answer_);
                    s->disconnectFromHost();
                });
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
    QByteArray answer_;
};

// Content-Length is the body's byte count, for example 6 for "<html>", so the client knows where
// the answer ends even before the close.
QByteArray http(const QByteArray& status, const QByteArray& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A service that cannot be read leaves the view empty with a reason the window shows; it never
// throws out of the loader.
TEST(ServiceViewSource, AnUnreadableServiceGivesAViewWithItsReason) {
    struct Case {
        const char* name;
        QByteArray answer; // empty: nothing listens
        const char* reason;
    };
    // Each case gives only a fragment the error must contain. The refused request uses a 400 with
    // a plain body, and the last case is a 200 whose body is not JSON.
    const Case cases[] = {
        {"nothing listening", {}, "cannot be read"},
        {"refused request", http("400 Bad Request", "channel '0' is not a channel number"), "answered 400"},
        {"not JSON", http("200 OK", "<html>"), "not JSON"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FixedAnswer> peer;
        // With no answer to give, no peer is started, and the source is pointed at a port from
        // freePort() where nothing listens.
        quint16 port = test::freePort();
        if (!c.answer.isEmpty()) {
            peer = std::make_unique<FixedAnswer>(c.answer);
            port = peer->port();
        }
        ServiceViewSource source(QStringLiteral("127.0.0.1"), port, 5000);
        HistoryViewRequest request;
        // One day of 86400 seconds serves as both the loaded period and the visible part, and
        // channel 0 is selected so the loader has a channel to fetch.
        request.period = request.visible = HistoryPeriod{1'767'225'600, 1'767'225'600 + 86400};
        request.channels[0] = true;
        // load() must return a view rather than throw for all three cases.
        const HistoryView view = HistoryViewLoader::load(source, request);
        EXPECT_TRUE(view.plots.empty()) << c.name;
        // The case name and the actual error are streamed into the failure message, so a failing
        // case shows which one it was and what it said.
        EXPECT_TRUE(view.error.contains(QLatin1String(c.reason)))
            << c.name << ": " << view.error.toStdString();
    }
}

// Energy bars, counters and events through a real endpoint read as the file holds them. The
// bars follow the service's zone (Berlin, where 29 March has 23 hours), whatever zone the desktop
// asks in.
TEST(ServiceViewSource, ReadsEnergyAndEventsAsTheServiceFileHoldsThem) {
    // serve() returns 0 when the rig could not start, hence the hard stop before anything talks to
    // it.
    test::HistoryApiRig rig;
    const quint16 port = rig.serve();
    ASSERT_NE(port, 0);
    ServiceViewSource source(QStringLiteral("127.0.0.1"), port, 5000);
    // Reads the very file the rig serves, so every expected value below comes from the same data
    // without going through HTTP.
    HistoryReader file(rig.path);
    using Rig = test::HistoryApiRig;

    // The counter list through the service must equal the file's list, and the file holds exactly
    // two counters: the two used in the requests below.
    EXPECT_EQ(source.energyCounters(), file.energyCounters());
    ASSERT_EQ(source.energyCounters().size(), 2u);

    // Day, month and year spans around the clock-change day, the second counter on that day, and a
    // normal day after it.
    const EnergyBarsRequest requests[] = {
        {Rig::kEnergy1, EnergySpan::Day, Rig::kDstDay},
        {Rig::kEnergy1, EnergySpan::Month, Rig::kDstDay},
        {Rig::kEnergy1, EnergySpan::Year, Rig::kDstDay},
        {Rig::kCharge3, EnergySpan::Day, Rig::kDstDay},
        {Rig::kEnergy1, EnergySpan::Day, Rig::kDstDay.addDays(1)},
    };
    for (const EnergyBarsRequest& r : requests) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3")
                .arg(energyCounterKey(r.counter), energySpanName(r.span), r.date.toString(Qt::ISODate))
                .toStdString());
        // The desktop asks in UTC, but the expected bars are computed in Berlin time. The zone id
        // check shows the service's zone wins.
        const EnergyView view = HistoryViewLoader::loadEnergy(source, r, QTimeZone::utc());
        const EnergyBars expected = file.energyBars(r, Rig::kBerlin);
        const EnergyBars& got = view.bars;
        // An energy view with a non-empty error would still carry the request, so the error is
        // checked first and printed when present.
        EXPECT_TRUE(got.error.isEmpty()) << got.error.toStdString();
        EXPECT_EQ(got.request, r);
        EXPECT_EQ(got.zone.id(), QByteArray("Europe/Berlin"));
        EXPECT_EQ(got.starts, expected.starts);
        EXPECT_EQ(got.labels, expected.labels);
        EXPECT_EQ(got.in, expected.in);
        EXPECT_EQ(got.out, expected.out);
        EXPECT_EQ(got.total.in, expected.total.in);
        EXPECT_EQ(got.total.out, expected.total.out);
        EXPECT_EQ(got.previous.in, expected.previous.in);
        EXPECT_EQ(got.previous.out, expected.previous.out);
        EXPECT_EQ(view.counters, file.energyCounters());
    }
    // The day the clocks go forward, as counted there.
    const EnergyBars dst =
        source.energyBars({Rig::kEnergy1, EnergySpan::Day, Rig::kDstDay}, QTimeZone::utc());
    // The short day has 23 bars. At 90 each that gives the total of 23 × 90 = 2070, and the day
    // before holds 1440.
    EXPECT_EQ(dst.size(), 23u);
    EXPECT_EQ(dst.total.in, 23 * 90.0);
    EXPECT_EQ(dst.previous.in, 1440.0);

    // The events of a view, with a limit, and a value that is none.
    const qint64 from = Rig::localMs(Rig::kDstDay, 0), to = Rig::localMs(Rig::kDstDay.addDays(1), 0);
    // The file is asked with 100000 in place of -1, so a negative limit through the service must
    // behave like that large one. Limits 2, 0 and 100000 go to both sides unchanged.
    for (const qint64 limit : {qint64{-1}, qint64{2}, qint64{0}, qint64{100000}}) {
        const std::vector<HistoryEvent> got = source.events(from, to, limit);
        const std::vector<HistoryEvent> expected = file.events(from, to, limit < 0 ? 100000 : limit);
        ASSERT_EQ(got.size(), expected.size()) << limit;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].time, expected[i].time);
            EXPECT_EQ(got[i].type, expected[i].type);
            EXPECT_EQ(got[i].channel, expected[i].channel);
            // A NaN value means there is none. NaN never equals itself, so the test first compares
            // whether both values are NaN and compares the numbers only when present.
            EXPECT_EQ(std::isnan(got[i].value), std::isnan(expected[i].value));
            if (!std::isnan(expected[i].value)) {
                EXPECT_EQ(got[i].value, expected[i].value);
            }
            EXPECT_EQ(got[i].threshold, expected[i].threshold);
            EXPECT_EQ(got[i].text, expected[i].text);
        }
    }
    HistoryViewRequest request;
    // from and to are milliseconds while HistoryPeriod takes seconds, hence the division by 1000.
    request.period = request.visible = HistoryPeriod{from / 1000, to / 1000};
    // No channel is selected here, so the view is loaded for its events alone.
    const HistoryView view = HistoryViewLoader::load(source, request);
    EXPECT_TRUE(view.error.isEmpty()) << view.error.toStdString();
    // The day holds 4 events, and the second one's text is checked to show the order and text
    // survive the trip.
    ASSERT_EQ(view.events.size(), 4u);
    EXPECT_EQ(view.events[1].text, QStringLiteral("Home Assistant"));
    // moreEvents false means the loader reports nothing beyond these 4.
    EXPECT_FALSE(view.moreEvents);
}

// A service of an earlier version serves samples only: its Energy page says so, the sample views
// go on without markers.
TEST(ServiceViewSource, AServiceWithoutEnergyOrEventsKeepsTheSampleViews) {
    // A 404 whose body names only the sample endpoints marks a service without energy or events,
    // which the source treats as nothing served rather than as a failure.
    FixedAnswer peer(
        http("404 Not Found",
             R"({"error":"not found: this service answers GET /metrics, /api/status and /api/history"})"));
    ServiceViewSource source(QStringLiteral("127.0.0.1"), peer.port(), 5000);
    // Energy counter 1 for a month. With no energy endpoint the view has no counters and its bars
    // carry only a reason.
    const EnergyView view = HistoryViewLoader::loadEnergy(
        source, {{EnergyCounterId::Kind::Energy, 1}, EnergySpan::Month, QDate(2026, 1, 1)}, QTimeZone::utc());
    EXPECT_TRUE(view.counters.empty());
    EXPECT_TRUE(view.bars.error.contains(QLatin1String("does not serve energy totals")))
        << view.bars.error.toStdString();
    // The bars keep the span that was asked for even when empty, so the page can still tell which
    // request failed.
    EXPECT_EQ(view.bars.request.span, EnergySpan::Month);
    // events() returns an empty list here instead of throwing.
    EXPECT_TRUE(source.events(0, 1'767'225'600'000, 10).empty());

    // A 404 for another reason is an error, not an empty answer.
    FixedAnswer none(http("404 Not Found", R"({"error":"no history is recorded here"})"));
    ServiceViewSource without(QStringLiteral("127.0.0.1"), none.port(), 5000);
    // Same status, different body: this time events() throws ServiceHistoryError, so the two 404s
    // are told apart by the message text.
    EXPECT_THROW(without.events(0, 1'767'225'600'000, 10), ServiceHistoryError);
}

// Steps without samples (a null mean) are gaps, not zeros; the answer's label names the channel.
TEST(ServiceViewSource, NullMeansAreGapsAndTheLabelNamesTheChannel) {
    // Three steps one minute apart. The middle one has count 0 and null mean, min and max.
    FixedAnswer peer(http("200 OK", R"({"channel":1,"name":"Battery","unit":"V","points":[)"
                                    R"({"t":1767225600,"mean":12.5,"min":12,"max":13,"count":60},)"
                                    R"({"t":1767225660,"mean":null,"min":null,"max":null,"count":0},)"
                                    R"({"t":1767225720,"mean":12.75,"min":12.5,"max":13,"count":60}]})"));
    ServiceViewSource source(QStringLiteral("127.0.0.1"), peer.port(), 5000);
    // Only two points come back, because the null-mean step is left out rather than read as 0. The
    // step reported is 60 seconds, the spacing of the t values.
    const auto [points, step] = source.points(1, HistoryLevel::Minutes, 1'767'225'600, 1'767'225'600 + 180);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(step, 60);
    // The second kept point is the third step, at start + 120 seconds.
    EXPECT_EQ(points[1].second, 1'767'225'720);
    EXPECT_DOUBLE_EQ(points[1].mean, 12.75);
    // labels() takes the name and unit from the answer's top-level fields, giving one label for
    // the channel.
    const auto labels = source.labels(1, 1'767'225'600, 1'767'225'600 + 180);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].name, QStringLiteral("Battery"));
    EXPECT_EQ(labels[0].unitName, QStringLiteral("V"));
}

} // namespace
