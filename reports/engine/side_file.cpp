#include "reports/engine/side_file.h"

#include "platform/platform_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reports::engine {

namespace {

// ---- the system's file calls, in one place -------------------------------------------------

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Creates a new file for its owner alone and holds an advisory lock on it; -1 with errno set
// when it cannot be created (EEXIST: the name is taken).
int createHeld(const QString& path)
{
    const int fd = ::open(encoded(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// Removes the regular file at path unless another open file holds its lock.
void removeUnlessHeld(const QString& path)
{
    const QByteArray name = encoded(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(name.constData());
    ::close(fd);
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The mode the finished file gets: that of the file it replaces, or a new file's.
void setFinalMode(int fd, const QString& target)
{
    struct stat st {};
    const mode_t mode = ::stat(encoded(target).constData(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777)
                                                                                             : (0666 & ~currentUmask());
    ::fchmod(fd, mode);
}

// Syncs the file's data; the system's errno when it failed, else 0.
int syncFile(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

bool isDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

const QRegularExpression& sideFilePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.(xlsx|pdf)\\.[A-Za-z0-9]{6}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Removes what killed exports left in the folder.
void removeLeftovers(const QString& folder)
{
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names)
        if (isSideFileName(name)) removeUnlessHeld(QDir(folder).filePath(name));
}

QString randomTail()
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QString tail;
    for (int i = 0; i < 6; ++i) tail += QLatin1Char(digits[QRandomGenerator::global()->bounded(62)]);
    return tail;
}

}  // namespace

bool isSideFileName(const QString& fileName) { return sideFilePattern().match(fileName).hasMatch(); }

SideFile::SideFile(QString target) : m_target(std::move(target)) {}

SideFile::~SideFile()
{
    if (!m_committed) discard();
    if (m_fd >= 0) ::close(m_fd);
}

QString SideFile::folder() const { return QFileInfo(m_target).absolutePath(); }

bool SideFile::create()
{
    const QFileInfo target(m_target);
    if (target.fileName().isEmpty()) return false;
    removeLeftovers(target.absolutePath());
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString path =
            target.absoluteDir().filePath(QStringLiteral(".%1.%2").arg(target.fileName(), randomTail()));
        const int fd = createHeld(path);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            m_diskFull = isDiskFull(errno);
            return false;
        }
        m_fd = fd;
        m_path = path;
        return true;
    }
    return false;
}

bool SideFile::commit()
{
    if (m_path.isEmpty() || m_fd < 0) return false;
    if (const int error = syncFile(m_fd); error != 0) {
        m_diskFull = isDiskFull(error);
        discard();
        return false;
    }
    setFinalMode(m_fd, m_target);
    // The rename replaces a file of the target's name in one step; it refuses a folder.
    if (platform::renameReplacing(m_path, m_target) != 0) {
        discard();
        return false;
    }
    m_committed = true;
    return true;
}

void SideFile::discard()
{
    if (!m_path.isEmpty()) QFile::remove(m_path);
    m_path.clear();
}

}  // namespace reports::engine
