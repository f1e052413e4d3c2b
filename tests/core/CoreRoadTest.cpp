// The core without a display: a real device peer on 127.0.0.1 sends frames, the link decodes
// them into the channel model, the log table records them and is saved and read back, the
// history stores them, and the schedule's relay command reaches the peer. Only core libraries
// and a QCoreApplication are linked (the build checks that no Qt Gui or Widgets is loaded).

#include "channels/ChannelModel.h"
#include "channels/ChannelRestore.h"
#include "channels/SecondSampleStage.h"
#include "history/HistoryFeed.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "link/ChannelFeed.h"
#include "link/FrameDecoder.h"
#include "link/LinkController.h"
#include "outputs/OutputController.h"
#include "outputs/RelayCommand.h"
#include "platform/ErrorReport.h"
#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/VoraError.h"
#include "recording/LogFile.h"
#include "recording/LogFileReader.h"
#include "recording/LogTableModel.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/FakeClock.h"

#include <QAbstractItemModelTester>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace vora {
namespace {

// Keeps every report the core makes, as a headless program's log would.
class KeptReports : public ReportSink {
public:
    void report(ReportKind kind, const QString& text) override { kept.emplace_back(kind, text); }
    std::vector<std::pair<ReportKind, QString>> kept;
};

// A private world without widgets: store and history in a temporary folder, a set clock, the
// fixed regional profile and a report sink.
class CoreEnv {
public:
    CoreEnv()
        : previousConfig_(qgetenv("XDG_CONFIG_HOME"))
        , previousData_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
        store = HiveStore::open(HiveStore::defaultPath());
        scope_ = std::make_unique<ScopedServices>(Services{.store = store.get(),
                                                           .reports = &reports,
                                                           .clock = &clock,
                                                           .regional = RegionalFormat::testProfile()});
    }
    ~CoreEnv() {
        scope_.reset();
        store.reset();
        qputenv("XDG_CONFIG_HOME", previousConfig_);
        qputenv("XDG_DATA_HOME", previousData_);
    }

    QTemporaryDir dir;
    std::unique_ptr<HiveStore> store;
    FakeClock clock{QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0))};
    KeptReports reports;

private:
    QByteArray previousConfig_;
    QByteArray previousData_;
    std::unique_ptr<ScopedServices> scope_;
};

// The log table model as the log file formats see it, with fixed column widths.
class ModelTable final : public LogTable {
public:
    explicit ModelTable(LogTableModel& cells)
        : cells_(cells) {}
    int columnCount() const override { return cells_.columnCount(); }
    int rowCount() const override { return cells_.gridRowCount(); }
    int columnWidth(int) const override { return 112; }
    QString cell(int column, int row) const override { return cells_.cell(column, row); }
    void resize(int columns, int rows) override { cells_.resize(columns, rows); }
    void setColumnWidth(int, int) override {}
    void setCell(int column, int row, const QString& text) override { cells_.setCell(column, row, text); }

private:
    LogTableModel& cells_;
};

bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 10000);
}

TEST(CoreRoad, FramesFromAPeerReachModelLogTableHistoryAndTheScheduleReachesThePeer) {
    CoreEnv env;
    ASSERT_TRUE(runFirstRunInitialisation());

    QTcpServer device;
    ASSERT_TRUE(device.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> peer;
    QObject::connect(&device, &QTcpServer::newConnection, [&] { peer = device.nextPendingConnection(); });

    ChannelModel model;
    for (int n = 1; n <= 3; ++n)
        model.setEnabled(n, true);
    model.setUnitIndex(1, 1);
    LinkController link;
    ChannelFeed feed(link, model);
    HistoryRecorder::Options options;
    options.path = env.dir.path() + QStringLiteral("/history.sqlite3");
    HistoryRecorder history(options);
    SecondSampleStage seconds(model);
    HistoryFeed historyFeed(seconds, link, history);

    // The log table records each frame's enabled channels in a row of their own.
    LogTableModel cells(5, 1);
    QAbstractItemModelTester tester(&cells, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int n = 1; n <= 3; ++n)
        cells.setCell(n + 1, 0, QStringLiteral("Channel %1").arg(n));
    QObject::connect(&model, &ChannelModel::frameApplied, [&](ChannelSet channels) {
        const int row = cells.gridRowCount();
        cells.resize(cells.columnCount(), row + 1);
        const QDateTime now = services().clock->now();
        cells.setCell(0, row, services().regional.dateText(now.date()));
        cells.setCell(1, row, services().regional.timeText(now.time()));
        for (int n = 1; n <= 3; ++n)
            if (channels.test(n - 1))
                cells.setCell(n + 1, row, model.record(n).text);
    });

    link.setHost(QStringLiteral("127.0.0.1"));
    link.setPort(device.serverPort());
    link.toggleConnection();
    ASSERT_TRUE(waitFor([&] { return link.state() == LinkController::State::Connected && peer; }));

    const FrameWords first{600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400};
    const FrameWords second{100, 200, 300, 400, 500, 600, 700, 800, 900};
    peer->write(frameBytes(first));
    peer->flush();
    ASSERT_TRUE(waitFor([&] { return cells.gridRowCount() == 2; }));
    env.clock.advanceSeconds(1);
    peer->write(frameBytes(second));
    peer->flush();
    ASSERT_TRUE(waitFor([&] { return cells.gridRowCount() == 3; }));

    // The model holds the second frame as the decoder reads it, with each channel's unit.
    for (int n = 1; n <= 3; ++n) {
        const ChannelReading expected = decodeChannel(n, second, n == 1 ? 1 : -1, u',');
        EXPECT_EQ(model.record(n).text, expected.text) << "channel " << n;
        EXPECT_EQ(cells.cell(n + 1, 2), expected.text) << "channel " << n;
        EXPECT_EQ(cells.cell(n + 1, 1), decodeChannel(n, first, n == 1 ? 1 : -1, u',').text)
            << "channel " << n;
    }
    EXPECT_EQ(cells.cell(0, 1), QStringLiteral("14.03.2026"));
    EXPECT_EQ(cells.cell(1, 1), QStringLiteral("12:00:00"));
    EXPECT_EQ(cells.cell(1, 2), QStringLiteral("12:00:01"));
    EXPECT_TRUE(model.record(4).text == kBlankReadout) << "a disabled channel keeps its blank read-out";

    // The recorded table survives the log file's round trip.
    ModelTable table(cells);
    const QString logPath = env.dir.path() + QStringLiteral("/day.log");
    ASSERT_TRUE(saveLogFile(table, logPath));
    LogTableModel loadedCells(1, 1);
    ModelTable loaded(loadedCells);
    ASSERT_TRUE(loadLogFile(logPath, loaded));
    ASSERT_EQ(loaded.rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(loaded.cell(column, row), table.cell(column, row)) << column << "," << row;

    // The history stores one sample per second for each enabled channel, with its name and unit.
    seconds.flush(); // the last second is over once the history is read
    ASSERT_TRUE(history.flush());
    HistoryReader reader(history.path());
    ASSERT_TRUE(reader.open());
    const qint64 from = env.clock.now().toSecsSinceEpoch() - 10;
    const qint64 to = from + 20;
    for (int n = 1; n <= 3; ++n) {
        const auto samples = reader.samples(n, from, to);
        ASSERT_EQ(samples.size(), 2u) << "channel " << n;
        EXPECT_FLOAT_EQ(samples[1].value, static_cast<float>(model.record(n).display)) << "channel " << n;
    }
    EXPECT_TRUE(reader.samples(4, from, to).empty());
    const auto labels = reader.labels(1, from, to);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front().unitName, QStringLiteral("Voltage"));

    // A relay schedule due now switches relay 1 on; the command line goes to the peer.
    OutputController outputs;
    outputs.setSender([&](const QByteArray& line) { link.sendText(line); });
    RelaySchedule due;
    due.timeOn = services().regional.timeText(env.clock.now().time());
    due.timeOff = QStringLiteral("23:59:59");
    due.enabled = true;
    outputs.setSchedule(0, due);
    outputs.Timer3Timer();
    EXPECT_EQ(outputs.relayStates(), QStringLiteral("1000"));
    outputs.CmdTimer1Timer();
    QByteArray received;
    ASSERT_TRUE(waitFor([&] {
        received += peer->readAll();
        return received.size() >= 8;
    }));
    EXPECT_EQ(received, relayCommandLine({kRelayOn, kRelayOff, kRelayOff, kRelayOff}));

    EXPECT_TRUE(env.reports.kept.empty()) << env.reports.kept.front().second.toStdString();
}

// A lost connection reaches the core's report sink as an information, not a widget.
TEST(CoreRoad, AFailedConnectionIsReportedThroughTheSink) {
    CoreEnv env;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    LinkController link;
    link.setHost(QStringLiteral("127.0.0.1"));
    link.setPort(port);
    link.toggleConnection();
    ASSERT_TRUE(waitFor([&] { return !env.reports.kept.empty(); }));
    EXPECT_EQ(env.reports.kept.front().first, ReportKind::Information);
    EXPECT_EQ(env.reports.kept.front().second, QStringLiteral("Failed to join network !"));
}

// The stored configuration reaches the model without any widget; a value that cannot be applied
// raises its error and leaves the model's value as it was.
TEST(CoreRestore, StoredChannelValuesReachTheModel) {
    CoreEnv env;
    ASSERT_TRUE(runFirstRunInitialisation());
    WriteSetting(keys::MinMax, meterMinName(2), QStringLiteral("-5"));
    WriteSetting(keys::MinMax, meterMaxName(2), QStringLiteral("250"));
    WriteSetting(keys::Names, meterNameName(2), QStringLiteral("Panel"));
    WriteSetting(keys::Units, meterUnitName(2), QStringLiteral("1"));
    WriteSetting(keys::TimeRates, meterRateName(2), QStringLiteral("30"));
    WriteSetting(keys::EnableMeasurement, measureName(2), QStringLiteral("true"));
    WriteSetting(keys::Units, meterUnitName(3), QStringLiteral("7")); // beyond channel 3's three units
    WriteSetting(keys::MinMax, meterMinName(4), QStringLiteral("low"));

    ChannelModel model;
    const RestoredRange range = restoreRange(model, 2);
    EXPECT_TRUE(range.minimumStored && range.maximumStored);
    restoreName(model, 2);
    restoreUnit(model, 2);
    restoreRate(model, 2);
    EXPECT_TRUE(restoreEnabled(model, 2));
    const ChannelRecord& r = model.record(2);
    EXPECT_EQ(std::pair(r.rangeMin, r.rangeMax), std::pair(-5, 250));
    EXPECT_EQ(r.name, QStringLiteral("Panel"));
    EXPECT_EQ(r.unitIndex, 1);
    EXPECT_EQ(r.rate, QStringLiteral("30"));
    EXPECT_TRUE(r.enabled);

    restoreUnit(model, 3);
    EXPECT_EQ(model.record(3).unitIndex, -1) << "a unit beyond the list is ignored";
    EXPECT_FALSE(restoreEnabled(model, 3));
    try {
        restoreRange(model, 4);
        ADD_FAILURE() << "a range that is not a number is refused";
    } catch (const VoraError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'low' is not a valid integer value"));
    }
    EXPECT_EQ(std::pair(model.record(4).rangeMin, model.record(4).rangeMax), std::pair(0, 100));
}

// Where a frame's "name = value" lines take the names from: the window reads the store for each
// batch (a name that cannot be read ends the frame there), a program that applies the stored
// names itself takes the model's and never reads the store for a frame.
TEST(CoreFeed, ValueLinesTakeTheNamesFromTheSourceTheFeedWasMadeWith) {
    struct Case {
        const char* what;
        ChannelFeed::Names names;
        bool channel3Readable;
        QString name2;
        QString name3; // empty: the frame ends before channel 3
    };
    const Case cases[] = {
        {"store", ChannelFeed::Names::Store, true, QStringLiteral("Stored"), QStringLiteral("Third")},
        {"store, unreadable name", ChannelFeed::Names::Store, false, QStringLiteral("Stored"), QString()},
        {"model", ChannelFeed::Names::Model, true, QStringLiteral("Held"), QStringLiteral("Kept")},
        {"model, unreadable name", ChannelFeed::Names::Model, false, QStringLiteral("Held"),
         QStringLiteral("Kept")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreEnv env;
        ASSERT_TRUE(runFirstRunInitialisation());
        WriteSetting(keys::Names, meterNameName(2), QStringLiteral("Stored"));
        if (c.channel3Readable)
            WriteSetting(keys::Names, meterNameName(3), QStringLiteral("Third"));
        else
            ASSERT_TRUE(env.store->setInteger(keys::Names, meterNameName(3), 7)); // not a text
        LinkController link;
        ChannelModel model;
        for (int n : {2, 3})
            model.setEnabled(n, true);
        model.setName(2, QStringLiteral("Held"));
        model.setName(3, QStringLiteral("Kept"));
        const QString textBefore = model.record(3).text;
        ChannelFeed feed(link, model, c.names);
        FrameWords words{};
        words.fill(1000);
        try {
            feed.applyFrame(words);
        } catch (const VoraError&) {
            EXPECT_TRUE(c.name3.isEmpty()) << "only an unreadable stored name fails the frame";
        }
        const ChannelRecord& r2 = model.record(2);
        const ChannelRecord& r3 = model.record(3);
        EXPECT_EQ(r2.valueLine, c.name2 + QStringLiteral(" = ") + r2.text);
        if (c.name3.isEmpty()) {
            EXPECT_EQ(r3.text, textBefore) << "the frame ended at channel 3";
        } else {
            EXPECT_NE(r3.text, textBefore);
            EXPECT_EQ(r3.valueLine, c.name3 + QStringLiteral(" = ") + r3.text);
        }
    }
}

// The window keeps the names it read while the store is unchanged, yet a name changed by this
// program or another reaches the next batch of frames, and a missing name is looked for again.
TEST(CoreFeed, ANameChangedInTheStoreReachesTheNextBatch) {
    CoreEnv env;
    ASSERT_TRUE(runFirstRunInitialisation());
    WriteSetting(keys::Names, meterNameName(2), QStringLiteral("First"));
    LinkController link;
    ChannelModel model;
    model.setEnabled(2, true);
    ChannelFeed feed(link, model, ChannelFeed::Names::Store);
    FrameWords words{};
    words.fill(1000);
    const auto nameShown = [&] {
        feed.applyFrame(words);
        feed.endBatch();
        const QString& line = model.record(2).valueLine;
        return line.left(line.indexOf(QStringLiteral(" = ")));
    };
    EXPECT_EQ(nameShown(), "First");
    EXPECT_EQ(nameShown(), "First");
    WriteSetting(keys::Names, meterNameName(2), QStringLiteral("Own"));
    EXPECT_EQ(nameShown(), "Own") << "written by this program";
    {
        auto other = HiveStore::open(HiveStore::defaultPath());
        ASSERT_TRUE(other->setText(keys::Names, meterNameName(2), QStringLiteral("Other")));
    }
    EXPECT_EQ(nameShown(), "Other") << "written by another program";
    ASSERT_TRUE(env.store->removeValue(keys::Names, meterNameName(2)));
    EXPECT_EQ(nameShown(), "");
    {
        auto other = HiveStore::open(HiveStore::defaultPath());
        ASSERT_TRUE(other->setText(keys::Names, meterNameName(2), QStringLiteral("Back")));
    }
    EXPECT_EQ(nameShown(), "Back");
}

// A headless program's sink writes one line per report line with its syslog priority.
TEST(CoreReports, StderrSinkPrefixesEachLineWithItsPriority) {
    const struct {
        ReportKind kind;
        QString text;
        QByteArray lines;
    } cases[] = {
        {ReportKind::Error, QStringLiteral("Value out of range."), "<3>Value out of range.\n"},
        {ReportKind::Message, QStringLiteral("Error opening/creating key : Tavrel"),
         "<5>Error opening/creating key : Tavrel\n"},
        {ReportKind::Information, QStringLiteral("Failed to join network !"),
         "<6>Failed to join network !\n"},
        {ReportKind::Error, QStringLiteral("first.\nsecond."), "<3>first.\n<3>second.\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StderrReportSink::lines(c.kind, c.text), c.lines) << c.text.toStdString();
}

// The default error report of a guarded handler reaches the sink with its full stop.
TEST(CoreReports, GuardedHandlerErrorsReachTheSink) {
    CoreEnv env;
    EXPECT_FALSE(guarded([] { throw std::runtime_error("Value out of range"); }));
    ASSERT_EQ(env.reports.kept.size(), 1u);
    EXPECT_EQ(env.reports.kept[0].first, ReportKind::Error);
    EXPECT_EQ(env.reports.kept[0].second, QStringLiteral("Value out of range."));
}

} // namespace
} // namespace vora
