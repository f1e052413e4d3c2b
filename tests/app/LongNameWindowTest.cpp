#include "MainWindowFixture.h"
#include "settings/SettingNames.h"
#include "widgets/AnalogMeter.h"

#include <QApplication>
#include <QScrollArea>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace vora;

namespace {

// The minimum sizes the Measures and Settings tabs need.
std::pair<QSize, QSize> tabNeeds(test::MainWindowFixture& f) {
    auto* pages = f.find<QTabWidget>("PageControl1");
    auto need = [&](int i) {
        return qobject_cast<QScrollArea*>(pages->widget(i))->widget()->minimumSizeHint();
    };
    return {need(0), need(1)};
}

} // namespace

// Names of 32 characters leave the layout as it is: no tab needs more room, so no caption of the
// schedule is squeezed, and every meter cuts its caption instead of running into its scale.
TEST(LongNames, ThirtyTwoCharacterNamesKeepTheLayout) {
    test::MainWindowFixture usual;
    usual.create();
    const auto usualNeeds = tabNeeds(usual);

    test::MainWindowFixture f;
    f.seedDefaults();
    for (int n = 1; n <= 9; ++n)
        f.set(keys::Names, QString("Meter%1 name").arg(n),
              QString("Channel %1 battery bank north roof").arg(n).left(32));
    TForm10& w = f.create();
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(tabNeeds(f), usualNeeds);
    for (int n = 1; n <= 9; ++n) {
        auto* meter = f.find<AnalogMeter>(QString("Meter%1").arg(n));
        EXPECT_EQ(meter->caption().size(), 32);
        EXPECT_TRUE(meter->face().captionElided) << n;
    }
}
