/*
 * Tests an HttpEndpoint end to end over a real loopback socket, using a QNetworkAccessManager as
 * the client. The fixture builds the endpoint from a snapshot callback and a TableSource, then
 * lets the system pick a free port. Each request waits in the event loop for the reply and turns
 * it into an Answer. One test checks the metrics, status and history answers. The other checks
 * that unknown paths and verbs, and invalid history queries, get a JSON "error" field with the
 * expected status.
 */
#include "service/HttpEndpoint.h"

#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vora;

namespace {

// A history of one point per minute of channel 4 from `start` on.
class TableSource : public HistorySource {
public:
    std::vector<HistoryPoint> points(int channel, qint64 from, qint64 to,
                                     HistoryQuery::Source source) override {
        // Records which source the endpoint asked for, so a test can check that a step of 600
        // reads the Minutes table.
        lastSource = source;
        std::vector<HistoryPoint> out;
        if (channel != 4)
            return out;
        // One row every 60 seconds for an hour, filtered to the half-open range [from, to), so a
        // 600-second step puts ten rows into each bucket.
        for (qint64 t = 1714521600; t < 1714521600 + 3600; t += 60)
            if (t >= from && t < to)
                out.push_back({t, 60, 0, 10, 5});
        return out;
    }
    std::pair<QString, QString> label(int, qint64, qint64) override {
        return {QStringLiteral("Battery"), QStringLiteral("V")};
    }
    // Energy and events are read from a real file in ServiceHistoryApiTest.
    std::vector<EnergyCounterId> energyCounters() override { return {}; }
    // Echoes the request back with no bars; this fixture only serves metrics, status and points.
    EnergyBars energyBars(const EnergyBarsRequest& request, const QTimeZone&) override {
        EnergyBars b;
        b.request = request;
        return b;
    }
    std::vector<HistoryEvent> events(qint64, qint64, qint64) override { return {}; }
    HistoryQuery::Source lastSource = HistoryQuery::Source::Samples;
};

struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

class HttpEndpointTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback bumps `calls` each time it runs, so framesReceived shows how many times the
        // endpoint asked for a snapshot.
        endpoint = std::make_unique<HttpEndpoint>(
            [this] {
                ServiceSnapshot s;
                s.link = ServiceSnapshot::Link::Connected;
                s.framesReceived = ++calls;
                s.version = QStringLiteral("1.0");
                s.channels = {{1, QStringLiteral("Battery"), QStringLiteral("V"), 12.5}};
                return s;
            },
            &source, 9);
        QString error;
        // Port 0 lets the system choose a free port; a returned 0 means listening failed, with the
        // reason in `error`.
        port = endpoint->listen(QHostAddress::LocalHost, 0, error);
        ASSERT_NE(port, 0) << error.toStdString();
    }

    Answer request(const QByteArray& verb, const QString& path) {
        QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        // sendCustomRequest takes any verb, which lets POST and DELETE reach the endpoint too.
        QNetworkReply* reply = net.sendCustomRequest(r, verb);
        // qWaitFor keeps the event loop running so both the endpoint and the reply can make
        // progress, for up to 10 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
        // deleteLater is used because the reply belongs to `net` and is released from the event
        // loop.
        reply->deleteLater();
        return a;
    }

    TableSource source;
    int calls = 0;
    std::unique_ptr<HttpEndpoint> endpoint;
    quint16 port = 0;
    QNetworkAccessManager net;
};

} // namespace

TEST_F(HttpEndpointTest, ServesMetricsStatusAndHistoryThroughASocket) {
    const Answer metrics = request("GET", "/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_TRUE(metrics.contentType.startsWith("text/plain; version=0.0.4"))
        << metrics.contentType.toStdString();
    EXPECT_TRUE(
        metrics.body.contains("vora_channel_value{channel=\"1\",name=\"Battery\",unit=\"V\"} 12.5\n"));
    EXPECT_TRUE(metrics.body.contains("vora_frames_received_total 1\n"));

    // Each answer reads the state afresh.
    const Answer status = request("GET", "/api/status");
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(status.contentType, "application/json");
    const QJsonObject o = QJsonDocument::fromJson(status.body).object();
    EXPECT_EQ(o.value("link").toString(), "connected");
    // A second snapshot was taken for this request, so the counter reads 2 here after 1 in the
    // metrics answer.
    EXPECT_EQ(o.value("framesReceived").toInt(), 2);

    const Answer history =
        request("GET", "/api/history?channel=4&from=2024-05-01T00:00:00Z&to=2024-05-01T01:00:00Z&step=600");
    EXPECT_EQ(history.status, 200);
    const QJsonObject h = QJsonDocument::fromJson(history.body).object();
    // One hour at a 600-second step gives six buckets, and the first bucket's count is expected to
    // be 600.
    EXPECT_EQ(h.value("points").toArray().size(), 6);
    EXPECT_EQ(h.value("points").toArray()[0].toObject().value("count").toInt(), 600);
    EXPECT_EQ(source.lastSource, HistoryQuery::Source::Minutes);
}

TEST_F(HttpEndpointTest, AnswersNothingElse) {
    const std::tuple<QByteArray, QString, int, QString> cases[] = {
        {"GET", "/", 404, "not found"},
        {"GET", "/metrics/extra", 404, "not found"},
        {"GET", "/api", 404, "not found"},
        {"POST", "/metrics", 404, "not found"},
        {"DELETE", "/api/history?channel=1&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z", 404,
         "not found"},
        {"GET", "/api/history?channel=12&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z", 400,
         "channel '12' is not a channel number from 1 to 9"},
        {"GET", "/api/history?channel=1&from=2024-05-01T00:00:00Z&to=2024-05-02T00:00:00Z&step=1", 400,
         "step 1 gives 86400 points"},
        {"GET", "/api/history", 400, "parameter 'channel' is missing"},
    };
    // Each case checks the status and that the "error" text starts with the expected reason; a 404
    // still carries a JSON error body.
    for (const auto& [verb, path, code, reason] : cases) {
        const Answer a = request(verb, path);
        EXPECT_EQ(a.status, code) << verb.toStdString() << ' ' << path.toStdString();
        const QString error = QJsonDocument::fromJson(a.body).object().value("error").toString();
        EXPECT_TRUE(error.startsWith(reason)) << path.toStdString() << " -> " << error.toStdString();
    }
}
