#include "reports/engine/side_file.h"

#include "platform/platform_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace reports::engine {

SideFile::SideFile(QString target) : m_target(std::move(target)) {}

SideFile::~SideFile()
{
    if (!m_committed) discard();
}

bool SideFile::create()
{
    const QFileInfo target(m_target);
    if (target.fileName().isEmpty()) return false;
    QTemporaryFile file(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!file.open()) return false;
    file.setAutoRemove(false);
    m_path = file.fileName();
    file.close();
    return true;
}

bool SideFile::commit()
{
    if (m_path.isEmpty()) return false;
    // The rename replaces a file of the target's name in one step; it refuses a folder.
    if (platform::renameReplacing(m_path, m_target) != 0) {
        discard();
        return false;
    }
    m_committed = true;
    return true;
}

void SideFile::discard()
{
    if (!m_path.isEmpty()) QFile::remove(m_path);
    m_path.clear();
}

}  // namespace reports::engine
