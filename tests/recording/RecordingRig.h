#pragma once

#include "channels/Channel.h"
#include "channels/ChannelCell.h"
#include "recording/GraphsTab.h"
#include "recording/LogFileCommands.h"
#include "recording/LogsTab.h"
#include "recording/Recorder.h"
#include "widgets/LogGrid.h"

#include <QByteArray>
#include <QFile>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace vora::test {

// The recording side of the main window: nine channels with their cells and charts, the Logs
// tab, the recorder and the file commands. Needs a TestEnv alive around it.
struct RecordingRig {
    QWidget host;
    Channels channels;
    LogsTab* logs = nullptr;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<LogFileCommands> commands;

    RecordingRig() {
        for (int i = 0; i < 9; ++i) {
            channels[i].number = i + 1;
            buildChannelCell(channels[i], &host);
            channels[i].recordTimer = new QTimer(&host);
        }
        buildGraphsTab(channels, &host);
        logs = new LogsTab(&host);
        recorder = std::make_unique<Recorder>(channels, logs->grid(), logs->log());
        recorder->clearTimer()->stop();
        commands = std::make_unique<LogFileCommands>(*logs, *recorder);
    }

    LogGrid& grid() { return logs->grid(); }
    Channel& channel(int n) { return channels[n - 1]; }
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
