#pragma once

#include "channels/ui/Channel.h"

namespace vora {

class LogsTab;
class Recorder;

// The recorder's state on screen: each channel's chart shows its chart points, the log table
// follows the newest recorded row and the log text takes the recorder's lines.
void showRecording(Recorder& recorder, const Channels& channels, LogsTab& logs);

} // namespace vora
