/*
 * Builds the relay command by appending "CMD", each state character and a carriage return.
 */
#include "outputs/RelayCommand.h"

namespace vora {

QByteArray relayCommandLine(const RelayStates& states) {
    QByteArray line;
    line.reserve(8);
    line.append("CMD", 3);
    line.append(states.data(), static_cast<qsizetype>(states.size()));
    line.append('\r');
    return line;
}

} // namespace vora
