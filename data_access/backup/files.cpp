// The files around a backup and a restore: the live file and the engine's side files beside
// it, the temporary files beside a target, the leftovers of killed runs, and the rename that
// puts a complete file in place.
#include "data_access/backup/steps.h"

#include "data_access/database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace data::backup {

namespace steps {

namespace {

// The kind of failure a system errno stands for.
Outcome outcomeOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return Outcome::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return Outcome::ReadOnly;
    case EBUSY: return Outcome::Busy;  // Windows: the file is open in another program
    default: return Outcome::Failed;
    }
}

std::filesystem::path fsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

const char* const kSideSuffixes[] = {"-journal", "-wal", "-shm"};

// Removes the side files a file that is about to be replaced left beside its name, so that
// no reader takes them for its successor's.
bool removeSideFiles(const QString& path, BackupResult* r)
{
    for (const char* suffix : kSideSuffixes) {
        const QString side = path + QLatin1String(suffix);
        // A name too long for the system has nothing under it.
        const int error = platform::removeFile(side);
        if (error != 0 && error != ENOENT && error != ENAMETOOLONG)
            return systemFail(r, error, QStringLiteral("cannot remove ") + side);
    }
    return true;
}

// Short, so that a target name near the system's limit still has room beside it.
const QRegularExpression& temporaryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.vorlan-[0-9a-z]{8}\\.part(-journal)?$"));
    return pattern;
}

}  // namespace

bool fail(BackupResult* r, Outcome outcome, const QString& why)
{
    r->outcome = outcome;
    r->detail = why;
    return false;
}

Outcome outcomeOf(const StoreError& e)
{
    switch (e.kind()) {
    case StoreError::Kind::Busy: return Outcome::Busy;
    case StoreError::Kind::DiskFull: return Outcome::DiskFull;
    case StoreError::Kind::ReadOnly: return Outcome::ReadOnly;
    case StoreError::Kind::Unreachable: return Outcome::Unreachable;
    default: return Outcome::Failed;
    }
}

bool storeFail(BackupResult* r, const StoreError& e, const QString& what)
{
    return fail(r, outcomeOf(e), what + QStringLiteral(": ") + e.detail());
}

bool systemFail(BackupResult* r, int error, const QString& what)
{
    return fail(r, outcomeOfErrno(error), what + QStringLiteral(": ") + platform::errorText(error));
}

Share part(const BackupProgress& progress, double from, double to)
{
    if (!progress) return {};
    return [=](double share) { return progress(from + (to - from) * share); };
}

void closeShared()
{
    // The program's own connection belongs to the windows' thread: a run on a worker has that
    // thread close it, and waits until it has.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        Database::close();
        return;
    }
    QMetaObject::invokeMethod(
        application, [] { Database::close(); }, Qt::BlockingQueuedConnection);
}

bool sameFile(const QString& a, const QString& b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(fsPath(a), fsPath(b), ec) && !ec) return true;
    // Files that do not exist (yet) are the same when their folder and name are.
    auto name = [](const QString& path) {
        const QFileInfo info(path);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    };
    return name(a) == name(b);
}

bool isLiveFile(const QString& path)
{
    const QString live = Database::databasePath();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        if (sameFile(path, live + QLatin1String(suffix))) return true;
    }
    return false;
}

QString liveFolder() { return QFileInfo(Database::databasePath()).absolutePath(); }

QString realLivePath()
{
    const QString live = Database::databasePath();
    if (!QFileInfo(live).isSymLink()) return live;
    const QString real = QFileInfo(live).canonicalFilePath();
    return real.isEmpty() ? live : real;
}

void dropCachedPages(const QString& path)
{
    // The file itself is unchanged: its replacement just does not push other files out of
    // memory first.
    if (isLiveFile(path) || !QFileInfo(path).isFile()) return;
    platform::dropCachedPages(path);
}

QString sideFileBeside(const QString& path)
{
    for (const char* suffix : kSideSuffixes) {
        const QString side = path + QLatin1String(suffix);
        const QFileInfo entry(side);
        // A link that leads nowhere is still a name beside the file.
        if (entry.exists() || entry.isSymLink()) return side;
    }
    return {};
}

QString temporaryName()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString name = QStringLiteral(".vorlan-");
    for (int i = 0; i < 8; ++i) name += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    return name + QStringLiteral(".part");
}

TemporaryFile::~TemporaryFile()
{
    if (!m_file.isOpen()) return;
    if (!m_kept) {
        // A journal the engine left beside a fresh database goes with it.
        platform::removeFile(m_path + QStringLiteral("-journal"));
        platform::removeFile(m_path);
    }
    m_file.close();
}

bool TemporaryFile::create(const QString& folder, BackupResult* r)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString path = QDir(folder).filePath(temporaryName());
        const int error = m_file.createNew(path);
        if (error == EEXIST) continue;
        if (!m_file.isOpen()) return systemFail(r, error, QStringLiteral("cannot write in ") + folder);
        m_path = path;
        return true;
    }
    return fail(r, Outcome::Failed, QStringLiteral("no free temporary name in ") + folder);
}

// Regular files named by our temporary pattern that no running backup or restore holds.
void removeLeftovers(const QString& folder)
{
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    const platform::FileIdentity live = platform::identity(Database::databasePath(), true);
    // The files first, then the journals whose file is gone: a journal of a file that a run
    // is writing belongs to that run.
    QStringList ordered;
    for (const QString& name : names)
        if (!name.endsWith(QLatin1String("-journal"))) ordered << name;
    for (const QString& name : names)
        if (name.endsWith(QLatin1String("-journal"))) ordered << name;
    for (const QString& name : ordered) {
        if (!temporaryPattern().match(name).hasMatch()) continue;
        if (name.endsWith(QLatin1String("-journal"))
            && QFileInfo::exists(QDir(folder).filePath(name.chopped(int(strlen("-journal"))))))
            continue;
        const QString path = QDir(folder).filePath(name);
        const platform::FileIdentity st = platform::identity(path, false);
        if (!st.exists || !st.regular) continue;
        if (st.sameFile(live)) {
            // A second name of the live file, left between keeping it and renaming that
            // copy: never opened, since closing a descriptor of it would drop our locks.
            platform::removeFile(path);
            continue;
        }
        platform::LockedFile file;
        if (file.open(path, false) != 0) continue;
        if (file.tryLock(platform::LockedFile::Mode::Exclusive) == 0) platform::removeFile(path);
    }
}

bool resolveTarget(const QString& chosen, QString* target, BackupResult* r)
{
    if (chosen.isEmpty()) return fail(r, Outcome::Failed, QStringLiteral("no target"));
    *target = QFileInfo(chosen).absoluteFilePath();
    for (int depth = 0; QFileInfo(*target).isSymLink(); ++depth) {
        if (depth > 40) return fail(r, Outcome::Failed, QStringLiteral("a loop of links"));
        *target = QFileInfo(*target).symLinkTarget();
    }
    // Renaming a copy over the live file would cut the program off from its own data.
    if (isLiveFile(chosen) || isLiveFile(*target))
        return fail(r, Outcome::Failed, QStringLiteral("the target is the live database"));
    const QFileInfo info(*target);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) return fail(r, Outcome::Failed, QStringLiteral("no such folder: ") + folder);
    if (info.isDir()) return fail(r, Outcome::Failed, QStringLiteral("the target is a folder: ") + *target);
    if (info.exists()
        && (!info.isWritable() || !(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther))))
        return fail(r, Outcome::Failed, QStringLiteral("the target is write-protected: ") + *target);
    return true;
}

bool replaceTarget(TemporaryFile& temp, const QString& target, BackupResult* r)
{
    const QFileInfo info(target);
    // A new file is for its owner only.
    if (info.exists()) QFile::setPermissions(temp.path(), info.permissions());
    // A journal or log the older file left would be taken for the new file's.
    if (!removeSideFiles(target, r)) {
        r->outcome = Outcome::Failed;
        return false;
    }
    if (!renameOver(temp.path(), target, r)) {
        if (r->outcome == Outcome::ReadOnly) r->outcome = Outcome::Failed;
        return false;
    }
    temp.kept();
    platform::syncFolder(info.absolutePath());
    return true;
}

bool renameOver(const QString& from, const QString& to, BackupResult* r)
{
    if (const int error = platform::renameReplacing(from, to))
        return systemFail(r, error, QStringLiteral("cannot rename %1 to %2").arg(from, to));
    return true;
}

QString damagedPath(const QString& folder)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QDir(folder).filePath(damagedCopyPrefix() + stamp);
    QString path = base + QStringLiteral(".mdb");
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = base + QStringLiteral("-%1.mdb").arg(n);
    return path;
}

bool linkTemporary(const QString& from, QString* linked, int* error, BackupResult* r)
{
    const QString folder = QFileInfo(from).absolutePath();
    *error = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString path = QDir(folder).filePath(temporaryName());
        *error = platform::hardLink(from, path);
        if (*error == 0) {
            *linked = path;
            return true;
        }
        if (*error != EEXIST) return systemFail(r, *error, QStringLiteral("cannot keep the live file"));
    }
    return fail(r, Outcome::Failed, QStringLiteral("no free temporary name"));
}

}  // namespace steps

QString safetyCopyPath() { return QDir(steps::liveFolder()).filePath(QStringLiteral("DataBase.before-restore.mdb")); }

QString damagedCopyPrefix() { return QStringLiteral("DataBase.damaged-"); }

bool isTemporaryName(const QString& fileName) { return steps::temporaryPattern().match(fileName).hasMatch(); }

}  // namespace data::backup
