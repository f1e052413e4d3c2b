#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>
#include <QTemporaryFile>

#include <functional>

namespace vora {

// Replaces a file's content through a temporary file in the same folder, flushed to disk, its
// size checked against the bytes written and renamed over it at commit(). Until then, and when
// the writer is dropped without commit(), an existing file stays as it was byte for byte.
// Failures raise VoraError "Cannot create file ..." or "Cannot write file ..." followed by the
// system's reason ("No space left on device").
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
    qint64 written_ = 0;
};

// The same road for a writer that takes a path (a library writing the file itself): it writes
// to path(), a new temporary file beside the target, and commit() checks the file with `check`
// (which returns what is wrong, or an empty text), flushes it to disk and renames it over the
// target. Dropped without commit(), the temporary file is removed and the target left as it was.
class AtomicPath {
public:
    explicit AtomicPath(const QString& fileName);
    AtomicPath(const AtomicPath&) = delete;
    AtomicPath& operator=(const AtomicPath&) = delete;

    QString path() const { return temp_.fileName(); }
    // The folder the temporary file is in (the target's), for a library's own scratch files.
    QString folder() const;
    void commit(const std::function<QString(const QString& path)>& check);
    // Raises "Cannot write file <target>. <reason>".
    [[noreturn]] void fail(const QString& reason) const;

private:
    QString fileName_;
    QTemporaryFile temp_;
};

// The reason of the last failure on `file`, taken from errno when Qt has none to give.
QString failureReason(const QFileDevice& file, int savedErrno);

} // namespace vora
