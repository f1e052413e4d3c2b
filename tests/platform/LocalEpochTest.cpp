#include "platform/LocalEpoch.h"
#include "support/LocalZone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vora;

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

} // namespace

// Readings in the order a clock gives them, through the changes to and from summer time and
// back over the epoch, come out as Qt's own conversion gives them, whatever was read before.
TEST(LocalEpoch, AgreesWithQtAcrossZoneChangesAndTheEpoch) {
    const test::LocalZone berlin("Europe/Berlin");
    const QDateTime springLast = local(2026, 3, 29, 1, 59, 59, 900);
    const QDateTime winterLast = QDateTime::fromMSecsSinceEpoch(
        QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch() - 100); // 02:59:59.9 summer
    const QDateTime winterFirst = QDateTime::fromMSecsSinceEpoch(
        QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch());
    const QDateTime readings[] = {
        local(2026, 3, 29, 1, 59, 0),
        springLast,
        local(2026, 3, 29, 3, 0, 0),
        local(2026, 3, 29, 3, 0, 30), // the minute after the change
        winterLast,
        winterFirst, // the clock goes back an hour, same minute text
        winterFirst.addSecs(30),
        winterFirst.addSecs(3600),
        local(1970, 1, 1, 0, 59, 59, 999),
        local(1969, 12, 31, 23, 59, 59, 1), // before the epoch
        local(2026, 6, 1, 12, 0, 0),
        QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC),
        QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone(3600)),
    };
    LocalEpoch epoch;
    for (const QDateTime& t : readings) {
        EXPECT_EQ(epoch.msecs(t), t.toMSecsSinceEpoch()) << t.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(epoch.offsetFromUtc(t), t.offsetFromUtc()) << t.toString(Qt::ISODateWithMs).toStdString();
    }
    ASSERT_EQ(winterFirst.time(), QTime(2, 0)) << "the second 02:00 of the day the clock goes back";
}
