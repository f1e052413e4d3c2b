#pragma once

#include "channels/ChannelCount.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <bitset>

namespace vora {

// What a read-out shows before the first value and after switching off or disconnecting:
// a comma, whatever the regional decimal separator.
inline const QString kBlankReadout = QStringLiteral("0,0");

// The state of one measurement channel: its configuration and its last reading.
struct ChannelRecord {
    int number = 0; // 1 to 9
    bool enabled = false;
    int unitIndex = -1; // the chosen unit; -1 while none is chosen
    QString name;
    int rangeMin = 0;
    int rangeMax = 100;
    QString rate = QStringLiteral("10"); // sampling rate in seconds, as typed and stored
    long double base = 0;                // the last decoded value, before display conversion
    double display = 0;                  // the last value shown
    QString text = kBlankReadout;        // the read-out text
    int position = 0;                    // the meter position, held within the range
    QString valueLine;                   // "name = value", the hidden value label's line
    QDateTime frameTime;                 // when the last frame set this channel
};

// One channel's part of a decoded frame.
struct ChannelSample {
    long double base = 0;
    double display = 0;
    QString text;
    int position = 0;      // before clamping into the channel's range
    QString valueLine;     // "name = value"
    bool baseOnly = false; // decoding stopped after the base value: only that is taken
};

// The channels one frame sets; absent channels keep what they hold.
struct ChannelFrame {
    std::array<ChannelSample, kChannelCount> samples;
    std::bitset<kChannelCount> present;
    QDateTime time;

    void set(int channel, ChannelSample sample) {
        samples[channel - 1] = std::move(sample);
        present.set(channel - 1);
    }
};

using ChannelSet = std::bitset<kChannelCount>;

// The nine channel records, their one owner. The decoder writes readings, the configuration
// panels and the restore write settings; the views, the recorder and others read the records
// and follow the signals.
class ChannelModel : public QObject {
    Q_OBJECT
public:
    enum class Field { Enabled, Unit, Name, Range, Rate };
    Q_ENUM(Field)

    explicit ChannelModel(QObject* parent = nullptr);

    // Channel N, 1 to 9.
    const ChannelRecord& record(int channel) const { return records_[channel - 1]; }
    const std::array<ChannelRecord, kChannelCount>& records() const { return records_; }

    // Writes the frame's channels and announces them together.
    void applyFrame(const ChannelFrame& frame);
    // Meters to 0 and read-outs blank on every channel, as a closed connection shows.
    void resetReadings();
    // The same for one channel, as switching it off shows.
    void blank(int channel);

    // Enable and unit are announced only when they change; name, range and rate always.
    void setEnabled(int channel, bool enabled);
    void setUnitIndex(int channel, int index);
    // Names a channel; the value line shows the name with the meter position.
    void setName(int channel, const QString& name);
    // Refuses minimum > maximum with "Value out of range." and then changes nothing.
    void setRange(int channel, int minimum, int maximum);
    void setRate(int channel, const QString& rate);

signals:
    // A decoded frame set these channels' readings.
    void frameApplied(ChannelSet channels);
    // Readings of these channels went back to their blank state.
    void readingsReset(ChannelSet channels);
    void configChanged(int channel, ChannelModel::Field field);

private:
    ChannelRecord& at(int channel);
    void blankRecord(ChannelRecord& r);

    std::array<ChannelRecord, kChannelCount> records_;
};

} // namespace vora
