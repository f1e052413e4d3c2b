#pragma once

#include "provisioning/PortSettings.h"

#include <QByteArray>

namespace vora {

// How long one write may take: 1000 ms plus 100 ms per byte.
qint64 writeTimeoutMs(qsizetype byteCount);

// Opens the port exclusively with `settings` (DTR and RTS as the settings say, best effort),
// writes `bytes`, waits until they are written or the write time-out has passed, and closes the
// port. Failures raise VoraError with the system error code (errno):
// "Unable to open com port (Error: %d)", "SetCommState function failed (Error: %d)",
// "WriteFile function failed (Error: %d)". The port is closed before any error is raised.
void writeToPort(const PortSettings& settings, const QByteArray& bytes);

} // namespace vora
