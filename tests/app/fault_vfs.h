#pragma once
// A test-only SQLite file system that fails on command: wrapped over the default one, it
// counts every write, sync and truncate of every file the engine opens (databases, journals,
// backup files) and fails the Nth of them. Installed as the default file system, so the
// program's own connection goes through it as well.
//
//   fault_vfs::install();          // before the first connection opens
//   fault_vfs::arm(5);             // the 5th step fails
//   fault_vfs::arm(5, true);       // the 5th and every later step fails (a full disk)
//   fault_vfs::arm(1, true, true); // every write fails with SQLITE_FULL, as the disk says it
//   ... run the operation ...
//   fault_vfs::disarm(); fault_vfs::fired();
#include <sqlite3.h>

#include <cstring>

namespace fault_vfs {

struct State {
    sqlite3_vfs* real = nullptr;
    long long steps = 0;  // writes, syncs and truncates since arm()
    long long failAt = 0;  // 0: never
    bool sticky = false;  // fail every step from failAt on
    bool full = false;  // writes fail as on a full disk (SQLITE_FULL), not as I/O errors
    bool fired = false;
};

inline State& state()
{
    static State s;
    return s;
}

// Whether this step fails.
inline bool failNow()
{
    State& s = state();
    ++s.steps;
    if (s.failAt <= 0) return false;
    if (s.steps == s.failAt || (s.sticky && s.steps > s.failAt)) {
        s.fired = true;
        return true;
    }
    return false;
}

struct File {
    sqlite3_file base;
    sqlite3_file* real;  // the real file's storage follows this struct
};

inline sqlite3_file* realFile(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

inline int xClose(sqlite3_file* f)
{
    sqlite3_file* r = realFile(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
inline int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off)
{
    return realFile(f)->pMethods->xRead(realFile(f), buf, n, off);
}
inline int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off)
{
    if (failNow()) return state().full ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return realFile(f)->pMethods->xWrite(realFile(f), buf, n, off);
}
inline int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (failNow()) return SQLITE_IOERR_TRUNCATE;
    return realFile(f)->pMethods->xTruncate(realFile(f), size);
}
// Syncs are counted and may fail, but none waits for the disk: no test here cuts the power,
// and the loops run thousands of them.
inline int xSync(sqlite3_file*, int) { return failNow() ? SQLITE_IOERR_FSYNC : SQLITE_OK; }
inline int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return realFile(f)->pMethods->xFileSize(realFile(f), size);
}
inline int xLock(sqlite3_file* f, int lock) { return realFile(f)->pMethods->xLock(realFile(f), lock); }
inline int xUnlock(sqlite3_file* f, int lock) { return realFile(f)->pMethods->xUnlock(realFile(f), lock); }
inline int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return realFile(f)->pMethods->xCheckReservedLock(realFile(f), out);
}
inline int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return realFile(f)->pMethods->xFileControl(realFile(f), op, arg);
}
inline int xSectorSize(sqlite3_file* f) { return realFile(f)->pMethods->xSectorSize(realFile(f)); }
inline int xDeviceCharacteristics(sqlite3_file* f)
{
    return realFile(f)->pMethods->xDeviceCharacteristics(realFile(f));
}
inline int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return realFile(f)->pMethods->xShmMap(realFile(f), page, size, extend, out);
}
inline int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realFile(f)->pMethods->xShmLock(realFile(f), offset, n, flags);
}
inline void xShmBarrier(sqlite3_file* f) { realFile(f)->pMethods->xShmBarrier(realFile(f)); }
inline int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return realFile(f)->pMethods->xShmUnmap(realFile(f), deleteFlag);
}
inline int xFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out)
{
    return realFile(f)->pMethods->xFetch(realFile(f), off, n, out);
}
inline int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p)
{
    return realFile(f)->pMethods->xUnfetch(realFile(f), off, p);
}

inline const sqlite3_io_methods* ioMethods()
{
    static const sqlite3_io_methods methods = {
        3,
        xClose,
        xRead,
        xWrite,
        xTruncate,
        xSync,
        xFileSize,
        xLock,
        xUnlock,
        xCheckReservedLock,
        xFileControl,
        xSectorSize,
        xDeviceCharacteristics,
        xShmMap,
        xShmLock,
        xShmBarrier,
        xShmUnmap,
        xFetch,
        xUnfetch,
    };
    return &methods;
}

inline int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    std::memset(file->real, 0, static_cast<size_t>(state().real->szOsFile));
    const int rc = state().real->xOpen(state().real, name, file->real, flags, outFlags);
    if (rc == SQLITE_OK && file->real->pMethods) file->base.pMethods = ioMethods();
    return rc;
}

inline sqlite3_vfs* real() { return state().real; }
inline int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return real()->xDelete(real(), name, syncDir); }
inline int xAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return real()->xAccess(real(), name, flags, out);
}
inline int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return real()->xFullPathname(real(), name, n, out);
}
inline void* xDlOpen(sqlite3_vfs*, const char* name) { return real()->xDlOpen(real(), name); }
inline void xDlError(sqlite3_vfs*, int n, char* out) { real()->xDlError(real(), n, out); }
inline void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return real()->xDlSym(real(), h, sym); }
inline void xDlClose(sqlite3_vfs*, void* h) { real()->xDlClose(real(), h); }
inline int xRandomness(sqlite3_vfs*, int n, char* out) { return real()->xRandomness(real(), n, out); }
inline int xSleep(sqlite3_vfs*, int us) { return real()->xSleep(real(), us); }
inline int xCurrentTime(sqlite3_vfs*, double* out) { return real()->xCurrentTime(real(), out); }
inline int xGetLastError(sqlite3_vfs*, int n, char* out) { return real()->xGetLastError(real(), n, out); }
inline int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return real()->xCurrentTimeInt64(real(), out); }

// Makes the failing file system the default one; idempotent.
inline void install()
{
    static sqlite3_vfs vfs;
    if (state().real) return;
    sqlite3_initialize();
    sqlite3_vfs* r = sqlite3_vfs_find(nullptr);
    state().real = r;
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(File)) + r->szOsFile;
    vfs.mxPathname = r->mxPathname;
    vfs.zName = "fault";
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xDlOpen = xDlOpen;
    vfs.xDlError = xDlError;
    vfs.xDlSym = xDlSym;
    vfs.xDlClose = xDlClose;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&vfs, 1);
}

// Counts from zero; the failAt-th step fails (0: none, only counting).
inline void arm(long long failAt, bool sticky = false, bool full = false)
{
    State& s = state();
    s.steps = 0;
    s.failAt = failAt;
    s.sticky = sticky;
    s.full = full;
    s.fired = false;
}
inline void disarm() { state().failAt = 0; }
inline bool fired() { return state().fired; }
inline long long steps() { return state().steps; }

}  // namespace fault_vfs
