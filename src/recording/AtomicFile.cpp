#include "recording/AtomicFile.h"

#include "platform/VoraError.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vora {

namespace {

// Writes at least this large start their way to the disk at once (see AtomicFile::write()).
constexpr qint64 kWritebackFrom = 64 * 1024;

} // namespace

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
#ifdef __linux__
    // The disk starts taking what was written while the writer goes on, so the flush at commit()
    // has little left to wait for. Only a hint: commit() flushes everything whatever it did.
    if (bytes.size() >= kWritebackFrom)
        (void)::sync_file_range(file_.handle(), written_, bytes.size(), SYNC_FILE_RANGE_WRITE);
#endif
    written_ += bytes.size();
}

void AtomicFile::commit() {
    errno = 0;
    if (!file_.flush())
        fail("write");
    // What is on disk is what was written, before the file takes the name.
    struct stat info {};
    if (::fstat(file_.handle(), &info) != 0)
        fail("write");
    if (info.st_size != written_) {
        const QString reason =
            QStringLiteral("%1 of %2 bytes reached the disk.").arg(info.st_size).arg(written_);
        file_.cancelWriting();
        throw VoraError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName_, reason));
    }
    if (!file_.commit())
        fail("write");
}

AtomicPath::AtomicPath(const QString& fileName)
    : fileName_(fileName)
    , temp_(fileName + QStringLiteral(".XXXXXX")) {
    errno = 0;
    // Creating it beside the target proves the folder writable and names why not.
    if (!temp_.open())
        throw VoraError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, failureReason(temp_, errno)));
    temp_.close();
}

QString AtomicPath::folder() const {
    return QFileInfo(temp_.fileName()).absolutePath();
}

void AtomicPath::fail(const QString& reason) const {
    throw VoraError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName_, reason));
}

void AtomicPath::commit(const std::function<QString(const QString& path)>& check) {
    const QString tempPath = temp_.fileName();
    if (check)
        if (const QString problem = check(tempPath); !problem.isEmpty())
            fail(QStringLiteral("The written file was refused: %1.").arg(problem));
    // On disk before it takes the target's name.
    QFile written(tempPath);
    errno = 0;
    if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
        fail(failureReason(written, errno));
    written.close();
    written.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(fileName_).constData()) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    temp_.setAutoRemove(false);
}

} // namespace vora
