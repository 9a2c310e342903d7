/*
 * Carries out file operations through Win32 handles or POSIX descriptors, whichever half is
 * compiled, and gives errors as errno values in both. LockedFile holds at most one open file:
 * createNew() and open() close the previous one first, createNew() also takes the lock, and after
 * open() the caller still has to call tryLock(). lockDescriptor() asks for the same lock on a
 * descriptor opened elsewhere, so it and LockedFile exclude each other. On Windows, system codes
 * pass through mapError(), and errorText() and noHardLinks() work on its results.
 */
#include "platform/platform_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <vector>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <windows.h>

#include <io.h>
#include <psapi.h>
#else
#include <dlfcn.h>
#include <pwd.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef Q_OS_WIN

namespace {

// The locked byte: far past the end of any file the program writes, and away from the
// bytes the engine locks itself (near the first gigabyte).
constexpr DWORD kLockOffsetHigh = 0x7FFFFFF0;

std::wstring wide(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

// Several codes fold into one errno, and callers depend on the grouping: ERROR_INVALID_FUNCTION
// becomes EOPNOTSUPP, which noHardLinks() takes as "no second names here". A code not listed
// becomes EIO.
int mapError(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return EOPNOTSUPP;
    case ERROR_TOO_MANY_LINKS: return EMLINK;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
    }
}

// Must come straight after the failed call, since a later system call may overwrite the thread's
// error code.
int lastError() { return mapError(GetLastError()); }

HANDLE asHandle(void* h) { return static_cast<HANDLE>(h); }

}  // namespace

int LockedFile::createNew(const QString& path)
{
    close();
    // Shared for reading, writing and renaming: the engine opens it too, and it is renamed
    // into place while open. CREATE_NEW never follows a link over an existing name.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    m_handle = h;
    // An error from here is the lock's, not the creation's: the file then exists and stays open in
    // this object.
    return tryLock(Mode::Exclusive);
}

int LockedFile::open(const QString& path, bool create)
{
    close();
    // Without `create`, a link is opened as itself instead of being followed; with it, links are
    // followed.
    const DWORD flags = create ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           create ? OPEN_ALWAYS : OPEN_EXISTING, flags, nullptr);
    // A file we may not write can still be locked, because LockFileEx accepts a handle with read
    // access alone.
    if (h == INVALID_HANDLE_VALUE && !create)
        h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    m_handle = h;
    return 0;
}

int LockedFile::tryLock(Mode mode)
{
    if (!isOpen()) return EBADF;
    OVERLAPPED at {};
    at.Offset = 0;
    // This is the upper half of a 64-bit offset, so the locked byte lies at 0x7FFFFFF000000000.
    // Windows allows a lock past the end of a file and does not grow the file for it.
    at.OffsetHigh = kLockOffsetHigh;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == Mode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(asHandle(m_handle), flags, 0, 1, 0, &at)) return 0;
    const DWORD code = GetLastError();
    // A lock held elsewhere must be told apart before mapError(), which would turn these two codes
    // into EBUSY and EIO instead of the EWOULDBLOCK callers wait for.
    return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK : mapError(code);
}

bool LockedFile::isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

void LockedFile::close()
{
    // Closing the handle drops its locks.
    if (isOpen()) CloseHandle(asHandle(m_handle));
    // Marks the object as closed, so that a second close(), such as the destructor's, does
    // nothing.
    m_handle = INVALID_HANDLE_VALUE;
}

int renameReplacing(const QString& from, const QString& to)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails (EXDEV) instead of becoming a
    // copy, which would not be one step.
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        ? 0
        : lastError();
}

int hardLink(const QString& from, const QString& to)
{
    // The system call takes the new name first, the reverse of our own order.
    return CreateHardLinkW(wide(to).c_str(), wide(from).c_str(), nullptr) ? 0 : lastError();
}

int removeFile(const QString& path) { return DeleteFileW(wide(path).c_str()) ? 0 : lastError(); }

void syncFolder(const QString&)
{
    // Nothing to do: every rename of ours is written through.
}

void dropCachedPages(const QString&)
{
    // The system has no call to drop one file's cached pages; they age out on their own.
}

void setDefaultPermissions(const QString&)
{
    // A new file already carries the rights its folder hands down.
}

int syncFile(const QString& path)
{
    // FlushFileBuffers needs a handle with write access; read access is not enough as it is for
    // fsync.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    // The error is taken before CloseHandle, which could replace it.
    const int error = FlushFileBuffers(h) ? 0 : lastError();
    CloseHandle(h);
    return error;
}

int syncDescriptor(int fd)
{
    // The handle still belongs to the descriptor, so it must not be closed here.
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    return FlushFileBuffers(h) ? 0 : lastError();
}

int lockDescriptor(int fd)
{
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    OVERLAPPED at {};
    // The same byte as in LockedFile::tryLock(); with another offset the two locks would not see
    // each other.
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return 0;
    const DWORD code = GetLastError();
    return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK : mapError(code);
}

int waitSocket(qintptr socket, bool forWrite, int timeoutMs)
{
    WSAPOLLFD ready {SOCKET(socket), short(forWrite ? POLLOUT : POLLIN), 0};
    const int n = WSAPoll(&ready, 1, timeoutMs);
    // WSAPoll leaves errno alone, so it is set here; otherwise a caller that checks for EINTR
    // would read a stale value.
    if (n < 0) errno = EIO;
    return n;
}

QString loginName()
{
    wchar_t name[257];
    DWORD size = 257;
    // On success `size` counts the closing null: "anna" gives 5, so 4 characters are taken, and 1
    // means an empty name.
    return GetUserNameW(name, &size) && size > 1 ? QString::fromWCharArray(name, int(size - 1)) : QString();
}

FileIdentity identity(const QString& path, bool followLinks)
{
    FileIdentity id;
    // Backup semantics let a folder be opened too. The access of 0 below asks for attributes only,
    // so the right to read the contents is not needed.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return id;
    BY_HANDLE_FILE_INFORMATION info {};
    if (GetFileInformationByHandle(h, &info)) {
        id.exists = true;
        id.regular = !(info.dwFileAttributes
                       & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
        id.device = info.dwVolumeSerialNumber;
        // The cast comes before the shift because a 32-bit value cannot be shifted by 32. High 1
        // and low 2 give 0x100000002.
        id.index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(h);
    return id;
}

QString modulePathOf(const void* address)
{
    HMODULE module = nullptr;
    // The first flag makes the call read the pointer as an address inside a module, not as a name;
    // the second leaves the reference count alone, so nothing has to be released.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    std::vector<wchar_t> name(32768);
    const DWORD n = GetModuleFileNameW(module, name.data(), DWORD(name.size()));
    // A result equal to the buffer size means the path was cut off, so it is refused.
    if (n == 0 || n >= name.size()) return {};
    return QFileInfo(QString::fromWCharArray(name.data(), int(n))).canonicalFilePath();
}

long peakMemoryKb()
{
    PROCESS_MEMORY_COUNTERS counters {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return long(counters.PeakWorkingSetSize / 1024);
}

QByteArray enginePath(const QString& path) { return QDir::toNativeSeparators(path).toUtf8(); }

QString errorText(int error)
{
    switch (error) {
    case EBUSY: return QStringLiteral("the file is in use by another program");
    case EOPNOTSUPP: return QStringLiteral("not supported by this file system");
    case EXDEV: return QStringLiteral("not on the same drive");
    case EMLINK: return QStringLiteral("too many names for one file");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

#else

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Reads errno only after a failure, since success does not reset it. The path temporaries in the
// argument live until the whole expression ends, so freeing them cannot disturb errno first.
int result(int rc) { return rc == 0 ? 0 : errno; }

}  // namespace

int LockedFile::createNew(const QString& path)
{
    close();
    // O_CLOEXEC matters for the lock as well: a descriptor inherited by an exec'd program would
    // keep the flock held after we close ours.
    const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno;
    m_fd = fd;
    return tryLock(Mode::Exclusive);
}

int LockedFile::open(const QString& path, bool create)
{
    close();
    // flock works on a read-only descriptor, so an existing file needs no write permission.
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    const int flags = create ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(native(path).constData(), flags, 0644);
    if (fd < 0) return errno;
    m_fd = fd;
    return 0;
}

int LockedFile::tryLock(Mode mode)
{
    if (m_fd < 0) return EBADF;
    if (::flock(m_fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
    // An interrupted call counts as "held by another", so the caller has one code for trying
    // again.
    return errno == EWOULDBLOCK || errno == EINTR ? EWOULDBLOCK : errno;
}

bool LockedFile::isOpen() const { return m_fd >= 0; }

void LockedFile::close()
{
    if (m_fd >= 0) ::close(m_fd);  // releases the lock
    m_fd = -1;
}

int renameReplacing(const QString& from, const QString& to)
{
    return result(::rename(native(from).constData(), native(to).constData()));
}

int hardLink(const QString& from, const QString& to)
{
    return result(::link(native(from).constData(), native(to).constData()));
}

int removeFile(const QString& path) { return result(::unlink(native(path).constData())); }

void syncFolder(const QString& folder)
{
    // A descriptor on the folder, never on a database file: closing one of those would drop
    // the engine's locks on it.
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure is not reported: a folder that cannot be opened is passed over.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void dropCachedPages(const QString& path)
{
    // The advice drops only pages already on the disk, so data just written has to be synced first
    // for it to take effect.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void setDefaultPermissions(const QString& path)
{
    // The mask can only be read by setting it, so the next call puts the old one back. With a mask
    // of 027, 0666 becomes 0640.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ::chmod(native(path).constData(), 0666 & ~mask);
}

int syncFile(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Kept before the close, which may change errno.
    const int error = result(::fsync(fd));
    ::close(fd);
    return error;
}

int syncDescriptor(int fd) { return fd < 0 ? EBADF : result(::fsync(fd)); }

int lockDescriptor(int fd)
{
    if (fd < 0) return EBADF;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    return errno == EWOULDBLOCK || errno == EINTR ? EWOULDBLOCK : errno;
}

int waitSocket(qintptr socket, bool forWrite, int timeoutMs)
{
    pollfd ready {int(socket), short(forWrite ? POLLOUT : POLLIN), 0};
    return ::poll(&ready, 1, timeoutMs);
}

QString loginName()
{
    // The entry lies in storage that a later lookup may overwrite, so the name is copied out at
    // once.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

FileIdentity identity(const QString& path, bool followLinks)
{
    FileIdentity id;
    struct stat st {};
    const QByteArray name = native(path);
    if ((followLinks ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0) return id;
    id.exists = true;
    id.regular = S_ISREG(st.st_mode);
    // Inode numbers are unique only within one device, so sameFile() needs both values.
    id.device = quint64(st.st_dev);
    id.index = quint64(st.st_ino);
    return id;
}

QString modulePathOf(const void* address)
{
    Dl_info info {};
    // Unlike most calls here, dladdr returns 0 for failure.
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

long peakMemoryKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux already gives this in KiB, so nothing is divided as it is on Windows.
    return usage.ru_maxrss;
}

QByteArray enginePath(const QString& path) { return QFile::encodeName(path); }

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

#endif

// EPERM is what Linux gives when the file system has no hard links. EACCES is left out: a missing
// right to the folder is a real failure, not a lack of support.
bool noHardLinks(int error)
{
    return error == EXDEV || error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

}  // namespace platform
