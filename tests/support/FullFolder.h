#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

namespace vora::test {

// A folder with room for 64 KiB only, to make writes fail as on a full disk: a tmpfs of that size
// mounted over `path` where the test may mount (it runs as root); else the process's file size
// limit is set to 64 KiB (writes beyond it fail with "File too large") until the object goes.
class FullFolder {
public:
    static constexpr long kSize = 64 * 1024;

    explicit FullFolder(const QString& path)
        : path_(path) {
        QDir().mkpath(path_);
        const QByteArray native = QFile::encodeName(path_);
        mounted_ = ::mount("tmpfs", native.constData(), "tmpfs", 0, "size=64k") == 0;
        if (mounted_)
            return;
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = kSize;
        limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullFolder() {
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, oldHandler_);
        }
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool ready() const { return mounted_ || limited_; }
    bool mounted() const { return mounted_; }
    QString path() const { return path_; }
    QString filePath(const QString& name) const { return QDir(path_).filePath(name); }
    QStringList files() const { return QDir(path_).entryList(QDir::Files | QDir::Hidden); }

private:
    QString path_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

} // namespace vora::test
