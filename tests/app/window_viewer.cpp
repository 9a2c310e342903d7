// Opens one window of the program over a sample database, for looking at it under a virtual
// display: window_viewer NAME [SECONDS]. The main window shows maximized behind it, as in use.
// Not a test: scripts/screenshot.sh drives it to take pictures of single windows.
#include "app/backup_windows.h"
#include "app/main_window.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "forms/file_dialog.h"
#include "forms/form.h"
#include "forms/message_box.h"
#include "reports/register.h"
#include "screens/grades/register.h"
#include "screens/reference/register.h"
#include "screens/students/register.h"
#include "tests/support/scripted_services.h"
#include "tests/support/test_database.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    forms::setupApplication(application);
    app::registerShellWindows();
    app::registerBackupWindows();
    registerReferenceWindows();
    registerStudentWindows();
    registerGradeWindows();
    registerReports();

    testing_support::TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO Tbl_lessen VALUES (1, 'مطالعات اجتماعی و تاریخ معاصر ایران', 1, 2),"
                           " (2, 'ریاضی', 1, 4), (13, 'علوم تجربی', 1, 3)"));
    db.exec(QStringLiteral(
        "INSERT INTO Tbl_techer VALUES (101, 'سیدمحمدحسین طباطبایی', 'ليسانس', '09121234567', 1,"
        " 'تهران، خیابان انقلاب، کوچه بهار، پلاک ۱۲'), (102, 'مریم احمدی', 'فوق ليسانس', '02188776655', 2, 'کرج')"));
    db.exec(QStringLiteral(
        "INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome,"
        " adres, Bid, vdate) VALUES (1, 'سیدمحمدحسین', 'طباطبایی', 'علی', '1385/02/11', '0012345678',"
        " 'معلم', '09121111111', '02122222222', 'تهران، خیابان انقلاب', 1, '1398'),"
        " (2, 'زهرا', 'کریمی', 'رضا', '1386/05/30', '0023456789', 'کارمند', '09123333333', '02144444444', 'شیراز', 1, '1399')"));
    db.exec(QStringLiteral("INSERT INTO Tbl_select VALUES (1, 1, 101), (1, 2, 102)"));
    db.exec(QStringLiteral("INSERT INTO Tbl_no VALUES (1, 1, 15)"));
    db.exec(QStringLiteral("UPDATE Tbl_no SET No = 18.5 WHERE Sid = 1 AND Cid = 1"));  // a change in the history

    auto* main = forms::form(QStringLiteral("main"));
    main->showMaximized();
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (name.startsWith(QLatin1String("msgbox:"))) {
        // msgbox:STYLE[:TEXT]: one message box over the main window, as the program shows it.
        const QStringList parts = name.split(QLatin1Char(':'));
        const int style = parts.value(1).toInt();
        const QString text = parts.size() > 2 ? parts.mid(2).join(QLatin1Char(':'))
                                              : QStringLiteral("ايا ميخواهيد از اطلاعات نسخه پشتيبان تهيه کنيد؟");
        QTimer::singleShot(300, [style, text] { forms::MsgBox(text, style); });
    } else if (name.startsWith(QLatin1String("dialog:"))) {
        // dialog:open or dialog:save: the file dialog as the program shows it.
        const bool save = name.endsWith(QLatin1String("save"));
        QTimer::singleShot(300, [save] {
            if (save)
                forms::ShowSave(forms::mainWindow(), {}, QStringLiteral("DataBase.mdb"));
            else
                forms::ShowOpen(forms::mainWindow(), QStringLiteral("bmp|*.bmp|jpg|*.jpg"));
        });
    } else if (name.startsWith(QLatin1String("import:"))) {
        // import:PATH: the class-list window over the main window, PATH already chosen.
        const QString path = name.mid(7);
        static forms::ScriptedFileDialogs files;
        files.answer(path);
        QTimer::singleShot(300, [] { forms::openFromMenu(QStringLiteral("Frm_ExcelImport")); });
    } else if (name.startsWith(QLatin1String("pick:"))) {
        // pick:WINDOW:PICKER:ROW: the window from the menu, its "..." pressed, and row ROW
        // picked in the picker it opens; then, for the grade sheet, its report card printed.
        const QStringList parts = name.split(QLatin1Char(':'));
        const QString window = parts.value(1), picker = parts.value(2);
        const int row = parts.value(3).toInt();
        QTimer::singleShot(300, [window] {
            forms::openFromMenu(window)->findChild<QAbstractButton*>(QStringLiteral("Command1"))->click();
        });
        QTimer::singleShot(900, [picker, row] {
            if (forms::Form* f = forms::findForm(picker))
                f->findChild<forms::DataGrid*>(QStringLiteral("DataGrid1"))->pickRow(row);
        });
        if (parts.value(4) == QLatin1String("card"))
            QTimer::singleShot(1500, [window] {
                forms::findForm(window)->findChild<QAbstractButton*>(QStringLiteral("Command2"))->click();
            });
    } else if (!name.isEmpty() && name != QLatin1String("main")) {
        QTimer::singleShot(300, [name] { forms::openFromMenu(name); });
    }
    if (argc > 2)
        QTimer::singleShot(int(QString::fromLatin1(argv[2]).toDouble() * 1000), &application, &QApplication::quit);
    return application.exec();
}
