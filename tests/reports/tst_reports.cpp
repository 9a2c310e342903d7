// The program's three reports over a real database: the student list, the class report
// card and the individual report card, their windows, and the preview's paging, zoom and
// PDF export. Asserts on the page model.
#include "data_access/database.h"
#include "data_access/grid_source.h"
#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"
#include "forms/app_setup.h"
#include "forms/form.h"
#include "reports/data_environment.h"
#include "reports/engine/report_painter.h"
#include "reports/register.h"
#include "reports/report_cards.h"
#include "reports/student_list.h"
#include "screens/grades/grade_queries.h"
#include "tests/support/test_database.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

using reports::engine::PageItem;
using reports::engine::PageModel;
using testing_support::TestDatabase;

namespace {

QStringList texts(const PageModel& model, const QString& control)
{
    // Items of all pages come in one list, so a comparison with it checks order, number and texts
    // together, and a control printed twice by mistake shows as an extra entry.
    QStringList out;
    for (const PageItem* item : model.itemsNamed(control)) out << item->text;
    return out;
}

// In the tests' data lname holds the given name and fname the family name, which is also how the
// reports print them. The default code starts with zeros and must stay a text all the way to the
// spreadsheet. bid is the code of the school year; the class card prints its title instead, for
// example هفتم for 7.
void addStudent(TestDatabase& db, int sid, const QString& lname, const QString& fname,
                const QString& fader = QStringLiteral("رضا"), const QString& brithdate = QStringLiteral("1390/01/01"),
                const QString& code = QStringLiteral("0012345678"), int bid = 7)
{
    // The values are bound by position, so their order must follow the column list in the
    // statement. The same holds for the helpers below.
    db.exec("INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, Bid) VALUES (?,?,?,?,?,?,?)",
            {sid, lname, fname, fader, brithdate, code, bid});
}

void addCourse(TestDatabase& db, int cid, const QString& name, double vahed, int bid = 7)
{
    // vahed is a double because a course may have a fraction of units, such as the 1.5 used in
    // individualCardTotals.
    db.exec("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (?,?,?,?)", {cid, name, bid, vahed});
}

void addTeacher(TestDatabase& db, int tid, const QString& name, int cid)
{
    // A teacher belongs to a course through cid, and a course can have several. Which of them a
    // student has is told only by Tbl_select, see addSelection.
    db.exec("INSERT INTO Tbl_techer (Tid, name, cid) VALUES (?,?,?)", {tid, name, cid});
}

// The student's choice of a teacher for a course.
void addSelection(TestDatabase& db, int sid, int cid, int tid)
{
    db.exec("INSERT INTO Tbl_select (Sid, Cid, Tid) VALUES (?,?,?)", {sid, cid, tid});
}

void addGrade(TestDatabase& db, int sid, int cid, double no)
{
    // The student need not exist: individualCardTotals adds a grade for student 6 without a row in
    // Tbl_student.
    db.exec("INSERT INTO Tbl_no (Sid, Cid, No) VALUES (?,?,?)", {sid, cid, no});
}

// Presses a print or export button of a preview and waits until the work it starts on the
// worker has ended (at once when it started none). False when it did not end in time.
bool pressAndWait(QAbstractButton* button)
{
    auto* preview = qobject_cast<reports::engine::ReportPreview*>(button->window());
    if (!preview) return false;
    QSignalSpy finished(preview, &reports::engine::ReportPreview::jobFinished);
    button->click();
    return !preview->isBusy() || finished.wait(120000);
}

// Prints a card as the grade sheet does: the student, the rows, show.
reports::DataReport3* printCard(int sid, const QString& lname, const QString& bid = QStringLiteral("7"))
{
    data::GridSource adodc4;
    adodc4.setRecordSource(QString::fromLatin1(grades::queries::kReportCardRows), {QString::number(sid)});
    adodc4.refresh();
    reports::DataReport3* card = reports::DataReport3::instance();
    card->setStudent({QString::number(sid), lname, "احمدی", "0012345678", bid, "رضا"});
    card->setDataSource(adodc4);
    card->showReport();
    return card;
}

// A spreadsheet read back by an independent reader (Debian's python3-openpyxl): the first
// sheet's name, direction, printed header and every row, each cell as [type, value] with
// type "n" (number), "s" (text) or "" (empty).
constexpr const char* kReadSheet = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = [[[c.data_type if c.value is not None else "", c.value] for c in row] for row in sheet.iter_rows()]
widths = [sheet.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width
          for i in range(sheet.max_column)]
fonts = sorted({c.font.name for row in sheet.iter_rows() for c in row if c.value is not None})
print(json.dumps({"sheets": len(book.worksheets), "name": sheet.title,
                  "rtl": bool(sheet.sheet_view.rightToLeft),
                  "header": sheet.oddHeader.center.text or "", "rows": rows,
                  "widths": widths, "fonts": fonts}))
)";

struct Sheet {
    int sheets = 0;
    QString name, header;
    bool rightToLeft = false;
    QJsonArray rows;
    QJsonArray widths;  // each column's width, in characters
    QStringList fonts;  // the faces of the cells that hold a value

    QStringList row(int index) const  // the row's values as text, trailing empties dropped
    {
        QStringList out;
        // Each cell is a pair of type and value, and only the value is used here. A number becomes
        // its shortest text, 18.5 or 12, and an empty cell becomes an empty string. Empties in the
        // middle stay, so later values keep their column: a student without a birth date still has
        // the national code at index 5. An index past the last row gives an empty list.
        for (const QJsonValue cell : rows.at(index).toArray()) {
            const QJsonValue v = cell.toArray().at(1);
            out << (v.isDouble() ? QString::number(v.toDouble()) : v.toString());
        }
        while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
        return out;
    }
    // Needed beside row(), which turns numbers and texts alike into strings and so cannot tell the
    // number 12 from the text 12.
    QString typeAt(int row, int column) const { return rows.at(row).toArray().at(column).toArray().at(0).toString(); }
};

// The reader's name for a file: under Wine the reader is the build machine's own program,
// which knows the Windows drives by the folders they stand for.
QString readerPath(const QString& path)
{
#ifdef Q_OS_WIN
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (path.startsWith(QLatin1String("Z:/"), Qt::CaseInsensitive)) return path.mid(2);
    if (!prefix.isEmpty() && path.startsWith(QLatin1String("C:/"), Qt::CaseInsensitive))
        return prefix + QStringLiteral("/drive_c/") + path.mid(3);
#endif
    return path;
}

Sheet readSheet(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kReadSheet), readerPath(path)});
    Sheet sheet;
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("openpyxl could not read %s: %s", qPrintable(path), python.readAllStandardError().constData());
        return sheet;
    }
    const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    sheet.sheets = o["sheets"].toInt();
    sheet.name = o["name"].toString();
    sheet.header = o["header"].toString();
    sheet.rightToLeft = o["rtl"].toBool();
    sheet.rows = o["rows"].toArray();
    sheet.widths = o["widths"].toArray();
    for (const QJsonValue f : o["fonts"].toArray()) sheet.fonts << f.toString();
    return sheet;
}

// The files in a folder, hidden ones included (a side file left behind would show).
// A class of that many students, each with three grades (courses 10, 11, 12).
void fillClass(TestDatabase& db, int students)
{
    addCourse(db, 10, "رياضي", 3);
    addCourse(db, 11, "ادبيات", 2);
    addCourse(db, 12, "شيمي", 1);
    db.exec("BEGIN");
    for (int sid = 1; sid <= students; ++sid) {
        addStudent(db, sid, QStringLiteral("نام%1").arg(sid), "x");
        for (int cid = 10; cid <= 12; ++cid) addGrade(db, sid, cid, (sid + cid) % 21);
    }
    db.exec("COMMIT");
}

QStringList pageTexts(const reports::engine::Page& page)
{
    QStringList out;
    for (const reports::engine::PageItem& item : page.items) out << item.name() + QLatin1Char('=') + item.text;
    return out;
}

// The files in a folder, hidden ones included (a side file left behind would show).
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

int pdfPageCount(const QByteArray& pdf)
{
    // The character after Page keeps the page tree's /Type /Pages out of the count; a page object
    // has a line end or a space there.
    return pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page ");
}

}  // namespace

class TestReports : public QObject {
    Q_OBJECT
private slots:
    // registerReports makes the reports known by name. The tests open them through
    // forms::show("DataReport1") and the like, so it has to run before any of them.
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        registerReports();
    }

    // ---- The student list ----

    void studentListCountsTheWholeReport_data()
    {
        QTest::addColumn<int>("students");
        QTest::newRow("empty table") << 0;
        QTest::newRow("three") << 3;
        QTest::newRow("three pages") << 45;
    }
    void studentListCountsTheWholeReport()
    {
        QFETCH(int, students);
        TestDatabase db;
        for (int i = 1; i <= students; ++i)
            addStudent(db, 100 + i, QStringLiteral("نام%1").arg(i), QStringLiteral("خانواده"));
        forms::Form* window = forms::show("DataReport1");
        auto* report = qobject_cast<reports::DataReport1*>(window);
        QVERIFY(report);
        QCOMPARE(report->caption(), QStringLiteral("گزارش دانش اموزان "));
        const PageModel& model = report->pageModel();
        const int pages = model.pageCount();
        QCOMPARE(pages > 1, students > 40);
        for (const auto& page : model.pages) {
            for (const char* heading : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Line2"})
                QVERIFY2(page.has(heading), qPrintable(QString("page %1 lacks %2").arg(page.number).arg(heading)));
            QCOMPARE(page.textOf("Label9"), QLocale().toString(page.number));
            QCOMPARE(page.has("Label7"), page.number == 1);
            QCOMPARE(page.has("Label10"), page.number == 1);
            QCOMPARE(page.has("Function1"), page.number == pages);
        }
        // Title, date and count once; the count is the whole report's.
        QCOMPARE(texts(model, "Label7"), QStringList({"ليست دانش آموزان  ثبت شده "}));
        QCOMPARE(texts(model, "Label8"), QStringList({"تعداد دانش آموز :"}));
        QCOMPARE(texts(model, "Function1"), QStringList({QLocale().toString(students)}));
        QCOMPARE(model.itemsNamed("txtSid").size(), students);
        QVERIFY(!texts(model, "Label10").first().isEmpty());
        QVERIFY(!texts(model, "Label10").first().contains('%'));
    }

    // Student 30 is stored before 12 but printed after, so the order comes from the student code
    // and not from the order of entry. Empty fields still print an item with an empty text;
    // without it the lists would be one entry short and the values could not be matched to their
    // rows.
    void studentListPrintsEveryColumnInTableOrder()
    {
        TestDatabase db;
        addStudent(db, 30, "سارا", "کريمي", "حسن", "1391/05/06", "1234567890");
        addStudent(db, 12, "علي", "رضايي", "محمد", "", "");  // no birth date, no national code
        auto* report = qobject_cast<reports::DataReport1*>(forms::show("DataReport1"));
        QVERIFY(report);
        const PageModel& model = report->pageModel();
        QCOMPARE(texts(model, "txtSid"), QStringList({"12", "30"}));
        QCOMPARE(texts(model, "txtlname"), QStringList({"علي", "سارا"}));
        QCOMPARE(texts(model, "txtfname"), QStringList({"رضايي", "کريمي"}));
        QCOMPARE(texts(model, "txtfader"), QStringList({"محمد", "حسن"}));
        QCOMPARE(texts(model, "txtbrithdate"), QStringList({"", "1391/05/06"}));
        QCOMPARE(texts(model, "txtcode"), QStringList({"", "1234567890"}));
        // The student code is the rightmost column; the given name stands under "نام ".
        const PageItem* sid = model.itemsNamed("txtSid").first();
        // 1440 is the left margin and 7370 the column's place in the section, 8810 together. The
        // top is taken from the item itself, so only the left edge, width and height are checked.
        QCOMPARE(sid->rect, QRect(1440 + 7370, sid->rect.top(), 1140, 570));
        QCOMPARE(model.itemsNamed("Label2").first()->rect.left(), model.itemsNamed("txtlname").first()->rect.left());
    }

    void reportsOpenWithoutDisablingAnything()
    {
        TestDatabase db;
        QWidget main;
        // The main window is a local widget here. It is registered only for this test and taken
        // out again at the end, because the forms code would otherwise keep a pointer to a widget
        // that no longer exists.
        forms::setMainWindow(&main);
        main.setEnabled(true);
        QVERIFY(forms::isRegistered("DataReport1"));
        QVERIFY(forms::isRegistered("DataReport2"));
        QVERIFY(forms::isRegistered("DataReport3"));
        forms::Form* list = forms::show("DataReport1");
        forms::Form* card = forms::show("DataReport2");
        // The tables are empty, and both reports open all the same: having no rows is not an
        // error, unlike the cases in storeErrorsKeepTheReportClosed.
        QVERIFY(list && card);
        QVERIFY(list->isVisible() && card->isVisible());
        QVERIFY(main.isEnabled());
        QVERIFY(!list->parentWidget());  // top-level windows
        QCOMPARE(card->caption(), QStringLiteral("DataReport2"));
        // Closing a report unloads it and leaves the main window as it was.
        QVERIFY(list->unloadForm());
        // The closed form is looked up only after pending events have run, which leaves room for a
        // deletion that is put off to the event loop. The list pointer must not be used from here
        // on.
        testing_support::processEvents();
        QVERIFY(!forms::findForm("DataReport1"));
        QVERIFY(main.isEnabled());
        forms::setMainWindow(nullptr);
    }

    void storeErrorsKeepTheReportClosed_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("sabotage");
        QTest::newRow("missing Query1") << "DataReport2"
                                        << "DROP VIEW Query1";
        QTest::newRow("missing student table") << "DataReport1"
                                               << "DROP TABLE Tbl_student";
        QTest::newRow("missing database, list") << "DataReport1"
                                                << "";
        QTest::newRow("missing database, card") << "DataReport2"
                                                << "";
    }
    // An empty sabotage text stands for removing the database file; any other text is run as a
    // statement against it. Either way show must return null, leave no half-open form behind and
    // tell the clerk exactly once. ScriptedUi records the message boxes, so the test can read
    // their icon, title and text.
    void storeErrorsKeepTheReportClosed()
    {
        QFETCH(QString, report);
        QFETCH(QString, sabotage);
        TestDatabase db;
        testing_support::ScriptedUi ui;
        if (sabotage.isEmpty()) {
            // The connection is closed first, so that the report has to open the database again
            // and meets the missing file instead of working on through a handle that is still
            // open.
            data::Database::close();
            QVERIFY(QFile::remove(db.path()));
        } else {
            db.exec(sabotage);
        }
        QVERIFY(!forms::show(report));
        QVERIFY(!forms::findForm(report));
        QCOMPARE(ui.boxes.shown.size(), 1);
        QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbCritical));
        QCOMPARE(ui.boxes.shown[0].title, QStringLiteral("Vorlan1"));
        QVERIFY(!ui.boxes.shown[0].text.isEmpty());
        if (sabotage.contains("Query1")) QVERIFY(ui.boxes.shown[0].text.contains("Query1"));
        if (sabotage.isEmpty()) QVERIFY(!QFile::exists(db.path()));  // never created
    }

    void commandsRunAfreshEachOpening()
    {
        TestDatabase db;
        addStudent(db, 1, "الف", "ب");
        QCOMPARE(reports::DataEnvironment1::Command1().size(), 1);
        addStudent(db, 2, "ج", "د");
        // The command is found by name in any letter case, and its rows are read at the call: the
        // student added after the first call is in the second result, so nothing may be kept from
        // one opening to the next.
        const auto rows = reports::DataEnvironment1::command("command1");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.columnIndex("PICTURE"), -1);  // the list never pulls photos
        QVERIFY(rows.columnIndex("BRITHDATE") >= 0);
    }

    // ---- The class report card ----

    void classCardHasOneBlockPerStudent()
    {
        // Both orders are upset on purpose. Student 2 is stored before student 1 and course 11 is
        // graded before course 10, yet the blocks must come as 1, 2 and the lines inside a block
        // as 10, 11.
        TestDatabase db;
        addStudent(db, 2, "مريم", "احمدي", "علي", "", "", 8);
        addStudent(db, 1, "حسين", "کاظمي", "جواد", "", "", 7);
        addStudent(db, 3, "بي نمره", "x");  // no grades: no block
        addCourse(db, 10, "رياضي", 3);
        addCourse(db, 11, "ادبيات", 2);
        addGrade(db, 1, 11, 18.5);
        // A grade of 0 is a real grade and must print; a test for a non-zero value anywhere on the
        // way would drop the line.
        addGrade(db, 1, 10, 0);
        addGrade(db, 2, 10, 20);
        auto* report = qobject_cast<reports::DataReport2*>(forms::show("DataReport2"));
        QVERIFY(report);
        const PageModel& model = report->pageModel();
        QCOMPARE(texts(model, "txtlname"), QStringList({"حسين", "مريم"}));
        QCOMPARE(texts(model, "txtfname"), QStringList({"کاظمي", "احمدي"}));
        QCOMPARE(texts(model, "txtfader"), QStringList({"جواد", "علي"}));
        QCOMPARE(texts(model, "txtbasename"), QStringList({"هفتم", "هشتم"}));
        // Each block repeats the three column headings.
        QCOMPARE(texts(model, "Label5"), QStringList({"نام درس", "نام درس"}));
        QCOMPARE(texts(model, "Label6"), QStringList({"تعداد واحد", "تعداد واحد"}));
        QCOMPARE(texts(model, "Label7"), QStringList({"نمره", "نمره"}));
        QCOMPARE(texts(model, "Label1"), QStringList({"نام خانودگي", "نام خانودگي"}));
        // The lines of each student, by course, under their own block; a 0 prints.
        QCOMPARE(texts(model, "txtbooknam"), QStringList({"رياضي", "ادبيات", "رياضي"}));
        QCOMPARE(texts(model, "txtvahed"), QStringList({"3", "2", "3"}));
        QCOMPARE(texts(model, "txtNo"), QStringList({"0", "18.5", "20"}));
        // lines[1] is the last course of the first student and lines[2] the only one of the
        // second. Tops are measured within a page, so these comparisons mean something only while
        // both blocks fit on one page, as they do with three lines.
        const auto headers = model.itemsNamed("txtlname");
        const auto lines = model.itemsNamed("txtbooknam");
        QVERIFY(lines[1]->rect.top() < headers[1]->rect.top());
        QVERIFY(lines[2]->rect.top() > headers[1]->rect.top());
    }

    void classCardReadsQuery1AsItStands()
    {
        // The card reads Query1's rows in its order along the grades' key, without sorting
        // them: the same rows as the query itself, cell for cell, whatever order they came in.
        TestDatabase db;
        addStudent(db, 9, "ط", "ي", "ك", "", "", 3);
        addStudent(db, 4, "د", "ه", "و", "", "", 99);  // a grade level that is not there
        addStudent(db, 6, "ز", "ح", "", "", "", 5);  // a grade in a course that is not there
        addCourse(db, 12, "شيمي", 2);
        addCourse(db, 10, "رياضي", 3);
        addGrade(db, 9, 12, 11);
        addGrade(db, 4, 12, 19.25);
        addGrade(db, 9, 10, 0);
        addGrade(db, 4, 10, 15);
        addGrade(db, 6, 77, 14);
        addGrade(db, 5, 10, 12);  // a student who is not there
        const reports::engine::RowSet card = reports::DataEnvironment1::Command2();
        data::GridSource query;
        query.setRecordSource("SELECT * FROM Query1");
        query.refresh();
        QCOMPARE(card.size(), 4);
        QCOMPARE(card.size(), query.recordCount());
        QCOMPARE(card.columns(), query.columns());
        for (int r = 0; r < card.size(); ++r)
            for (int c = 0; c < card.columnCount(); ++c) QCOMPARE(card.value(r, c), query.value(r, c));
        QCOMPARE(card.text(0, card.columnIndex("Sid")), QStringLiteral("4"));
        QCOMPARE(card.text(3, card.columnIndex("Cid")), QStringLiteral("12"));
    }

    void classCardShowsItsFirstPagesWhileTheRestIsRead_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("waited for") << 0;
        QTest::newRow("cancelled") << 1;
        QTest::newRow("closed while reading") << 2;
        QTest::newRow("cancelled once the rest is in") << 3;
    }

    void classCardShowsItsFirstPagesWhileTheRestIsRead()
    {
        // More lines than the first pages hold: those pages show from the first rows, the
        // rest comes from a thread; whatever the clerk does meanwhile, every page shown is
        // the whole card's page.
        QFETCH(int, action);
        TestDatabase db;
        fillClass(db, 400);
        const PageModel whole =
            reports::engine::paginate(reports::DataReport2::layout(), reports::DataEnvironment1::Command2());
        QVERIFY(whole.pageCount() > 20);

        auto* report = qobject_cast<reports::DataReport2*>(forms::show("DataReport2"));
        QVERIFY(report);
        QVERIFY(report->isLoading());
        QVERIFY(report->pageCount() >= 1);
        QVERIFY(report->pageCount() < whole.pageCount());
        QCOMPARE(pageTexts(report->shownPage()), pageTexts(whole.pages[0]));
        auto* print = report->findChild<QAbstractButton*>("cmdPrint");
        QVERIFY(print && !print->isEnabled());
        report->lastPage();
        const int last = report->currentPage();
        QCOMPARE(pageTexts(report->shownPage()), pageTexts(whole.pages[last]));
        if (action == 2) {
            forms::unloadAll();  // waits for the thread, which stops
            testing_support::processEvents();
            return;
        }
        if (action == 3) {
            // The thread has ended, its card not yet shown: the cancel comes too late to stop
            // anything, and the whole card reads its pages as ever.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            report->findChild<QAbstractButton*>("cmdCancelLoading")->click();
            QVERIFY(!report->isLoading());
            QCOMPARE(report->pageCount(), whole.pageCount());
        } else if (action == 1) {
            report->findChild<QAbstractButton*>("cmdCancelLoading")->click();
            QVERIFY(!report->isLoading());
            // Either the rest came first, or the first pages stay, and only they.
            QVERIFY(report->pageCount() == whole.pageCount() || !print->isEnabled());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!report->isLoading(), 20000);
            QCOMPARE(report->pageCount(), whole.pageCount());
            QVERIFY(print->isEnabled());
            QCOMPARE(report->currentPage(), last);  // still on the page the clerk was on
        }
        for (int p = 0; p < report->pageCount(); p += 7) {
            report->goToPage(p);
            QCOMPARE(pageTexts(report->shownPage()), pageTexts(whole.pages[p]));
        }
    }

    void classCardIsMadeAgainWhenTheRecordsChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a grade changed") << "grade";
        QTest::newRow("a student's grades removed") << "removed";
        QTest::newRow("the file replaced by a restore") << "replaced";
    }

    void classCardIsMadeAgainWhenTheRecordsChange()
    {
        // The whole card keeps where its pages start and reads each page's lines again: a
        // page asked for after the records were written (by this program, another, or a
        // restore) makes the card again and shows that page of the new card.
        if (TestDatabase::onServer()) QSKIP("a server's card is read whole");
        QFETCH(QString, change);
#ifdef Q_OS_WIN
        if (change == "replaced") QSKIP("Windows replaces no file that a program holds open");
#endif
        TestDatabase db;
        fillClass(db, 400);
        auto* report = qobject_cast<reports::DataReport2*>(forms::show("DataReport2"));
        QVERIFY(report);
        QTRY_VERIFY_WITH_TIMEOUT(!report->isLoading(), 20000);
        report->goToPage(10);
        QTemporaryDir dir;
        if (change == "grade") {
            db.exec("UPDATE Tbl_no SET No = 7.25 WHERE Sid = 30 AND Cid = 11");
        } else if (change == "removed") {
            db.exec("DELETE FROM Tbl_no WHERE Sid = 3");
        } else {
            const QString copy = dir.filePath("restored.mdb");
            QVERIFY(QFile::copy(db.path(), copy));
            {
                const std::unique_ptr<data::Connection> other = data::openSqliteFile(copy);
                data::Statement(*other, "UPDATE Tbl_no SET No = 7.25 WHERE Sid = 30 AND Cid = 11").run();
            }
            QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(db.path()).constData()) == 0);
            QTest::qWait(30);  // the program's connection follows the file at its next statement
        }
        const auto before = report->document();
        report->nextPage();
        QTRY_VERIFY_WITH_TIMEOUT(report->document() != before && !report->isLoading(), 20000);
        QCOMPARE(report->currentPage(), 11);
        const PageModel now =
            reports::engine::paginate(reports::DataReport2::layout(), reports::DataEnvironment1::Command2());
        QCOMPARE(report->pageCount(), now.pageCount());
        for (int p : {0, 2, 11, 15, now.pageCount() - 1}) {
            report->goToPage(p);
            QCOMPARE(pageTexts(report->shownPage()), pageTexts(now.pages[p]));
        }
        if (change != "removed") QVERIFY(texts(now, "txtNo").contains("7.25"));
    }

    void classCardExportsAfterAChangeAreRefusedThenMadeAgain()
    {
        // A PDF or a sheet begun over pages measured before a change writes nothing, says
        // why, and the card is made again; then it exports the records as they are.
        if (TestDatabase::onServer()) QSKIP("a server's card is read whole");
        TestDatabase db;
        fillClass(db, 400);
        testing_support::ScriptedUi ui;
        auto* report = qobject_cast<reports::DataReport2*>(forms::show("DataReport2"));
        QVERIFY(report);
        report->waitForWholeReport();
        db.exec("UPDATE Tbl_no SET No = 7.25 WHERE Sid = 399 AND Cid = 12");
        QTemporaryDir dir;
        QVERIFY(!report->exportPdfTo(dir.filePath("card.pdf")));
        QCOMPARE(ui.boxes.shown.size(), 1);
        QVERIFY2(ui.boxes.shown[0].text.contains(QStringLiteral("از نو")), qPrintable(ui.boxes.shown[0].text));
        QCOMPARE(filesIn(dir.path()), QStringList());
        auto before = report->document();
        QTRY_VERIFY_WITH_TIMEOUT(report->document() != before && !report->isLoading(), 20000);
        db.exec("UPDATE Tbl_no SET No = 6 WHERE Sid = 1 AND Cid = 10");
        QVERIFY(!report->exportExcelTo(dir.filePath("card.xlsx")));
        QCOMPARE(ui.boxes.shown.size(), 2);
        QCOMPARE(filesIn(dir.path()), QStringList());
        before = report->document();
        QTRY_VERIFY_WITH_TIMEOUT(report->document() != before && !report->isLoading(), 20000);
        QVERIFY(report->exportPdfTo(dir.filePath("card.pdf")));
        QVERIFY(report->exportExcelTo(dir.filePath("card.xlsx")));
        QCOMPARE(ui.boxes.shown.size(), 2);
        QFile pdf(dir.filePath("card.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QCOMPARE(pdfPageCount(pdf.readAll()), report->pageCount());
#ifndef Q_OS_WIN
        // The sheet read in blocks holds every line, in the card's order, as they are now.
        const Sheet sheet = readSheet(dir.filePath("card.xlsx"));
        QCOMPARE(sheet.rows.size(), 1 + 400 * 3);
        QCOMPARE(sheet.row(1),
                 QStringList({QStringLiteral("نام1"), "x", QStringLiteral("رضا"), QStringLiteral("هفتم"),
                              QStringLiteral("رياضي"), "3", "6"}));
        QCOMPARE(sheet.row(1200).value(0), QStringLiteral("نام400"));
        QCOMPARE(sheet.row(1197).value(6), QStringLiteral("7.25"));
#endif
    }

    // 25 students with 10 courses each make 250 lines, enough to force many page breaks between
    // blocks. The totals show that no line or heading was lost or repeated at those breaks.
    void classCardOfManyStudentsKeepsBlocksWhole()
    {
        TestDatabase db;
        for (int c = 1; c <= 10; ++c) addCourse(db, c, QStringLiteral("درس %1").arg(c), 2);
        for (int s = 1; s <= 25; ++s) {
            addStudent(db, s, QStringLiteral("دانش آموز %1").arg(s), "خانواده");
            // The remainder keeps the grades between 0 and 20: student 11 in course 10 gets 21 %
            // 21 = 0.
            for (int c = 1; c <= 10; ++c) addGrade(db, s, c, (s + c) % 21);
        }
        auto* report = qobject_cast<reports::DataReport2*>(forms::show("DataReport2"));
        QVERIFY(report);
        const PageModel& model = report->pageModel();
        QVERIFY(model.pageCount() > 5);
        QCOMPARE(model.itemsNamed("txtlname").size(), 25);
        QCOMPARE(model.itemsNamed("txtNo").size(), 250);
        for (const auto& page : model.pages) {
            // A page starts with a block heading: no student's lines are split from it here.
            const auto heads = page.itemsNamed("Label5");
            const auto lines = page.itemsNamed("txtNo");
            QVERIFY(!heads.isEmpty());
            QVERIFY(lines.first()->rect.top() > heads.first()->rect.top());
        }
    }

    // ---- The individual report card ----

    void individualCardTotals_data()
    {
        // The first four columns describe the stored data, one entry per course, and the last
        // three what the card must show. grades, units, teachers and chosen must have the same
        // length, since the test indexes all four with one counter.
        QTest::addColumn<QVector<double>>("grades");  // of courses 1, 2, ... in order
        QTest::addColumn<QVector<double>>("units");
        QTest::addColumn<QVector<int>>("teachers");  // per course
        QTest::addColumn<QVector<int>>("chosen");  // per course: 1 = its first teacher, ...;
            // 0 none chosen, -1 one since deleted
        QTest::addColumn<QStringList>("printed");  // txtno, in order
        QTest::addColumn<QStringList>("names");  // txttecher, in order
        QTest::addColumn<QStringList>("totals");  // Function1, Function2, Function3
        // The average is the plain mean of the grades, 32 / 2 = 16. Weighting by units would give
        // (15 * 2 + 17 * 3) / 5 = 16.2, so this row tells the two apart.
        QTest::newRow("15 and 17 in 2 and 3 units")
            << QVector<double> {15, 17} << QVector<double> {2, 3} << QVector<int> {1, 1} << QVector<int> {1, 1}
            << QStringList {"15", "17"} << QStringList {"معلم 1", "معلم 2"} << QStringList {"32", "5", "16"};
        // Course 1 has the teachers 1 and 2, course 2 has teacher 3. Joining courses to all their
        // teachers would print course 1 twice and raise the sum from 32 to 47; the chosen teacher
        // alone keeps it to one line.
        QTest::newRow("two teachers count once, with the chosen one")
            << QVector<double> {15, 17} << QVector<double> {2, 3} << QVector<int> {2, 1} << QVector<int> {2, 1}
            << QStringList {"15", "17"} << QStringList {"معلم 2", "معلم 3"} << QStringList {"32", "5", "16"};
        // The 0 stays in the divisor: 20 / 2 = 10. Leaving it out would make the average 20.
        QTest::newRow("a 0 prints and counts")
            << QVector<double> {0, 20} << QVector<double> {2, 1} << QVector<int> {1, 1} << QVector<int> {1, 1}
            << QStringList {"0", "20"} << QStringList {"معلم 1", "معلم 2"} << QStringList {"20", "3", "10"};
        // Course 2 has no teacher, and the student's choice points to one who is not on file. The
        // grade must still print and count, so the missing teacher may empty a cell but not remove
        // the line.
        QTest::newRow("a grade whose teacher is gone prints with an empty teacher")
            << QVector<double> {19, 12} << QVector<double> {1, 4} << QVector<int> {1, 0} << QVector<int> {1, -1}
            << QStringList {"19", "12"} << QStringList {"معلم 1", ""} << QStringList {"31", "5", "15.5"};
        // Here course 1 has a teacher but the student chose none. The name stays empty; the
        // course's only teacher is not put in by default.
        QTest::newRow("a grade with no teacher chosen prints with an empty teacher")
            << QVector<double> {19, 12} << QVector<double> {1, 4} << QVector<int> {1, 1} << QVector<int> {0, 1}
            << QStringList {"19", "12"} << QStringList {"", "معلم 2"} << QStringList {"31", "5", "15.5"};
        // No lines to average: all three totals print as 0, with no division by zero and no empty
        // cell.
        QTest::newRow("no grades") << QVector<double> {} << QVector<double> {} << QVector<int> {} << QVector<int> {}
                                   << QStringList {} << QStringList {} << QStringList {"0", "0", "0"};
        // 35.75 / 2 is 17.875 and prints as 17.88, since averages are rounded to two decimals. The
        // sums keep their own decimals, 35.75 and 3.5.
        QTest::newRow("fractions") << QVector<double> {18.5, 17.25} << QVector<double> {1.5, 2} << QVector<int> {1, 1}
                                   << QVector<int> {1, 1} << QStringList {"18.5", "17.25"}
                                   << QStringList {"معلم 1", "معلم 2"} << QStringList {"35.75", "3.5", "17.88"};
    }
    void individualCardTotals()
    {
        QFETCH(QVector<double>, grades);
        QFETCH(QVector<double>, units);
        QFETCH(QVector<int>, teachers);
        QFETCH(QVector<int>, chosen);
        QFETCH(QStringList, printed);
        QFETCH(QStringList, names);
        QFETCH(QStringList, totals);
        TestDatabase db;
        addStudent(db, 5, "زهرا", "احمدی");
        int tid = 1;
        for (int i = 0; i < grades.size(); ++i) {
            addCourse(db, i + 1, QStringLiteral("درس %1").arg(i + 1), units[i]);
            // choice ends as 0 for none, as 999 for the deleted teacher, or as the real number set
            // in the loop. tid runs on across the courses, so with the teachers {2, 1} and the
            // choices {2, 1} course 1 gets 1 and 2 and chooses 2, and course 2 gets 3 and chooses
            // it.
            int choice = chosen[i] < 0 ? 999 : 0;  // 999: a teacher no longer on file
            for (int t = 1; t <= teachers[i]; ++t, ++tid) {
                addTeacher(db, tid, QStringLiteral("معلم %1").arg(tid), i + 1);
                if (t == chosen[i]) choice = tid;
            }
            // Having chosen nobody means having no row in Tbl_select, not a row with a zero in it.
            if (choice) addSelection(db, 5, i + 1, choice);
            addGrade(db, 5, i + 1, grades[i]);
        }
        addGrade(db, 6, 1, 11);  // another student's grade never shows
        // Student 6 shares course 1 and picks its first teacher. A query that matched selections
        // by course alone would pick this row up as well. The check for empty grades has to come
        // first, because teachers has no element 0 in the row without grades.
        if (!grades.isEmpty() && teachers[0] > 0) addSelection(db, 6, 1, 1);
        const PageModel& model = printCard(5, "زهرا")->pageModel();
        QCOMPARE(texts(model, "txtno"), printed);
        QCOMPARE(model.itemsNamed("txttecher").size(), printed.size());
        QCOMPARE(texts(model, "txttecher"), names);
        // A list with one entry also proves that the total is printed once, not once per line or
        // per page.
        QCOMPARE(texts(model, "Function1"), QStringList {totals[0]});
        QCOMPARE(texts(model, "Function2"), QStringList {totals[1]});
        QCOMPARE(texts(model, "Function3"), QStringList {totals[2]});
        QCOMPARE(texts(model, "Label9"), QStringList {"مجموع نمرات "});
    }

    // The header values come from the captions that printCard sets, the lines from the database
    // rows; this test checks that both reach the same page.
    void individualCardPrintsTheGradeSheetsValues()
    {
        TestDatabase db;
        addStudent(db, 5, "زهرا", "احمدی");
        addCourse(db, 40, "علوم", 2);
        addTeacher(db, 1, "خانم نوری", 40);
        addSelection(db, 5, 40, 1);
        addGrade(db, 5, 40, 14);
        reports::DataReport3* card = printCard(5, "زهرا", "7");
        QVERIFY(card->isVisible());
        QCOMPARE(card->caption(), QStringLiteral("DataReport3"));
        const PageModel& model = card->pageModel();
        const auto& page = model.pages.first();
        QCOMPARE(page.textOf("lblid"), QStringLiteral("5"));
        QCOMPARE(page.textOf("lbllnam"), QStringLiteral("زهرا"));
        QCOMPARE(page.textOf("lblfnam"), QStringLiteral("احمدی"));
        QCOMPARE(page.textOf("lblcod"), QStringLiteral("0012345678"));
        QCOMPARE(page.textOf("lblbid"), QStringLiteral("7"));  // the code, not the title
        QCOMPARE(page.textOf("lblfader"), QStringLiteral("رضا"));
        QCOMPARE(page.textOf("Label8"), QStringLiteral("کارنامه تحصيلي"));
        QVERIFY(page.has("Shape1"));
        QCOMPARE(texts(model, "txtcid"), QStringList {"40"});
        QCOMPARE(texts(model, "txtbooknam"), QStringList {"علوم"});
        QCOMPARE(texts(model, "txtvahed"), QStringList {"2"});
        QCOMPARE(texts(model, "txttecher"), QStringList {"خانم نوری"});
        // The detail columns stand under their headings.
        for (const auto& [heading, cell] : {std::pair {"Label6", "txtcid"},
                                            {"Label13", "txtbooknam"},
                                            {"Label12", "txtvahed"},
                                            {"Label11", "txttecher"},
                                            {"Label10", "txtno"}}) {
            // Heading and cell may differ in width, so their edges are not compared. It is enough
            // that the middle of the heading lies over the column.
            const QRect h = page.itemsNamed(heading).first()->rect;
            const QRect c = page.itemsNamed(cell).first()->rect;
            QVERIFY2(h.center().x() > c.left() && h.center().x() < c.right(), heading);
        }
        // Names the layout does not have are refused.
        QVERIFY(!card->setCaption("Section2", "lblnothing", "x"));
        // lblid exists, but in Section2, so a label is found only in the section named. The next
        // call asks Section2 for the name of the detail's grade cell and is refused as well.
        QVERIFY(!card->setCaption("Section5", "lblid", "x"));
        QVERIFY(!card->setCaption("Section2", "txtno", "x"));
    }

    void printingAgainShowsTheNextStudent()
    {
        TestDatabase db;
        addStudent(db, 5, "زهرا", "احمدی");
        addStudent(db, 6, "امير", "نوري");
        addCourse(db, 1, "رياضي", 3);
        addCourse(db, 2, "هنر", 1);
        addTeacher(db, 1, "آقای الف", 1);
        addTeacher(db, 2, "آقای ب", 2);
        addGrade(db, 5, 1, 12);
        addGrade(db, 6, 1, 19);
        addGrade(db, 6, 2, 17);
        reports::DataReport3* first = printCard(5, "زهرا");
        // A copy, not a reference: the second print reuses the same card, and a reference would
        // show the new student's pages. The checks at the end rely on the copy keeping its own
        // items and texts after the window has moved on.
        const PageModel before = first->pageModel();
        reports::DataReport3* second = printCard(6, "امير");
        QCOMPARE(second, first);  // one card window
        QCOMPARE(second->pageModel().pages.first().textOf("lbllnam"), QStringLiteral("امير"));
        // No teacher was chosen for these grades, so this also needs the lines to print without
        // one. The sum is 19 + 17 = 36, with nothing left over from the first student's 12.
        QCOMPARE(texts(second->pageModel(), "txtno"), QStringList({"19", "17"}));
        QCOMPARE(texts(second->pageModel(), "Function1"), QStringList {"36"});
        // The first card's pages were its own.
        QCOMPARE(before.pages.first().textOf("lbllnam"), QStringLiteral("زهرا"));
        QCOMPARE(texts(before, "Function1"), QStringList {"12"});
    }

    // The captions are set once per print but belong to every page, while the totals stand only at
    // the end. Forty courses of one unit each make Function2 40 on the last page, so it counts the
    // whole card and not just that page.
    void aLongCardRepeatsItsHeaderOnEveryPage()
    {
        TestDatabase db;
        addStudent(db, 5, "زهرا", "احمدی");
        for (int c = 1; c <= 40; ++c) {
            addCourse(db, c, QStringLiteral("درس %1").arg(c), 1);
            addTeacher(db, c, QStringLiteral("معلم %1").arg(c), c);
            addGrade(db, 5, c, 10);
        }
        const PageModel& model = printCard(5, "زهرا")->pageModel();
        QVERIFY(model.pageCount() >= 2);
        for (const auto& page : model.pages) QCOMPARE(page.textOf("lbllnam"), QStringLiteral("زهرا"));
        QCOMPARE(model.itemsNamed("Function1").size(), 1);
        QCOMPARE(model.pages.last().textOf("Function2"), QStringLiteral("40"));
    }

    void individualCardTypography()
    {
        TestDatabase db;
        addStudent(db, 5, "زهرا", "احمدی");
        addCourse(db, 40, "علوم", 2);
        addTeacher(db, 1, "خانم نوری", 40);
        addGrade(db, 5, 40, 14);
        const PageModel& model = printCard(5, "زهرا")->pageModel();
        QCOMPARE(model.pageCount(), 1);
        // The placements are keyed by control name, so a name that occurs more than once on the
        // page keeps only its last one. The labels and totals compared below stand once each on
        // this single page.
        QHash<QString, reports::engine::TextPlacement> placed;
        for (const auto& p : reports::engine::textPlacements(model.pages.first())) placed.insert(p.item->name(), p);
        // The Arial labels take one Persian face, Nazli, for their letters.
        for (const char* label :
             {"Label8", "Label7", "Label5", "Label1", "Label4", "Label3", "Label2", "Label9", "Label15", "Label14"})
            QVERIFY2(placed.value(label).families.contains("Nazli"), label);
        // One size per row: long labels are not set smaller than short ones beside them; and
        // labels and values of a row stand on one baseline.
        const QStringList rows[] = {{"Label7", "lblid", "Label5", "lbllnam", "Label1", "lblfnam"},
                                    {"Label4", "lblcod", "Label3", "lblfader", "Label2", "lblbid"},
                                    {"Label9", "Function1", "Label15", "Function2", "Label14", "Function3"}};
        for (const QStringList& row : rows) {
            // value() returns a temporary; binding it to a const reference keeps it alive to the
            // end of the loop body.
            const auto& first = placed.value(row[0]);
            for (const QString& name : row) {
                // This comes before the comparisons because value() gives a default placement for
                // an unknown name, and two defaults would agree with each other.
                QVERIFY2(placed.contains(name), qPrintable(name));
                QCOMPARE(placed.value(name).baseline, first.baseline);
                // The test for "Label" is case-sensitive, so the lbl fields and the functions are
                // left out: they share the row's baseline but may have a size of their own.
                if (name.startsWith("Label")) QCOMPARE(placed.value(name).pixelSize, first.pixelSize);
            }
        }
        // The framed heading's labels are all of one size, the long and the short.
        QCOMPARE(placed.value("Label4").pixelSize, placed.value("Label7").pixelSize);
    }

    void studentListNumbersUseTheDatesDigits()
    {
        TestDatabase db;
        for (int i = 1; i <= 3; ++i) addStudent(db, i, "نام", "خانواده");
        reports::engine::PrintContext persian;
        persian.today = QDate(2026, 12, 21);
        persian.locale = QLocale(QLocale::Persian, QLocale::Iran);
        // Built directly and not through forms::show, so that the day and the locale can be passed
        // in and do not come from the machine.
        reports::DataReport1 report(persian);
        const PageModel& model = report.pageModel();
        QVERIFY2(texts(model, "Label10").first().contains(QStringLiteral("۱۴۰۵")),
                 qPrintable(texts(model, "Label10").first()));
        QCOMPARE(texts(model, "Label9"), QStringList {QStringLiteral("۱")});
        // The page number and the count are set in the digits of the context's locale, just as the
        // date is, so that one sheet does not mix Persian and Latin numerals.
        QCOMPARE(texts(model, "Function1"), QStringList {QStringLiteral("۳")});
        // In a locale with Latin digits both stay Latin, without group separators.
        QCOMPARE(reports::engine::wholeNumberText(12345, QLocale(QLocale::English)), QStringLiteral("12345"));
    }

    // ---- Spreadsheets ----

    void excelExportOfEachReport_data()
    {
        QTest::addColumn<QString>("report");
        QTest::newRow("student list") << "DataReport1";
        QTest::newRow("class card") << "DataReport2";
        QTest::newRow("individual card") << "DataReport3";
    }
    void excelExportOfEachReport()
    {
        QFETCH(QString, report);
        TestDatabase db;
        addStudent(db, 12, "علي", "رضايي", "محمد", "", "0012345678", 7);
        addStudent(db, 5, "زهرا", "احمدی", "رضا", "1391/05/06", "", 8);
        addCourse(db, 1, "رياضي", 3);
        addCourse(db, 2, "ادبيات & نگارش", 2);
        addTeacher(db, 1, "آقای الف", 1);
        addTeacher(db, 2, "خانم ب", 2);
        addSelection(db, 5, 1, 1);
        addSelection(db, 5, 2, 2);
        addGrade(db, 5, 1, 18.5);
        addGrade(db, 5, 2, 0);
        addGrade(db, 12, 1, 20);
        testing_support::ScriptedUi ui;
        QTemporaryDir dir;
        const QString path = dir.filePath("out");  // the suffix is added
        ui.files.answer(path);
        reports::engine::ReportPreview* preview = report == "DataReport3"
            ? printCard(5, "زهرا", "8")
            : qobject_cast<reports::engine::ReportPreview*>(forms::show(report));
        QVERIFY(preview);
        auto* button = preview->findChild<QAbstractButton*>("cmdExcel");
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("ذخيره Excel..."));
        QVERIFY(pressAndWait(button));
        QCOMPARE(ui.files.requests.size(), 1);
        QCOMPARE(ui.files.requests[0].kind, forms::FileDialogRequest::Save);
        QCOMPARE(ui.files.requests[0].filter, QStringLiteral("Excel|*.xlsx"));
        QVERIFY2(ui.boxes.shown.isEmpty(), qPrintable(ui.boxes.texts().join('\n')));
        QCOMPARE(filesIn(dir.path()), QStringList {"out.xlsx"});

#ifdef Q_OS_WIN
        // The independent reader is a program of the build machine, whose end a Windows
        // program under Wine cannot wait for: the sheet was written, it is read on Linux.
        QSKIP("the spreadsheet reader runs on the build machine only");
#endif
        const Sheet sheet = readSheet(path + ".xlsx");
        QCOMPARE(sheet.sheets, 1);
        QVERIFY(sheet.rightToLeft);
        const QString date = reports::engine::longDateText(QDate::currentDate(), QLocale());
        QVERIFY2(sheet.header.contains(date), qPrintable(sheet.header));
        QStringList expected[8];
        int lines = 0;
        if (report == "DataReport1") {
            QCOMPARE(sheet.name, QStringLiteral("ليست دانش آموزان  ثبت شده"));
            expected[0] = {"شماره دانش آموز", "نام ", "نام خانوادگي", "نام پدر", "تاريخ تولد", "کد ملي"};
            expected[1] = {"5", "زهرا", "احمدی", "رضا", "1391/05/06"};
            expected[2] = {"12", "علي", "رضايي", "محمد", "", "0012345678"};
            lines = 2;
            QCOMPARE(sheet.typeAt(1, 0), QStringLiteral("n"));
            QCOMPARE(sheet.typeAt(2, 5), QStringLiteral("s"));  // a national code keeps its zeros
            QCOMPARE(sheet.typeAt(2, 4), QString());  // no birth date: an empty cell
        } else if (report == "DataReport2") {
            QVERIFY(sheet.header.contains("کارنامه"));
            expected[0] = {"نام", "نام خانودگي", "نا م پدر", "پايه تحصيلي", "نام درس", "تعداد واحد", "نمره"};
            // The student's heading fields repeat on each of their lines.
            expected[1] = {"زهرا", "احمدی", "رضا", "هشتم", "رياضي", "3", "18.5"};
            expected[2] = {"زهرا", "احمدی", "رضا", "هشتم", "ادبيات & نگارش", "2", "0"};
            expected[3] = {"علي", "رضايي", "محمد", "هفتم", "رياضي", "3", "20"};
            lines = 3;
            for (int row = 1; row <= 3; ++row) {
                QCOMPARE(sheet.typeAt(row, 5), QStringLiteral("n"));
                QCOMPARE(sheet.typeAt(row, 6), QStringLiteral("n"));
                QCOMPARE(sheet.typeAt(row, 4), QStringLiteral("s"));
            }
        } else {
            QVERIFY(sheet.header.contains("کارنامه تحصيلي"));
            QVERIFY(sheet.header.contains("زهرا"));
            // The student's heading values on each line, then the line's own columns.
            expected[0] = {"شماره دانش آموز", "نام",     "نام خانوادگي", "کدملي",    "نام پدر", "پايه تحصيلي",
                           "کد درس",          "نام درس", "تعداد واحد",   "نام معلم", "نمره"};
            expected[1] = {"5", "زهرا", "احمدی", "0012345678", "رضا", "8", "1", "رياضي", "3", "آقای الف", "18.5"};
            expected[2] = {"5", "زهرا", "احمدی", "0012345678", "رضا", "8", "2", "ادبيات & نگارش", "2", "خانم ب", "0"};
            lines = 2;
            // The totals under their captions, after a blank row.
            expected[3] = {};
            expected[4] = {"مجموع نمرات ", "جمع واحد", "معدل"};
            expected[5] = {"18.5", "5", "9.25"};
            QCOMPARE(sheet.typeAt(5, 0), QStringLiteral("n"));
            QCOMPARE(sheet.typeAt(5, 2), QStringLiteral("n"));
            QCOMPARE(sheet.typeAt(2, 10), QStringLiteral("n"));  // a 0 is a number
            lines = 5;
        }
        // Columns as wide as their longest text (and heading); the report's face, not the
        // spreadsheet program's own.
        QCOMPARE(sheet.fonts, QStringList {"Tahoma"});
        for (int column = 0; column < sheet.widths.size(); ++column) {
            qsizetype longest = 0;
            for (int row = 0; row <= lines; ++row)
                longest = std::max(longest, sheet.row(row).value(column).trimmed().size());
            const double width = sheet.widths.at(column).toDouble();
            QVERIFY2(width >= longest && width <= 2 * longest + 8,
                     qPrintable(QString("column %1: %2 wide for %3 letters").arg(column).arg(width).arg(longest)));
        }
        QCOMPARE(sheet.rows.size(), lines + 1);
        for (int row = 0; row <= lines; ++row)
            QVERIFY2(sheet.row(row) == expected[row],
                     qPrintable(QString("row %1: %2").arg(row).arg(sheet.row(row).join(" | "))));
        // Never the title or date among the rows.
        for (int row = 0; row <= lines; ++row) QVERIFY(!sheet.row(row).join(' ').contains(date));
    }

    void excelExportCancelledOrUnwritable()
    {
        TestDatabase db;
        addStudent(db, 1, "الف", "ب");
        testing_support::ScriptedUi ui;
        QTemporaryDir dir;
        auto* report = qobject_cast<reports::DataReport1*>(forms::show("DataReport1"));
        QVERIFY(report);
        auto* button = report->findChild<QAbstractButton*>("cmdExcel");
        // A cancelled dialog writes nothing and says nothing.
        ui.files.answer(QString());
        QVERIFY(pressAndWait(button));
        QCOMPARE(ui.files.requests.size(), 1);
        QVERIFY(ui.boxes.shown.isEmpty());
        QVERIFY(filesIn(dir.path()).isEmpty());
        // A folder that is not there: a clear message, no file.
        ui.files.answer(dir.filePath("no/such/folder/x.xlsx"));
        QVERIFY(pressAndWait(button));
        QCOMPARE(ui.boxes.shown.size(), 1);
        QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbCritical));
        QVERIFY(ui.boxes.shown[0].text.contains("Excel"));
        QVERIFY(filesIn(dir.path()).isEmpty());
        // A name taken by a folder: the sheet is written beside it, the rename fails, and
        // neither the folder nor a partial file is left changed.
        QVERIFY(QDir(dir.path()).mkdir("taken.xlsx"));
        ui.files.answer(dir.filePath("taken.xlsx"));
        QVERIFY(pressAndWait(button));
        QCOMPARE(ui.boxes.shown.size(), 2);
        QVERIFY(filesIn(dir.path()).isEmpty());
        QVERIFY(QFileInfo(dir.filePath("taken.xlsx")).isDir());
        // An older file of the chosen name is replaced whole.
        QFile old(dir.filePath("list.xlsx"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(report->exportExcelTo(dir.filePath("list.xlsx")));
        QCOMPARE(filesIn(dir.path()), QStringList {"list.xlsx"});
#ifdef Q_OS_WIN
        // The independent reader is a program of the build machine, whose end a Windows
        // program under Wine cannot wait for: the sheet was written, it is read on Linux.
        QSKIP("the spreadsheet reader runs on the build machine only");
#endif
        QCOMPARE(readSheet(dir.filePath("list.xlsx")).row(1),
                 QStringList({"1", "الف", "ب", "رضا", "1390/01/01", "0012345678"}));
    }

    void longExportsCanBeCancelled()
    {
        // The PDF of many pages: the clerk cancels from the progress display; no file of
        // the chosen name, no side file, no message.
        TestDatabase db;
        db.exec("BEGIN");
        for (int i = 1; i <= 4000; ++i) addStudent(db, i, "نام", "خانواده");
        db.exec("COMMIT");
        testing_support::ScriptedUi ui;
        QTemporaryDir dir;
        auto* report = qobject_cast<reports::DataReport1*>(forms::show("DataReport1"));
        QVERIFY(report);
        QVERIFY(report->pageCount() > 50);
        bool sawProgress = false;
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, report, [&] {
            if (auto* progress = report->findChild<QProgressDialog*>()) {
                sawProgress = true;
                progress->cancel();
            }
        });
        QSignalSpy finished(report, &reports::engine::ReportPreview::jobFinished);
        QVERIFY(report->startPdfExport(dir.filePath("list.pdf")));
        // While it runs, no second print or export starts, and the buttons say so.
        QVERIFY(report->isBusy());
        QVERIFY(!report->startPdfExport(dir.filePath("second.pdf")));
        QVERIFY(!report->startExcelExport(dir.filePath("second.xlsx")));
        for (const char* name : {"cmdPrint", "cmdExport", "cmdExcel"})
            QVERIFY2(!report->findChild<QAbstractButton*>(name)->isEnabled(), name);
        cancel.start(1);
        QVERIFY(finished.wait(120000));
        cancel.stop();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(!report->isBusy());
        QVERIFY(report->findChild<QAbstractButton*>("cmdExport")->isEnabled());
        QVERIFY(sawProgress);
        QVERIFY(ui.boxes.shown.isEmpty());
        QVERIFY(filesIn(dir.path()).isEmpty());
        // Done again without a cancel, the file is whole.
        QVERIFY(report->exportPdfTo(dir.filePath("list.pdf")));
        QFile file(dir.filePath("list.pdf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(pdfPageCount(file.readAll()), report->pageCount());
        QCOMPARE(filesIn(dir.path()), QStringList {"list.pdf"});
    }

    // ---- The preview ----

    void previewPagesAndZooms()
    {
        TestDatabase db;
        for (int i = 1; i <= 60; ++i) addStudent(db, i, "نام", "خانواده");
        auto* report = qobject_cast<reports::DataReport1*>(forms::show("DataReport1"));
        QVERIFY(report);
        const int pages = report->pageCount();
        QVERIFY(pages >= 3);
        // Page indexes start at 0 in the code and at 1 in the label, so index 0 reads as page 1.
        QCOMPARE(report->currentPage(), 0);
        auto* label = report->findChild<QLabel*>("lblPage");
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("صفحه 1 از %1").arg(pages));
        report->nextPage();
        QCOMPARE(report->currentPage(), 1);
        QCOMPARE(label->text(), QStringLiteral("صفحه 2 از %1").arg(pages));
        report->lastPage();
        QCOMPARE(report->currentPage(), pages - 1);
        report->nextPage();  // past the end stays on the last page
        QCOMPARE(report->currentPage(), pages - 1);
        report->firstPage();
        // Going back from the first page stays there, as going on from the last page does above;
        // neither wraps round.
        report->previousPage();
        QCOMPARE(report->currentPage(), 0);
        report->goToPage(1);
        QCOMPARE(report->currentPage(), 1);

        QCOMPARE(report->zoom(), 1.0);
        QWidget* view = report->findChild<QWidget*>("PageView");
        QVERIFY(view);
        const int width100 = view->width();
        report->zoomIn();
        QCOMPARE(report->zoom(), 1.25);
        QVERIFY(view->width() > width100);
        // Zooming moves in steps of 0.25: the first call undoes the step up to 1.25 and the second
        // reaches 0.75.
        report->zoomOut();
        report->zoomOut();
        QCOMPARE(report->zoom(), 0.75);
        QVERIFY(view->width() < width100);
        report->setZoom(100);
        QCOMPARE(report->zoom(), 4.0);  // clamped
        report->fitPage();
        // The fitted zoom depends on the window's size, so no exact value is expected, only that
        // it left the upper limit of 4.0.
        QVERIFY(report->zoom() < 4.0);
        // Painting the shown page on the screen runs the one painter.
        view->grab();
    }

    void previewExportsAMultiPagePdf()
    {
        TestDatabase db;
        for (int i = 1; i <= 45; ++i) addStudent(db, i, "نام", "خانواده");
        testing_support::ScriptedUi ui;
        auto* report = qobject_cast<reports::DataReport1*>(forms::show("DataReport1"));
        QVERIFY(report);
        QTemporaryDir dir;
        const QString path = dir.filePath("students");  // the suffix is added
        ui.files.answer(path);
        ui.files.answer(QString());  // the second time the clerk cancels
        auto* button = report->findChild<QAbstractButton*>("cmdExport");
        QVERIFY(button);
        QVERIFY(pressAndWait(button));
        QCOMPARE(ui.files.requests.size(), 1);
        QCOMPARE(ui.files.requests[0].kind, forms::FileDialogRequest::Save);
        QFile file(path + ".pdf");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        QCOMPARE(pdfPageCount(pdf), report->pageCount());
        QVERIFY(report->pageCount() >= 2);
#ifndef Q_OS_WIN
        // Its text copies out and searches as letters, not as the shapes drawn (the PDF reader
        // runs on the build machine only).
        QProcess text;
        text.start("pdftotext", {path + ".pdf", "-"});
        QVERIFY(text.waitForFinished(60000));
        const QString copied = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(copied.contains(QStringLiteral("لیست دانش آموزان")) && copied.contains(QStringLiteral("خانواده")),
                 qPrintable(copied.left(200)));
#endif
        button->click();  // cancelled: nothing written, nothing said
        QVERIFY(ui.boxes.shown.isEmpty());
        // A file that cannot be written is reported to the clerk.
        QVERIFY(!report->exportPdfTo(dir.filePath("no/such/folder/x.pdf")));
        QCOMPARE(ui.boxes.shown.size(), 1);
        QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbCritical));
    }
};

// Defines main() for this test program. Each of the two test files has its own, so they cannot be
// linked into one executable.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
