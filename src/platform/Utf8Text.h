#pragma once

#include <QString>
#include <QStringDecoder>

namespace vora {

// Text stored as UTF-8 by this program (database columns), decoded exactly: QString::fromUtf8
// drops a leading U+FEFF as a byte-order mark, which would change a name that starts with one.
inline QString utf8Text(const char* bytes, qsizetype size) {
    if (!bytes)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes, size));
}

} // namespace vora
