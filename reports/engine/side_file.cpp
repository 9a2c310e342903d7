#include "reports/engine/side_file.h"

#include "platform/platform_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>

namespace reports::engine {

namespace {

// Removes the regular file at path unless another open file holds its lock.
void removeUnlessHeld(const QString& path)
{
    if (!platform::identity(path, false).regular) return;
    platform::LockedFile held;
    if (held.open(path, false) != 0) return;
    if (held.tryLock(platform::LockedFile::Mode::Exclusive) != 0) return;
    held.close();
    platform::removeFile(path);
}

bool isDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// Whether a write of `size` more bytes failed for want of room: the system said so, or the
// disk holds less than that.
bool failedForRoom(int error, const QString& folder, qint64 size)
{
    if (isDiskFull(error)) return true;
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < size;
}

const QRegularExpression& sideFilePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.(xlsx|pdf)\\.[A-Za-z0-9]{6}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Whether a file name is one QSaveFile writes the target under before it renames it (where the
// file system cannot make a file without a name): the target's name and six letters or digits.
bool isSaveFileName(const QString& fileName, const QString& targetName)
{
    if (fileName.size() != targetName.size() + 7 || !fileName.startsWith(targetName + QLatin1Char('.'))) return false;
    for (qsizetype i = targetName.size() + 1; i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

// Removes what killed exports left in the folder: their side files, and the temporary
// files of the target's own name that no running export holds.
void removeLeftovers(const QString& folder, const QString& targetName)
{
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names)
        if (isSideFileName(name) || isSaveFileName(name, targetName)) removeUnlessHeld(QDir(folder).filePath(name));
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
    m_held.close();
}

QString SideFile::folder() const { return QFileInfo(m_target).absolutePath(); }

bool SideFile::create()
{
    const QFileInfo target(m_target);
    if (target.fileName().isEmpty()) return false;
    removeLeftovers(target.absolutePath(), target.fileName());
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString path =
            target.absoluteDir().filePath(QStringLiteral(".%1.%2").arg(target.fileName(), randomTail()));
        if (const int error = m_held.createNew(path); error != 0) {
            m_held.close();
            if (error == EEXIST) continue;
            m_diskFull = isDiskFull(error);
            return false;
        }
        m_path = path;
        return true;
    }
    return false;
}

bool SideFile::commit()
{
    if (m_path.isEmpty() || !m_held.isOpen()) return false;
    // The finished file goes through QSaveFile: written beside the target, synced, and renamed
    // over it in one step, with the mode of the file it replaces or a new file's usual one (the
    // umask). A target that is a folder, or a folder that cannot be written, is refused.
    QFile written(m_path);
    QSaveFile out(m_target);
    int error = 0;
    bool copied = written.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    const qint64 size = written.size();
    if (copied) {
        // The temporary file is held like a side file while it is written (see removeLeftovers).
        platform::lockDescriptor(out.handle());
        QByteArray chunk;
        while (copied && !(chunk = written.read(qint64(1) << 20)).isEmpty()) {
            errno = 0;
            copied = out.write(chunk) == chunk.size();
            if (!copied) error = errno;
        }
        copied = copied && written.error() == QFileDevice::NoError;
    }
    // QSaveFile syncs before the rename but does not say when the sync failed: the data would
    // then not be on the disk.
    if (copied) {
        if (const int failed = platform::syncDescriptor(out.handle()); failed != 0) {
            error = failed;
            copied = false;
        }
    }
    if (copied) {
        errno = 0;
        copied = out.commit();
        if (!copied) error = errno;
    } else {
        out.cancelWriting();
    }
    written.close();  // (Windows removes no file that is open without leave to)
    if (!copied) {
        m_diskFull = failedForRoom(error, folder(), size);
        discard();
        return false;
    }
    discard();  // the side file, now copied
    m_committed = true;
    return true;
}

void SideFile::discard()
{
    // Let go of it first: Windows keeps a removed file that is still open in its folder.
    m_held.close();
    if (!m_path.isEmpty()) QFile::remove(m_path);
    m_path.clear();
}

}  // namespace reports::engine
