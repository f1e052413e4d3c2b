#pragma once

#include <QByteArray>
#include <QString>

namespace vora {

// An OLE2 compound file (version 3, 512-byte sectors) holding one stream under the root entry.
// A stream shorter than 4096 bytes is padded with zeros to that size, so that it lives in
// regular sectors and no mini stream is needed. Large streams get DIFAT sectors as needed.
QByteArray compoundFileBytes(const QString& streamName, const QByteArray& stream);

} // namespace vora
