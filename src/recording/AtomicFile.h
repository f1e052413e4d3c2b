#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

namespace vora {

// Replaces a file's content through a temporary file in the same folder, flushed to disk and
// renamed over it at commit(). Until then, and when the writer is dropped without commit(), an
// existing file stays as it was byte for byte. Failures raise VoraError "Cannot create file ..."
// or "Cannot write file ..." followed by the system's reason ("No space left on device").
class AtomicFile {
public:
    explicit AtomicFile(const QString& fileName);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(QByteArrayView bytes);
    void commit();

private:
    [[noreturn]] void fail(const char* what);

    QString fileName_;
    QSaveFile file_;
};

// The reason of the last failure on `file`, taken from errno when Qt has none to give.
QString failureReason(const QFileDevice& file, int savedErrno);

} // namespace vora
