#pragma once
// A file written beside the one the clerk chose and renamed over it only when it is
// complete, so a cancelled or failed export never leaves a partial file under the chosen
// name, and an older file of that name stays as it was until the new one is whole.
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
    // Gives the side file the target's name (replacing a file there); false on failure,
    // when the side file is removed.
    bool commit();
    // Removes the side file.
    void discard();

private:
    QString m_target;
    QString m_path;
    bool m_committed = false;
};

}  // namespace reports::engine
