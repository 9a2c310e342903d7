#pragma once
// What the clerk reads after a backup or a restore, each sentence once: the backup window's
// and the restore window's notice of success and of failure, and why a run failed where the
// notice of failure would not say it (another program holds the database, the disk is full,
// the file or its folder may not be written, the records server is out of reach).
#include "data_access/backup/backup.h"

#include <QString>

namespace data::backup {

enum class Job { Backup, Restore };

QString doneMessage(Job job);
// The sentence for a run that did not succeed; empty for a backup the clerk cancelled, which
// is told nothing.
QString failureMessage(Job job, const BackupResult& result);

}  // namespace data::backup
