#include "ServiceProcess.h"

#include "history/HistoryViewLoader.h"
#include "history/HistoryViewSource.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace vora;

namespace {

// A peer on 127.0.0.1 that answers every request with the same bytes and closes.
class FixedAnswer {
public:
    explicit FixedAnswer(QByteArray answer)
        : answer_(std::move(answer)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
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
    const Case cases[] = {
        {"nothing listening", {}, "cannot be read"},
        {"refused request", http("400 Bad Request", "channel '0' is not a channel number"), "answered 400"},
        {"not JSON", http("200 OK", "<html>"), "not JSON"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FixedAnswer> peer;
        quint16 port = test::freePort();
        if (!c.answer.isEmpty()) {
            peer = std::make_unique<FixedAnswer>(c.answer);
            port = peer->port();
        }
        ServiceViewSource source(QStringLiteral("127.0.0.1"), port, 5000);
        HistoryViewRequest request;
        request.period = request.visible = HistoryPeriod{1'767'225'600, 1'767'225'600 + 86400};
        request.channels[0] = true;
        const HistoryView view = HistoryViewLoader::load(source, request);
        EXPECT_TRUE(view.plots.empty()) << c.name;
        EXPECT_TRUE(view.error.contains(QLatin1String(c.reason)))
            << c.name << ": " << view.error.toStdString();
    }
}

// The service serves no energy totals and no events yet: the Energy page says so, the sample
// views go on without markers.
TEST(ServiceViewSource, EnergyAndEventsAreReportedAsNotServed) {
    ServiceViewSource source(QStringLiteral("127.0.0.1"), test::freePort(), 5000);
    const EnergyView view = HistoryViewLoader::loadEnergy(
        source, {{EnergyCounterId::Kind::Energy, 1}, EnergySpan::Month, QDate(2026, 1, 1)}, QTimeZone::utc());
    EXPECT_TRUE(view.counters.empty());
    EXPECT_TRUE(view.bars.error.contains(QLatin1String("does not serve energy")))
        << view.bars.error.toStdString();
    EXPECT_EQ(view.bars.request.span, EnergySpan::Month);
    EXPECT_TRUE(source.events(0, 1'767'225'600'000, 10).empty());
}

// Steps without samples (a null mean) are gaps, not zeros; the answer's label names the channel.
TEST(ServiceViewSource, NullMeansAreGapsAndTheLabelNamesTheChannel) {
    FixedAnswer peer(http("200 OK", R"({"channel":1,"name":"Battery","unit":"V","points":[)"
                                    R"({"t":1767225600,"mean":12.5,"min":12,"max":13,"count":60},)"
                                    R"({"t":1767225660,"mean":null,"min":null,"max":null,"count":0},)"
                                    R"({"t":1767225720,"mean":12.75,"min":12.5,"max":13,"count":60}]})"));
    ServiceViewSource source(QStringLiteral("127.0.0.1"), peer.port(), 5000);
    const auto [points, step] = source.points(1, HistoryLevel::Minutes, 1'767'225'600, 1'767'225'600 + 180);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(step, 60);
    EXPECT_EQ(points[1].second, 1'767'225'720);
    EXPECT_DOUBLE_EQ(points[1].mean, 12.75);
    const auto labels = source.labels(1, 1'767'225'600, 1'767'225'600 + 180);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].name, QStringLiteral("Battery"));
    EXPECT_EQ(labels[0].unitName, QStringLiteral("V"));
}

} // namespace
