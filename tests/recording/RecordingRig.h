#pragma once

#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"
#include "channels/ui/Channel.h"
#include "channels/ui/ChannelCell.h"
#include "channels/ui/ChannelViews.h"
#include "recording/Recorder.h"
#include "recording/ui/GraphsTab.h"
#include "recording/ui/LogFileCommands.h"
#include "recording/ui/LogGrid.h"
#include "recording/ui/LogsTab.h"
#include "recording/ui/RecordingViews.h"
#include "widgets/LogText.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace vora::test {

// The recording side of the main window: the channel model, nine channels with their cells and
// charts showing it, the Logs tab, the recorder and the file commands. Needs a TestEnv alive
// around it.
struct RecordingRig {
    QWidget host;
    ChannelModel model;
    Channels channels;
    LogsTab* logs = nullptr;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<LogFileCommands> commands;

    RecordingRig() {
        for (int i = 0; i < kChannelCount; ++i) {
            channels[i].number = i + 1;
            buildChannelCell(channels[i], &host);
        }
        buildGraphsTab(channels, &host);
        new ChannelViews(model, channels, &host);
        recorder = std::make_unique<Recorder>(model);
        recorder->clearTimer()->stop();
        logs = new LogsTab(recorder->table(), &host);
        showRecording(*recorder, channels, *logs);
        commands = std::make_unique<LogFileCommands>(*logs, *recorder);
    }

    LogGrid& grid() { return logs->grid(); }
    Channel& channel(int n) { return channels[n - 1]; }

    // Channel N shows a reading, as a frame would set it.
    void show(int n, const QString& text, int position = 0, const QString& valueLine = {}) {
        ChannelFrame frame;
        ChannelSample& s = frame.samples[n - 1];
        s.base = model.record(n).base;
        s.text = text;
        s.position = position;
        s.valueLine = valueLine;
        frame.present.set(n - 1);
        model.applyFrame(frame);
    }
    // Channel N shows a value, as a frame would set it: the chart plots it.
    void showValue(int n, double display) {
        ChannelFrame frame;
        ChannelSample& s = frame.samples[n - 1];
        s.base = model.record(n).base;
        s.display = display;
        s.text = QString::number(display).replace(u'.', u',');
        frame.present.set(n - 1);
        model.applyFrame(frame);
    }
    // Channel N's base value changes, the rest of its reading stays.
    void setBase(int n, long double base) {
        ChannelFrame frame;
        frame.samples[n - 1].base = base;
        frame.samples[n - 1].baseOnly = true;
        frame.present.set(n - 1);
        model.applyFrame(frame);
    }
};

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// ASCII text as UTF-16LE bytes with the byte-order mark, built byte by byte.
inline QByteArray utf16le(const QString& text) {
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

} // namespace vora::test
