#pragma once
// Benchmark schools built once and kept between runs: making a school of a million students
// takes longer than measuring it. A school lives under $VORLAN_BENCH_CACHE (default
// /tmp/vorlan-bench-cache/) in a folder named by its kind, its size, the version of the code
// that fills it and a digest of the pristine database it starts from, so that a changed
// schema or generator builds a new one. It is built under a temporary name and renamed into
// place when whole; a benchmark that changes its school works on a copy (copyOf).
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace school_cache {

inline QString cacheRoot()
{
    const QString root = qEnvironmentVariable("VORLAN_BENCH_CACHE", QStringLiteral("/tmp/vorlan-bench-cache"));
    QDir().mkpath(root);
    return root;
}

inline QString digestOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("none");
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex().left(10));
}

// The program folder of a cached school; make(folder) fills a new folder (it holds nothing
// yet) when none is cached. generator: the version of make's code, raised when it changes.
inline QString cachedSchool(const QString& kind, int students, int generator, const QString& pristine,
                            const std::function<void(const QString& folder)>& make)
{
    const QString name = QStringLiteral("%1-%2-g%3-%4").arg(kind).arg(students).arg(generator).arg(digestOf(pristine));
    const QString folder = QDir(cacheRoot()).filePath(name);
    if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("data/DataBase.mdb")))) return folder;
    const QString building = folder + QStringLiteral(".building-%1").arg(::getpid());
    QDir(building).removeRecursively();
    std::fprintf(stderr, "building the school %s (kept for later runs)...\n", qPrintable(name));
    make(building);
    if (::rename(QFile::encodeName(building).constData(), QFile::encodeName(folder).constData()) != 0) {
        // Another run built it meanwhile: use that one.
        QDir(building).removeRecursively();
        if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("data/DataBase.mdb")))) {
            std::fprintf(stderr, "cannot keep the school %s\n", qPrintable(folder));
            std::exit(1);
        }
    }
    return folder;
}

// A program folder holding a copy of the school's database, for a benchmark that changes it.
inline void copyOf(const QString& school, const QString& folder)
{
    QDir(folder).mkpath(QStringLiteral("data"));
    const QString to = QDir(folder).filePath(QStringLiteral("data/DataBase.mdb"));
    QFile::remove(to);
    if (!QFile::copy(QDir(school).filePath(QStringLiteral("data/DataBase.mdb")), to)) {
        std::fprintf(stderr, "cannot copy the school %s\n", qPrintable(school));
        std::exit(1);
    }
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    // On the disk before any benchmark writes to it: the first commit would otherwise wait
    // for the whole copy to be written out.
    QFile copy(to);
    if (copy.open(QIODevice::ReadOnly)) ::fsync(copy.handle());
}

}  // namespace school_cache
