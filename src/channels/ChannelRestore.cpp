#include "channels/ChannelRestore.h"

#include "channels/ChannelUnits.h"
#include "platform/StrictInt.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

namespace vora {

RestoredRange restoreRange(ChannelModel& model, int n) {
    const ChannelRecord& r = model.record(n);
    const QString minText = ReadSetting(keys::MinMax, meterMinName(n));
    const QString maxText = ReadSetting(keys::MinMax, meterMaxName(n));
    // A range is applied as a pair, so any valid stored range is reached whatever the built one.
    RestoredRange range;
    range.minimumStored = !minText.isEmpty();
    range.maximumStored = !maxText.isEmpty();
    range.minimum = range.minimumStored ? strictToInt(minText) : r.rangeMin;
    range.maximum = range.maximumStored ? strictToInt(maxText) : r.rangeMax;
    model.setRange(n, range.minimum, range.maximum);
    return range;
}

void restoreName(ChannelModel& model, int n) {
    model.setName(n, ReadSetting(keys::Names, meterNameName(n)));
}

void restoreUnit(ChannelModel& model, int n) {
    const int unit = strictToInt(ReadSetting(keys::Units, meterUnitName(n)));
    // Selecting a different unit runs the unit handlers that follow the model.
    if (unit >= 0 && unit < unitsOf(n).size())
        model.setUnitIndex(n, unit);
}

void restoreRate(ChannelModel& model, int n) {
    model.setRate(n, ReadSetting(keys::TimeRates, meterRateName(n)));
}

bool restoreEnabled(ChannelModel& model, int n) {
    const bool on = ReadSetting(keys::EnableMeasurement, measureName(n)) == QStringLiteral("true");
    model.setEnabled(n, on);
    return on;
}

} // namespace vora
