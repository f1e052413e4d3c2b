#pragma once

#include "RecordingRig.h"
#include "support/TestEnv.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vora::test {

// The recording side of the window with a temporary folder for its files.
class LogCommandsFixture : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QLatin1StringView(name)); }

    // One recording tick of channel n at the fake clock's time, showing `value`.
    void record(int n, const QString& value) {
        rig.show(n, value);
        rig.recorder->CmdTimerTimer(n);
        env.clock.advanceSeconds(1);
    }

    TestEnv env;
    QTemporaryDir dir;
    RecordingRig rig;
};

} // namespace vora::test
