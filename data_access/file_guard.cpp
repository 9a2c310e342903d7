/*
 * Puts a layer between SQLite and the system's file layer, so that a database file that has been
 * renamed over or removed is neither rolled back from a journal nor locked for a commit.
 * guardDatabaseFiles() registers the layer as the default one; from then on guardOpen() wraps each
 * file the engine opens through it and gives it a methods table from guardMethods(). The calls
 * reach the system's file unchanged, except that a main database's exclusive lock and
 * reserved-lock check also ask whether the file is still at its path. The shared state is the
 * system layer's pointer, set before registration, and the list of methods tables, kept under a
 * mutex.
 */
#include "data_access/file_guard.h"

#include <sqlite3.h>

#include <mutex>

namespace data {

namespace {

sqlite3_vfs* g_system = nullptr;  // the file layer under ours
// The engine keeps a pointer to this struct once it is registered, so it must live as long as the
// program.
sqlite3_vfs g_guard {};

// The engine sees only `base`, which must stay the first member: realOf() casts the engine's
// pointer straight back to this struct.
struct GuardFile {
    sqlite3_file base;
    sqlite3_file* real;  // the system layer's file, stored right after this struct
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<GuardFile*>(f)->real; }
const sqlite3_io_methods* methodsOf(sqlite3_file* f) { return realOf(f)->pMethods; }

// Whether the database file of `f` is no longer the file at its path (a restore renamed
// another file over it, or it was removed).
bool replacedAtItsPath(sqlite3_file* f)
{
    int moved = 0;
    return methodsOf(f)->xFileControl(realOf(f), SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

int guardClose(sqlite3_file* f)
{
    sqlite3_file* r = realOf(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int guardRead(sqlite3_file* f, void* buffer, int n, sqlite3_int64 offset)
{
    return methodsOf(f)->xRead(realOf(f), buffer, n, offset);
}
int guardWrite(sqlite3_file* f, const void* buffer, int n, sqlite3_int64 offset)
{
    return methodsOf(f)->xWrite(realOf(f), buffer, n, offset);
}
int guardTruncate(sqlite3_file* f, sqlite3_int64 size) { return methodsOf(f)->xTruncate(realOf(f), size); }
int guardSync(sqlite3_file* f, int flags) { return methodsOf(f)->xSync(realOf(f), flags); }
int guardFileSize(sqlite3_file* f, sqlite3_int64* size) { return methodsOf(f)->xFileSize(realOf(f), size); }
int guardUnlock(sqlite3_file* f, int level) { return methodsOf(f)->xUnlock(realOf(f), level); }
int guardFileControl(sqlite3_file* f, int op, void* arg) { return methodsOf(f)->xFileControl(realOf(f), op, arg); }
int guardSectorSize(sqlite3_file* f) { return methodsOf(f)->xSectorSize(realOf(f)); }
int guardDeviceCharacteristics(sqlite3_file* f) { return methodsOf(f)->xDeviceCharacteristics(realOf(f)); }
int guardShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p)
{
    return methodsOf(f)->xShmMap(realOf(f), region, size, extend, p);
}
int guardShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return methodsOf(f)->xShmLock(realOf(f), offset, n, flags);
}
void guardShmBarrier(sqlite3_file* f) { methodsOf(f)->xShmBarrier(realOf(f)); }
int guardShmUnmap(sqlite3_file* f, int deleteFlag) { return methodsOf(f)->xShmUnmap(realOf(f), deleteFlag); }
int guardFetch(sqlite3_file* f, sqlite3_int64 offset, int n, void** p)
{
    return methodsOf(f)->xFetch(realOf(f), offset, n, p);
}
int guardUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return methodsOf(f)->xUnfetch(realOf(f), offset, p);
}

// The engine plays a journal back only when no connection holds the reserved lock of the
// database: for a replaced file, one always does.
int guardCheckReservedLock(sqlite3_file* f, int* reserved)
{
    const int rc = methodsOf(f)->xCheckReservedLock(realOf(f), reserved);
    // Only a successful "nobody holds it" is overridden, so an error reaches the engine as it is,
    // and the path is not looked at when a lock was found anyway.
    if (rc == SQLITE_OK && !*reserved && replacedAtItsPath(f)) *reserved = 1;
    return rc;
}

// The exclusive lock (a commit, or playing a journal back) is looked at once it is held:
// from then on no restore can rename a file over the path, so a file still at its path
// pairs only with its own journal.
int guardLock(sqlite3_file* f, int level)
{
    const int rc = methodsOf(f)->xLock(realOf(f), level);
    // Lower levels pass without a look, so a connection can go on reading the replaced file it has
    // open.
    if (rc == SQLITE_OK && level == SQLITE_LOCK_EXCLUSIVE && replacedAtItsPath(f)) {
        // The exclusive lock was really taken, so it is lowered before the refusal; otherwise it
        // would stay held although the engine was told it did not get it. Shared is one of the two
        // levels xUnlock accepts, the other being none.
        methodsOf(f)->xUnlock(realOf(f), SQLITE_LOCK_SHARED);
        return SQLITE_BUSY;
    }
    return rc;
}

// Every file passes through; a main database file gets the lock rules above.
sqlite3_io_methods methodsFor(const sqlite3_io_methods* real, bool database)
{
    sqlite3_io_methods m {};
    m.iVersion = real->iVersion;
    m.xClose = guardClose;
    m.xRead = guardRead;
    m.xWrite = guardWrite;
    m.xTruncate = guardTruncate;
    m.xSync = guardSync;
    m.xFileSize = guardFileSize;
    m.xLock = database ? guardLock : [](sqlite3_file* f, int level) { return methodsOf(f)->xLock(realOf(f), level); };
    m.xUnlock = guardUnlock;
    m.xCheckReservedLock = database ? guardCheckReservedLock : [](sqlite3_file* f, int* reserved) {
        return methodsOf(f)->xCheckReservedLock(realOf(f), reserved);
    };
    m.xFileControl = guardFileControl;
    m.xSectorSize = guardSectorSize;
    m.xDeviceCharacteristics = guardDeviceCharacteristics;
    // The version says which members exist: those for shared memory from 2 on, those for mapped
    // reads from 3 on, so an older table must not be read further. A missing method stays null,
    // since the engine tests the pointer to learn whether write-ahead logging is possible.
    if (real->iVersion >= 2) {
        m.xShmMap = real->xShmMap ? guardShmMap : nullptr;
        m.xShmLock = real->xShmLock ? guardShmLock : nullptr;
        m.xShmBarrier = real->xShmBarrier ? guardShmBarrier : nullptr;
        m.xShmUnmap = real->xShmUnmap ? guardShmUnmap : nullptr;
    }
    if (real->iVersion >= 3) {
        m.xFetch = real->xFetch ? guardFetch : nullptr;
        m.xUnfetch = real->xUnfetch ? guardUnfetch : nullptr;
    }
    return m;
}

// The system layer gives one methods table to all its files of a kind; ours are made once
// per table and kind, and live as long as the program.
const sqlite3_io_methods* guardMethods(const sqlite3_io_methods* real, bool database)
{
    static std::mutex lock;
    struct Entry {
        const sqlite3_io_methods* real;
        bool database;
        sqlite3_io_methods ours;
    };
    // A fixed array, because open files keep pointers into it: a container that moved its entries
    // would leave them dangling. If a database and its journal share one system table, they take
    // entries 0 and 1, and later opens of either kind find these again. A seventeenth pair gets
    // null, which guardOpen() turns into a failed open.
    static Entry entries[16];
    static int count = 0;
    const std::lock_guard<std::mutex> hold(lock);
    for (int i = 0; i < count; ++i)
        if (entries[i].real == real && entries[i].database == database) return &entries[i].ours;
    if (count == int(std::size(entries))) return nullptr;
    entries[count] = {real, database, methodsFor(real, database)};
    return &entries[count++].ours;
}

// `name` is handed on as the very pointer received, because SQLite finds a file's URI parameters
// in the memory behind it; a copy of the text would lose them.
int guardOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<GuardFile*>(f);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->real->pMethods = nullptr;
    const int rc = g_system->xOpen(g_system, name, file->real, flags, outFlags);
    // The engine calls xClose whenever the methods pointer is set, even after a failed open. So
    // `base` gets methods exactly when the system's file has them, whatever `rc` says.
    if (!file->real->pMethods) return rc;  // nothing to close
    const sqlite3_io_methods* methods = guardMethods(file->real->pMethods, (flags & SQLITE_OPEN_MAIN_DB) != 0);
    if (!methods) {
        // With `base` still without methods the engine will not close this file, so it is closed
        // here.
        file->real->pMethods->xClose(file->real);
        file->real->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    file->base.pMethods = methods;
    return rc;
}

int guardDelete(sqlite3_vfs*, const char* name, int syncDir) { return g_system->xDelete(g_system, name, syncDir); }
int guardAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_system->xAccess(g_system, name, flags, out);
}
int guardFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_system->xFullPathname(g_system, name, n, out);
}
void* guardDlOpen(sqlite3_vfs*, const char* name) { return g_system->xDlOpen(g_system, name); }
void guardDlError(sqlite3_vfs*, int n, char* out) { g_system->xDlError(g_system, n, out); }
void (*guardDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_system->xDlSym(g_system, handle, symbol);
}
void guardDlClose(sqlite3_vfs*, void* handle) { g_system->xDlClose(g_system, handle); }
int guardRandomness(sqlite3_vfs*, int n, char* out) { return g_system->xRandomness(g_system, n, out); }
int guardSleep(sqlite3_vfs*, int micros) { return g_system->xSleep(g_system, micros); }
int guardCurrentTime(sqlite3_vfs*, double* now) { return g_system->xCurrentTime(g_system, now); }
int guardGetLastError(sqlite3_vfs*, int n, char* out) { return g_system->xGetLastError(g_system, n, out); }
int guardCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) { return g_system->xCurrentTimeInt64(g_system, now); }

}  // namespace

void guardDatabaseFiles()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Must come before the registration below: afterwards the default would be the guard
        // itself, and each call would go round forever. call_once also keeps a second call from
        // doing this.
        g_system = sqlite3_vfs_find(nullptr);
        if (!g_system) return;
        g_guard.iVersion = 2;
        // The engine allocates this many bytes per file: if GuardFile takes 16 and the system's
        // file 120, it gives 136, and the system's file starts at byte 16.
        g_guard.szOsFile = int(sizeof(GuardFile)) + g_system->szOsFile;
        g_guard.mxPathname = g_system->mxPathname;
        g_guard.zName = "vorlan-guard";
        g_guard.xOpen = guardOpen;
        g_guard.xDelete = guardDelete;
        g_guard.xAccess = guardAccess;
        g_guard.xFullPathname = guardFullPathname;
        g_guard.xDlOpen = guardDlOpen;
        g_guard.xDlError = guardDlError;
        g_guard.xDlSym = guardDlSym;
        g_guard.xDlClose = guardDlClose;
        g_guard.xRandomness = guardRandomness;
        g_guard.xSleep = guardSleep;
        g_guard.xCurrentTime = guardCurrentTime;
        g_guard.xGetLastError = guardGetLastError;
        g_guard.xCurrentTimeInt64 =
            g_system->iVersion >= 2 && g_system->xCurrentTimeInt64 ? guardCurrentTimeInt64 : nullptr;
        // Version 1 has no 64-bit clock, so the engine uses xCurrentTime instead.
        if (!g_guard.xCurrentTimeInt64) g_guard.iVersion = 1;
        // The 1 makes it the default for connections opened later without naming a layer, as
        // SideCount::run() does; one already open keeps the layer it started with.
        sqlite3_vfs_register(&g_guard, 1);
    });
}

}  // namespace data
