#include "HistoryRig.h"

#include "history/HistoryViewLoader.h"
#include "history/HistoryWriter.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vora {
namespace {

constexpr qint64 kBase = 1'800'000'000; // on a minute boundary

class HistoryViewLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::memoryTempDir();
        path_ = dir_->path() + QStringLiteral("/history.sqlite3");
        HistoryWriter w(path_);
        w.open();
        for (qint64 s = kBase; s < kBase + 7200; ++s)
            w.add(test::rigFrame(s));
        w.commit();
    }
    static HistoryViewRequest request(qint64 from, qint64 to) {
        HistoryViewRequest r;
        r.period = {kBase, kBase + 86400};
        r.visible = {from, to};
        r.channels.fill(true);
        r.columns = 500;
        return r;
    }
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

// A view wholly in the past is kept: asked again it comes back at once, the same one, until
// samples were added; a view reaching into the present is read each time.
TEST_F(HistoryViewLoaderTest, PastViewsAreKeptUntilSamplesAreAdded) {
    qint64 now = kBase + 3600 + 60;
    HistoryViewLoader loader(path_, [&now] { return now; });
    QSignalSpy loaded(&loader, &HistoryViewLoader::loaded);
    auto ask = [&](const HistoryViewRequest& r) {
        const int before = static_cast<int>(loaded.count());
        loader.request(r);
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded.count() > before; }, 30000));
        return loaded.last().at(0).value<std::shared_ptr<const HistoryView>>();
    };
    const HistoryViewRequest past = request(kBase, kBase + 3600);
    const HistoryViewRequest present = request(kBase + 3600, kBase + 7200);
    const auto first = ask(past);
    ASSERT_EQ(first->plots.size(), static_cast<std::size_t>(kHistoryChannels));
    EXPECT_EQ(first->names[0], QStringLiteral("Ch1"));
    EXPECT_EQ(first->plots[0].series.x.size(), 500u); // 3600 samples on 500 columns
    const auto live = ask(present);
    EXPECT_EQ(ask(past), first);
    EXPECT_NE(ask(present), live);
    loader.forget();
    const auto again = ask(past);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->plots[0].series.line, first->plots[0].series.line);
}

// Requests asked while one is read give way to the newest: it is the last view delivered.
TEST_F(HistoryViewLoaderTest, TheNewestRequestWins) {
    HistoryViewLoader loader(path_, [] { return kBase + 86400; });
    QSignalSpy loaded(&loader, &HistoryViewLoader::loaded);
    for (qint64 end = kBase + 600; end <= kBase + 7200; end += 600)
        loader.request(request(kBase, end));
    const HistoryViewRequest newest = request(kBase, kBase + 7200);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !loaded.isEmpty() &&
                   loaded.last().at(0).value<std::shared_ptr<const HistoryView>>()->request == newest;
        },
        30000));
    EXPECT_LT(loaded.count(), 12);
}

} // namespace
} // namespace vora
