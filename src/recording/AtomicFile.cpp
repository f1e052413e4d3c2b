#include "recording/AtomicFile.h"

#include "platform/VoraError.h"

#include <cerrno>
#include <cstring>

namespace vora {

QString failureReason(const QFileDevice& file, int savedErrno) {
    const QString reason = file.errorString();
    if (!reason.isEmpty() && reason != QLatin1StringView("Unknown error"))
        return reason;
    return savedErrno != 0 ? QString::fromLocal8Bit(std::strerror(savedErrno))
                           : QStringLiteral("The system gave no reason");
}

AtomicFile::AtomicFile(const QString& fileName)
    : fileName_(fileName)
    , file_(fileName) {
    errno = 0;
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail("create");
}

AtomicFile::~AtomicFile() {
    if (file_.isOpen())
        file_.cancelWriting();
}

void AtomicFile::fail(const char* what) {
    const int savedErrno = errno;
    const QString reason = failureReason(file_, savedErrno);
    if (file_.isOpen())
        file_.cancelWriting();
    throw VoraError(
        QStringLiteral("Cannot %1 file \"%2\". %3").arg(QLatin1StringView(what), fileName_, reason));
}

void AtomicFile::write(QByteArrayView bytes) {
    errno = 0;
    if (file_.write(bytes.data(), bytes.size()) != bytes.size())
        fail("write");
}

void AtomicFile::commit() {
    errno = 0;
    if (!file_.commit())
        fail("write");
}

} // namespace vora
