#include "data_access/backup/messages.h"

namespace data::backup {

namespace {

QString heldByAnother()
{
    return QStringLiteral("بانک اطلاعات در دست برنامه ديگري است. آن برنامه را ببنديد يا چند لحظه بعد دوباره امتحان "
                          "کنيد؛ اطلاعات دست نخورده است.");
}

QString diskFull()
{
    return QStringLiteral("فضاي ديسک پر است. جايي را خالي کنيد و دوباره امتحان کنيد؛ اطلاعات دست نخورده است.");
}

QString readOnly()
{
    return QStringLiteral("پرونده بانک اطلاعات يا پوشه آن فقط خواندني است. اجازه نوشتن بدهيد و دوباره امتحان کنيد؛ "
                          "اطلاعات دست نخورده است.");
}

}  // namespace

QString doneMessage(Job job)
{
    return job == Job::Backup ? QStringLiteral(" عمليات پشتيباني با موفقيت انجام شد ")
                              : QStringLiteral(" عمليات بازيابي فايل پشتيبان با موفقيت انجام شد ");
}

QString failureMessage(Job job, const BackupResult& result)
{
    switch (result.outcome) {
    case BackupOutcome::Done: return {};
    case BackupOutcome::Cancelled:
        // The clerk's own choice: the old backup is as it was. (A restore takes no cancel.)
        if (job == Job::Backup) return {};
        break;
    case BackupOutcome::Busy: return heldByAnother();
    case BackupOutcome::DiskFull: return diskFull();
    case BackupOutcome::Unreachable: return result.message;  // the store's sentence for the server
    case BackupOutcome::ReadOnly:
        // A backup's target that may not be written is a failed backup like any other.
        if (job == Job::Restore) return readOnly();
        break;
    case BackupOutcome::Failed: break;
    }
    return job == Job::Backup ? QStringLiteral(" عمليات پشتيباني با موفقيت انجام نشده است ")
                              : QStringLiteral(" عمليات بازيابي فايل پشتيبان با مشکل مواجه شده است ");
}

}  // namespace data::backup
