#pragma once

#include <QString>

#ifndef VORA_VERSION
#error "VORA_VERSION is set by the build from the project's version"
#endif

namespace vora {

// The program's version, as the build states it (the project version in CMakeLists.txt).
inline QString programVersion() {
    return QStringLiteral(VORA_VERSION);
}

} // namespace vora
