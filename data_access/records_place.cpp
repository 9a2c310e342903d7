/*
 * Settles where the records and the server conf lie from the program's own folder: the Debian
 * folder is tested first, then on Windows the setup's marker file, and a folder that matches
 * neither keeps both in its data subfolder.
 */
#include "data_access/records_place.h"

#include <QDir>
#include <QFileInfo>

namespace data {

namespace {

// The folder itself, whatever way it was named (a link, "..", a trailing slash).
QString realFolder(const QString& folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath() gives an empty string for a path that does not exist, so the cleaned
    // absolute path stands in for it.
    return real.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : real;
}

}  // namespace

RecordsPlace recordsPlace(const QString& programFolder)
{
    if (realFolder(programFolder) == QLatin1String(kDebianProgramFolder))
        return {QStringLiteral("/var/lib/vorlan1"), QStringLiteral("/etc/vorlan1/server.conf"), true};
#ifdef Q_OS_WIN
    if (QFileInfo::exists(QDir(programFolder).filePath(QLatin1String(kInstalledMarker)))) {
        QString shared = QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData"));
        if (shared.isEmpty()) shared = QStringLiteral("C:/ProgramData");
        const QString records = QDir(shared).filePath(QStringLiteral("Vorlan1"));
        return {records, QDir(records).filePath(QStringLiteral("server.conf")), true};
    }
#endif
    const QString data = QDir(programFolder).filePath(QStringLiteral("data"));
    return {data, QDir(data).filePath(QStringLiteral("server.conf")), false};
}

}  // namespace data
