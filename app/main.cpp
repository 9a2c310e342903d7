// Vorlan1: the school records program. No command line, no configuration: the database is
// data/DataBase.mdb beside a portable program, /var/lib/vorlan1/DataBase.mdb for the installed
// one (data_access/records_place.h).
#include "app/backup_windows.h"
#include "app/main_window.h"
#include "app/splash.h"
#include "data_access/database.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"
#include "forms/app_setup.h"
#include "forms/message_box.h"
#include "forms/form.h"
#include "reports/register.h"
#include "screens/grades/register.h"
#include "screens/reference/register.h"
#include "screens/students/register.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    forms::setupApplication(application);
    // The installed program's desktop entry and icon (none beside a portable program).
    QGuiApplication::setDesktopFileName(QStringLiteral("ir.darvik.vorlan1"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ir.darvik.vorlan1")));

    // Every window of the program, known by its name.
    app::registerShellWindows();
    registerReferenceWindows();
    registerStudentWindows();
    registerGradeWindows();
    registerReports();
    app::registerBackupWindows();

    // A file of an older schema is upgraded when it is first opened: the clerk is told where
    // its old form is kept. (A file the program cannot open says so in the first window that
    // reads it.)
    if (!data::Database::onServer()) {
        try {
            data::Database::shared();
        } catch (const data::StoreError&) {
        }
        const QString copy = data::Database::takeUpgradeNotice();
        if (!copy.isEmpty()) forms::MsgBox(data::messages::databaseUpgraded(copy), forms::vbInformation);
    }

    app::showSplash();
    return application.exec();
}
