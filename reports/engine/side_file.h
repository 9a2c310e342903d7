#pragma once
// A file written beside the one the clerk chose and renamed over it only when it is
// complete, so a cancelled or failed export never leaves a partial file under the chosen
// name, and an older file of that name stays as it was until the new one is whole.
//
// The writers (the PDF printer, the spreadsheet library) write to the side file by its name. It
// is hidden (".NAME.XXXXXX") and held with an advisory lock while it is written; making one
// first removes the side files of exports that were killed in that folder (those no running
// export holds). On commit its bytes go to the target through QSaveFile, which syncs them and
// renames them over the target in one step: the finished file gets the mode of the file it
// replaces, or the usual mode of a new file (the process's umask).
#include "platform/platform_files.h"

#include <QString>

namespace reports::engine {

class SideFile {
public:
    explicit SideFile(QString target);
    ~SideFile();  // removes the side file unless committed
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    // Makes a fresh, empty side file in the target's folder; false when that folder
    // cannot be written.
    bool create();
    // The side file's path, to write to.
    const QString& path() const { return m_path; }
    // The folder the side file is in (for a writer's own temporary files).
    QString folder() const;
    // Writes the side file's bytes to the target through QSaveFile (replacing a file there)
    // and removes the side file; false on failure, when the target is as it was.
    bool commit();
    // Removes the side file.
    void discard();
    // Whether the last failure was the disk's lack of room.
    bool diskFull() const { return m_diskFull; }

private:
    QString m_target;
    QString m_path;
    platform::LockedFile m_held;  // holds the lock
    bool m_committed = false;
    bool m_diskFull = false;
};

// Whether a file name is one a side file of an export is written under.
bool isSideFileName(const QString& fileName);

}  // namespace reports::engine
