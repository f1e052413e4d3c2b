#pragma once

#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"
#include "link/LinkController.h"
#include "settings/Settings.h"

#include <QObject>
#include <QString>

#include <array>
#include <exception>
#include <optional>

namespace vora {

// Writes what the link receives into the channel model: each frame decoded for the enabled
// channels with their units, and blank readings when the connection closes.
class ChannelFeed : public QObject {
    Q_OBJECT
public:
    // Where the "name = value" lines take the channel names from.
    enum class Names {
        Store, // read from the settings store for each batch of frames, as the window does
        Model, // the names the model holds (a program that applies the stored names itself)
    };

    ChannelFeed(LinkController& link, ChannelModel& model, QObject* parent = nullptr);
    ChannelFeed(LinkController& link, ChannelModel& model, Names names, QObject* parent = nullptr);

    // Decodes one frame into the model. The names are taken from the store once for a batch of
    // frames (afresh after endBatch(), unless nothing was committed to the store since); a
    // failing read ends each frame of the batch at that channel, whose base value is kept.
    void applyFrame(const FrameWords& words);
    // The batch is over: the next frame reads the names again.
    void endBatch();

private:
    // A channel's name as read for the current batch, or the error that reading it raised.
    struct NameRead {
        QString name;
        std::exception_ptr error;
        bool read = false;
    };

    // Reads the names of the enabled channels, sharing one store snapshot.
    void readNames();
    void readName(int channel);
    // The name read for the batch; throws what reading it raised.
    const QString& nameOf(int channel);

    ChannelModel& model_;
    Names source_ = Names::Store;
    std::array<NameRead, kChannelCount> names_;
    bool namesRead_ = false;
    std::optional<SettingsMark> namesMark_; // the store as the names were read
};

} // namespace vora
