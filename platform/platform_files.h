// The few file-system calls whose form differs between Linux and Windows, each with the same
// guarantee on both: a file created new and held under a lock that goes with its process, a
// rename that replaces its target in one step and is durable, a second name for a file, a
// file's identity. Errors are errno values on both systems (Windows' own codes are mapped).
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cerrno>

#ifndef EDQUOT
#define EDQUOT 10069  // no disk quotas on this system: never produced, only compared with
#endif

namespace platform {

// A file of ours, open for as long as the object lives, with a lock on it that the system
// drops when the file closes or its process ends (never a stale lock after a crash). On
// Windows the lock covers one byte far past any database page, so that the engine, which
// opens the file on its own, reads and writes it freely.
class LockedFile {
public:
    enum class Mode { Shared, Exclusive };

    LockedFile() = default;
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile() { close(); }

    // Creates `path` new (never through a symbolic link, never over an existing file), owner
    // only, read and write. Returns 0 or the errno (EEXIST when the name is taken).
    int createNew(const QString& path);
    // Opens an existing file (read and write, created when `create`) to lock it; never
    // through a symbolic link when !create. Returns 0 or the errno.
    int open(const QString& path, bool create);
    // Takes the lock without waiting. Returns 0, EWOULDBLOCK when another holder has it, or
    // another errno.
    int tryLock(Mode mode);
    bool isOpen() const;
    void close();

private:
#ifdef Q_OS_WIN
    void* m_handle = reinterpret_cast<void*>(-1);
#else
    int m_fd = -1;
#endif
};

// Renames `from` to `to`, replacing `to` in one step (POSIX rename; Windows MoveFileExW with
// write-through, so that the rename is on the disk when it returns; on POSIX syncFolder() makes
// it durable). Returns 0 or the errno.
int renameReplacing(const QString& from, const QString& to);
// Gives the file at `from` the second name `to` (which must not exist). Returns 0 or the errno.
int hardLink(const QString& from, const QString& to);
// Removes a file (never a folder). Returns 0 or the errno.
int removeFile(const QString& path);
// A file system that cannot give a file a second name.
bool noHardLinks(int error);
// Makes the renames in `folder` durable (POSIX; on Windows the renames are write-through).
void syncFolder(const QString& folder);
// Drops the cached pages of a file (where the system can; the file is unchanged).
void dropCachedPages(const QString& path);
// Gives a file just made the permissions a new file gets by default (POSIX: 0666 less the
// umask; Windows: its folder's inherited rights, already set).
void setDefaultPermissions(const QString& path);

// Writes a file's data to the disk (open on its own for it: never a live database file, whose
// engine locks a descriptor of ours would drop on POSIX when closed). Returns 0 or the errno.
int syncFile(const QString& path);

// The same for a file another layer opened (a C runtime descriptor, as QFileDevice::handle()
// gives it): its data written to the disk; the lock a LockedFile takes, without waiting
// (0, EWOULDBLOCK or another errno).
int syncDescriptor(int fd);
int lockDescriptor(int fd);

// The login name of the user this process runs as, as the system knows it (not a variable
// anyone may set); empty when the system does not say.
QString loginName();

// Waits at most `timeoutMs` until the socket can be read (or written, `forWrite`): > 0 when it
// can, 0 when the time ran out, < 0 on an error (errno EINTR: interrupted, wait again).
int waitSocket(qintptr socket, bool forWrite, int timeoutMs);

// Which file a name leads to.
struct FileIdentity {
    bool exists = false;
    bool regular = false;  // a plain file (not a folder, link or device)
    quint64 device = 0;
    quint64 index = 0;
    bool sameFile(const FileIdentity& other) const
    {
        return exists && other.exists && device == other.device && index == other.index;
    }
};
// `followLinks` false: a symbolic link is itself looked at (lstat).
FileIdentity identity(const QString& path, bool followLinks);

// The canonical path of the program or library whose code holds `address`.
QString modulePathOf(const void* address);

// The most memory this process has held, in KiB (its peak resident set).
long peakMemoryKb();

// The form of a path the database engine's open takes.
QByteArray enginePath(const QString& path);
// The system's text for an errno.
QString errorText(int error);

}  // namespace platform
