// A class of students from a spreadsheet through Frm_ExcelImport: every kind of file read
// whole (xlsx as openpyxl and the student list write it, ods, csv with codes kept as text),
// each bad-file family refused with its one message, problems listed with nothing stored,
// and a good file stored after one question.
#include "data_access/database.h"
#include "data_access/statement.h"
#include "forms/form.h"
#include "forms/message_box.h"
#include "reports/register.h"
#include "reports/student_list.h"
#include "screens/students/register.h"
#include "forms/data_grid.h"
#include "screens/students/sheet_reader.h"
#include "screens/students/student_archive.h"
#include "screens/students/student_import.h"
#include "screens/students/student_import_window.h"
#include "tests/support/activation.h"
#include "tests/support/test_database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace students;
using testing_support::ScriptedUi;
using testing_support::TestDatabase;

namespace {

// The ten columns in the order the rows of classOfThree follow. The blank after the second heading
// and the Arabic yeh are kept in the files as written, so the import must see past them to find
// the fields.
const QStringList kHeadings = {"کد دانش آموز", "نام ",      "نام خانوادگي", "نام پدر",   "کد ملي",
                               "ت تولد",       "سال ورودي", "پايه تحصيلي",  "تلفن منزل", "يادداشت"};

// Replaces what the path held. A failed QVERIFY returns from this helper alone: the failure is
// recorded, but the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs a Python script (openpyxl and zipfile make the workbooks a school's tools make).
void python(const QString& script, const QStringList& args)
{
    // No shell is involved, so paths and JSON need no quoting. With -c the first entry of args is
    // sys.argv[1] in the script, the second sys.argv[2].
    QProcess p;
    p.start("/usr/bin/python3", QStringList {"-c", script} + args);
    // Two minutes in place of Qt's default 30 seconds, since one script compresses a gigabyte.
    QVERIFY(p.waitForFinished(120000));
    // An uncaught Python exception ends with a nonzero code, and its traceback becomes the failure
    // text.
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

// Gives the rows to a script as one JSON argument, an array of arrays of strings; no rows give [].
// Only backslashes and quotes are escaped, so cells must hold no line breaks or other control
// characters.
QString rowsJson(const QList<QStringList>& rows)
{
    QStringList lines;
    for (const QStringList& r : rows) {
        QStringList cells;
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // just put before a quote would be doubled too and the string would end early.
        for (const QString& c : r) cells << "\"" + QString(c).replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
        lines << "[" + cells.join(",") + "]";
    }
    return "[" + lines.join(",") + "]";
}

// A cell becomes a number only if it is all ASCII digits without a leading zero: 13 and 1399 do,
// 0012345678 stays text and keeps its zeros, and ۱۲ stays text because its digits are not ASCII.
// Reading the file therefore has to turn number cells back into the same text. With no rows the
// workbook has one sheet with nothing in it.
void writeXlsx(const QString& path, const QList<QStringList>& rows)
{
    // openpyxl names the sheet part by an absolute path; the codes go in as text cells and
    // the student numbers as number cells.
    python("import json, sys, openpyxl\n"
           "wb = openpyxl.Workbook(); ws = wb.active\n"
           "for r in json.loads(sys.argv[2]):\n"
           "    ws.append([int(c) if c.isascii() and c.isdigit() and not c.startswith('0') else c for c in r])\n"
           "wb.save(sys.argv[1])\n",
           {path, rowsJson(rows)});
}

// Builds the package by hand from three parts. The mimetype part goes first and uncompressed, so
// the kind can be told from the file's leading bytes. Each cell is typed as a string and its text
// XML-escaped; empty cells are written too, as empty paragraphs.
void writeOds(const QString& path, const QList<QStringList>& rows)
{
    python("import json, sys, zipfile\n"
           "from xml.sax.saxutils import escape\n"
           "rows = json.loads(sys.argv[2])\n"
           "body = ''.join('<table:table-row>' + ''.join("
           "'<table:table-cell office:value-type=\"string\"><text:p>' + escape(c) + '</text:p></table:table-cell>'"
           " for c in r) + '</table:table-row>' for r in rows)\n"
           "content = ('<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
           "<office:body><office:spreadsheet><table:table table:name=\"Sheet1\">' + body + "
           "'</table:table></office:spreadsheet></office:body></office:document-content>')\n"
           "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
           "z.writestr('mimetype', 'application/vnd.oasis.opendocument.spreadsheet', zipfile.ZIP_STORED)\n"
           "z.writestr('META-INF/manifest.xml', '<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
           "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
           "manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
           "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
           "</manifest:manifest>', zipfile.ZIP_DEFLATED)\n"
           "z.writestr('content.xml', content, zipfile.ZIP_DEFLATED)\n"
           "z.close()\n",
           {path, rowsJson(rows)});
}

// Starts with the UTF-8 byte order mark and ends lines with CR LF, so the reader must keep the
// mark out of the first heading.
QByteArray csv(const QList<QStringList>& rows)
{
    QByteArray out = "\xef\xbb\xbf";
    for (const QStringList& r : rows) {
        QStringList cells;
        // A cell is quoted only if it holds a comma or a quote, with inner quotes doubled: "رضايي"
        // is written as """رضايي""". A line break inside a cell would not be quoted, so the cells
        // given here must have none.
        for (const QString& c : r)
            cells << (c.contains(',') || c.contains('"') ? "\"" + QString(c).replace("\"", "\"\"") + "\"" : c);
        out += cells.join(",").toUtf8() + "\r\n";
    }
    return out;
}

// Row 1 is the headings and rows 2 to 4 are students 12, 13 and 14. The cells carry the hard
// cases: Persian digits in a student number and in a grade level, codes with leading zeros, a
// comma and quotes inside names, and empty cells at the end of the last two rows.
QList<QStringList> classOfThree()
{
    return {kHeadings,
            {"۱۲", "علي", "کريمی", "حسن", "0033333333", "1385/01/02", "1399", "1", "021-1234", "x"},
            {"13", "سارا, جان", "\"رضايي\"", "محمد", "0012345678", "1386/02/03", "1399", "۲", "", ""},
            {"14", "Ali", "Reza", "Taghi", "0011111111", "1386/05/06", "1400", "1", "", ""}};
}

// The history's rows from Hid after on, one line each: action|table|key|column|new|clerk.
QStringList historyAfter(qint64 after)
{
    QStringList rows;
    // Ordered by Hid, so the tests can rely on the first and last rows being the earliest and
    // latest written.
    data::Statement q(QStringLiteral("SELECT Action, TableName, RowKey, ColumnName, NewValue, Clerk FROM Tbl_history "
                                     "WHERE Hid > ? ORDER BY Hid"),
                      {after});
    while (q.next()) {
        QStringList cells;
        // A null shows as ~, which keeps it apart from an empty text. The six columns match the
        // six of the SELECT.
        for (int c = 0; c < 6; ++c) cells << (q.value(c).isNull() ? QStringLiteral("~") : q.value(c).toString());
        rows << cells.join('|');
    }
    return rows;
}

// Taken as a mark before a step, so that historyAfter shows only what that step wrote. An empty
// history gives 0, below which no row is left out.
qint64 lastHid(TestDatabase& db) { return db.scalar("SELECT coalesce(max(Hid), 0) FROM Tbl_history").toLongLong(); }

// Opens the window as the menu does, the dialog answering path, messages answered in order.
void runImport(ScriptedUi& ui, const QString& path)
{
    // The path is queued before the window opens, because opening it asks for the file without a
    // click.
    ui.files.answer(path);
    forms::openFromMenu("Frm_ExcelImport");
    testing_support::processEvents();
}

}  // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the one of the
// same name. Tests that need a database, scripted answers or a folder make their own as locals, so
// nothing stored in one reaches the next.
class TestStudentImport : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, which then open the windows and the report by name.
    void initTestCase()
    {
        registerStudentWindows();
        registerReports();
    }
    // Runs after each test, failed ones included, so a window left open does not stay for the next
    // test's findForm to find.
    void cleanup()
    {
        forms::unloadAll();
        testing_support::processEvents();
    }

    // The kind is both the row's label and the extension of the file.
    void everyKindOfFileIsReadWhole_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* k : {"csv", "xlsx", "ods"}) QTest::newRow(k) << QString::fromLatin1(k);
    }
    void everyKindOfFileIsReadWhole()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("class." + kind);
        const QList<QStringList> rows = classOfThree();
        if (kind == "csv") writeFile(path, csv(rows));
        if (kind == "xlsx") writeXlsx(path, rows);
        if (kind == "ods") writeOds(path, rows);
        const sheet::Sheet s = sheet::readSheet(path);
        QCOMPARE(int(s.error), int(sheet::SheetError::None));
        // The reader drops empty cells at the end of a row, so the expected rows lose them too:
        // students 13 and 14 go from ten cells to eight, while the headings and student 12 keep
        // ten. Digits are compared as written, so ۱۲ must come back unconverted; turning it into a
        // number is left to the import.
        QList<QStringList> expected = rows;
        for (QStringList& r : expected)
            while (!r.isEmpty() && r.last().isEmpty()) r.removeLast();
        QCOMPARE(s.rows, expected);
    }

    // Round trip: the student list's own export must be readable, with headings the import
    // recognises and the code's leading zeros intact.
    void theStudentListsExportComesBack()
    {
        TestDatabase db;
        db.exec("INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, Bid, vdate) VALUES "
                "(1, 'علي', 'کريمي', 'حسن', '1385/01/02', '0033333333', 1, '1399')");
        QTemporaryDir dir;
        auto* report = qobject_cast<reports::DataReport1*>(forms::show("DataReport1"));
        QVERIFY(report);
        QVERIFY(report->exportExcelTo(dir.filePath("list.xlsx")));
        forms::unloadAll();
        const sheet::Sheet s = sheet::readSheet(dir.filePath("list.xlsx"));
        QCOMPARE(int(s.error), int(sheet::SheetError::None));
        QStringList fields;
        // value(0) gives an empty list if no row was read, so the comparison below fails plainly
        // instead of the index asserting.
        for (const QString& h : s.rows.value(0)) fields << import::fieldOfHeading(h);
        QCOMPARE(fields, QStringList({"Sid", "lname", "fname", "fader", "brithdate", "code"}));
        QCOMPARE(s.rows.value(1), QStringList({"1", "علي", "کريمي", "حسن", "1385/01/02", "0033333333"}));
        // The list has no year of entry and no grade level: the check names those columns.
        db.exec("DELETE FROM Tbl_student");
        // The student was deleted first because a number already registered is itself a problem
        // and would add to the two expected here.
        const import::Plan plan = import::check(s);
        QCOMPARE(plan.problems.size(), 2);
        QCOMPARE(plan.problems[0].column, QStringLiteral("سال ورودي"));
        QCOMPARE(plan.problems[1].column, QStringLiteral("پايه تحصيلي"));
    }

    // The error travels as an int, which needs no metatype registration for the enum. The kind
    // must match a branch of the test below, since an unknown one would leave the path without a
    // file.
    void badFilesGetTheirOneMessage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        using E = sheet::SheetError;
        QTest::newRow("binary") << "binary" << int(E::NotASpreadsheet);
        // Here the name promises a workbook and the content is plain text, so the extension alone
        // must not decide.
        QTest::newRow("text named xlsx") << "text named xlsx" << int(E::NotASpreadsheet);
        QTest::newRow("zip of something else") << "zip" << int(E::NotASpreadsheet);
        QTest::newRow("empty csv") << "empty csv" << int(E::Empty);
        QTest::newRow("empty workbook") << "empty xlsx" << int(E::Empty);
        QTest::newRow("too many rows") << "rows" << int(E::TooManyRows);
        QTest::newRow("a long cell") << "cell" << int(E::CellTooLong);
        QTest::newRow("zip bomb, stated") << "bomb" << int(E::ZipBomb);
        QTest::newRow("zip bomb, lying") << "lying bomb" << int(E::ZipBomb);
    }
    void badFilesGetTheirOneMessage()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        TestDatabase db;
        ScriptedUi ui;
        QTemporaryDir dir;
        QString path = dir.filePath("class.csv");
        if (kind == "binary") {
            // The length is given because the bytes contain zeros: without it the array would stop
            // at the first one, after 8 of the 16 bytes.
            writeFile(path, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        } else if (kind == "text named xlsx") {
            path = dir.filePath("class.xlsx");
            writeFile(path, "a,b\n1,2\n");
        } else if (kind == "zip") {
            path = dir.filePath("class.xlsx");
            // A valid zip with no workbook part in it.
            python(
                "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w')\nz.writestr('a.xml', '<a/>')\nz.close()\n",
                {path});
        } else if (kind == "empty csv") {
            writeFile(path, "");
        } else if (kind == "empty xlsx") {
            path = dir.filePath("class.xlsx");
            writeXlsx(path, {});
        } else if (kind == "rows") {
            QByteArray bytes = csv({kHeadings});
            // The loop includes kMaxRows, so it writes one data row more than the limit, whether
            // or not the heading row is counted.
            for (int i = 0; i <= sheet::kMaxRows; ++i) bytes += QByteArray::number(i) + ",a,b,c,d,e,f,1\n";
            writeFile(path, bytes);
        } else if (kind == "cell") {
            // One character over the limit, in the row right after the headings.
            writeFile(path, csv({kHeadings, {"1", QString(sheet::kMaxCellChars + 1, QChar(0x0627))}}));
        } else if (kind == "bomb" || kind == "lying bomb") {
            // The lying file is made by patching the last central directory entry, which is the
            // sheet's because it was written last. Bytes 24 to 27 of that entry hold the unpacked
            // size, set to 1024 while the data unpacks to 300 MiB. A limit on the stated size
            // alone would not catch it.
            path = dir.filePath("class.xlsx");
            // A sheet part of a gigabyte of zeros, in a file of about a megabyte; the lying
            // one states a size of one kilobyte for it.
            python("import zipfile, sys, zlib\n"
                   "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                   "z.writestr('[Content_Types].xml', '<Types/>')\n"
                   "z.writestr('xl/workbook.xml', '<workbook/>')\n"
                   "with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=False) as w:\n"
                   "    block = b'\\0' * (1 << 20)\n"
                   "    for i in range(1024 if sys.argv[2] == 'bomb' else 300): w.write(block)\n"
                   "z.close()\n"
                   "if sys.argv[2] != 'bomb':\n"
                   "    b = bytearray(open(sys.argv[1], 'rb').read())\n"
                   "    at = b.rfind(b'PK\\x01\\x02')\n"
                   "    b[at + 24:at + 28] = (1024).to_bytes(4, 'little')\n"
                   "    open(sys.argv[1], 'wb').write(b)\n",
                   {path, kind == "bomb" ? "bomb" : "lying"});
        }
        const int before = db.count("Tbl_student");
        runImport(ui, path);
        // Exactly one message, so a refused file must not go on to the question about storing.
        QCOMPARE(ui.boxes.shown.size(), 1);
        QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbCritical));
        // The expected text comes from errorText itself, so this checks which error was found and
        // shown, not the wording.
        sheet::Sheet expected;
        expected.error = sheet::SheetError(error);
        // The long cell is in row 2, counting the headings as row 1, and the message must be built
        // for that row.
        if (kind == "cell") expected.errorRow = 2;
        QCOMPARE(ui.boxes.texts(), QStringList {sheet::errorText(expected)});
        QCOMPARE(db.count("Tbl_student"), before);
    }

    // The same file goes through the window twice, first answered No, then Yes.
    void aGoodFileIsStoredAfterOneQuestion()
    {
        TestDatabase db;
        ScriptedUi ui;
        QTemporaryDir dir;
        const QString path = dir.filePath("class.csv");
        writeFile(path, csv(classOfThree()));

        // No: nothing is stored.
        ui.boxes.answer(forms::vbNo);
        runImport(ui, path);
        QCOMPARE(ui.files.requests.size(), 1);
        QCOMPARE(int(ui.files.requests[0].kind), int(forms::FileDialogRequest::Open));
        for (const char* pattern : {"*.xlsx", "*.ods", "*.csv"}) QVERIFY(ui.files.requests[0].filter.contains(pattern));
        QCOMPARE(ui.boxes.texts(), QStringList {"3 دانش آموز ثبت شود؟"});
        QCOMPARE(ui.boxes.shown[0].buttons, int(forms::vbYesNo));
        QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbQuestion));
        QCOMPARE(db.count("Tbl_student"), 0);
        // Taken after the refused run, so the history read later belongs to the second run alone.
        const qint64 mark = lastHid(db);
        QCOMPARE(historyAfter(0).filter("import|").size(), 0);

        // Drops the first run's question, so the texts compared below are only those of the second
        // run.
        ui.boxes.clear();
        ui.boxes.answer(forms::vbYes);
        ui.files.answer(path);
        // The window has stayed open after the No, and its button asks for a file again. The path
        // and the Yes are queued beforehand because click runs its handler before it returns.
        forms::findForm<Frm_ExcelImport>("Frm_ExcelImport")->Command1->click();
        QCOMPARE(ui.boxes.texts(), QStringList({"3 دانش آموز ثبت شود؟", "3 دانش آموز ثبت شد."}));
        QCOMPARE(db.count("Tbl_student"), 3);
        // The file gives this number as ۱۲, so finding it under 12 shows the digits were
        // converted. Note the field names: lname holds the column headed نام, and fname the one
        // headed نام خانوادگي.
        QCOMPARE(db.scalar("SELECT lname FROM Tbl_student WHERE Sid = 12").toString(), QStringLiteral("علي"));
        QCOMPARE(db.scalar("SELECT code FROM Tbl_student WHERE Sid = 12").toString(), QStringLiteral("0033333333"));
        QCOMPARE(db.scalar("SELECT lname FROM Tbl_student WHERE Sid = 13").toString(), QStringLiteral("سارا, جان"));
        QCOMPARE(db.scalar("SELECT fname FROM Tbl_student WHERE Sid = 13").toString(), QStringLiteral("\"رضايي\""));
        // From the Persian digit ۲ in the file.
        QCOMPARE(db.scalar("SELECT Bid FROM Tbl_student WHERE Sid = 13").toLongLong(), 2);
        QCOMPARE(db.scalar("SELECT telhome FROM Tbl_student WHERE Sid = 12").toString(), QStringLiteral("021-1234"));
        // The file gives no value for jabfader. This comparison takes null and empty text alike,
        // whereas Picture below must be null.
        QCOMPARE(db.scalar("SELECT jabfader FROM Tbl_student WHERE Sid = 12").toString(), QString(""));
        QVERIFY(db.scalar("SELECT Picture FROM Tbl_student WHERE Sid = 12").isNull());
        // The history: each student's columns as inserts by this clerk, then one import row
        // naming the file and the counts the tables then hold.
        const QStringList history = historyAfter(mark);
        QVERIFY(history.size() > 3);
        // Everything from the sixth field on, so a clerk name containing a bar would still come
        // out whole.
        const QString clerk = history.first().section('|', 5);
        QCOMPARE(history.first(), "insert|Tbl_student|12|Sid|12|" + clerk);
        // One Sid row for each of students 12, 13 and 14, which shows that none was inserted
        // twice.
        QCOMPARE(history.filter(QRegularExpression("^insert\\|Tbl_student\\|1[234]\\|Sid\\|")).size(), 3);
        QCOMPARE(history.filter("import|").size(), 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Hashed from the file on disk, so the history must carry the digest of its exact bytes,
        // in lower-case hex.
        const QByteArray sha = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        const QString counts = QStringLiteral("Tbl_base %1, Tbl_lessen %2, Tbl_techer %3, Tbl_student 3, "
                                              "Tbl_select 0, Tbl_no 0")
                                   .arg(db.count("Tbl_base"))
                                   .arg(db.count("Tbl_lessen"))
                                   .arg(db.count("Tbl_techer"));
        // Being last shows the import row is written after the students' rows. Table and column
        // are null, and the key is the file name without its folder.
        QCOMPARE(history.last(), "import|~|class.csv|~|class.csv sha256:" + sha + ": " + counts + "|" + clerk);
        // The archive, opened next, lists them.
        auto* archive = qobject_cast<Frm_Archiv*>(forms::showAfresh("Frm_Archiv"));
        QVERIFY(archive);
        QCOMPARE(archive->DataGrid1->rowCount(), 3);
    }

    // Row numbers count the headings as row 1, so the rows appended to the class of three are 5 to
    // 9. The letters in their code, birth date and year columns bring no problem of their own.
    void problemsAreListedAndNothingIsStored()
    {
        TestDatabase db;
        db.exec("INSERT INTO Tbl_student (Sid, lname) VALUES (20, 'ثبت شده')");
        ScriptedUi ui;
        QTemporaryDir dir;
        const QString path = dir.filePath("class.csv");
        QList<QStringList> rows = classOfThree();
        rows.append({"20", "a", "b", "c", "d", "e", "f", "1"});  // registered already
        // The first 12 is written ۱۲ in row 2, so duplicates must be compared as numbers, not as
        // text. The later row gets the problem and names the earlier one.
        rows.append({"12", "a", "b", "c", "d", "e", "f", "1"});  // twice in the file
        rows.append({"x1", "a", "", "c", "d", "e", "f", "99"});  // not a number, empty, no level
        // Skipped but still counted: the row after it is reported as 9, not 8.
        rows.append({"", "", "", "", "", "", "", ""});  // an empty row: skipped
        // ۲۱٫۰ is 21.0, a whole number, so the student number passes; 1٫5 is 1.5 and is refused as
        // a grade level.
        rows.append({"۲۱٫۰", "a", "b", "c", "d", "e", "f", "1٫5"});  // a fraction of a level
        writeFile(path, csv(rows));
        const qint64 mark = lastHid(db);

        runImport(ui, path);
        // Even the rows without problems leave no trace, as one problem anywhere stops the whole
        // file.
        QCOMPARE(historyAfter(mark), QStringList());
        QCOMPARE(ui.boxes.shown.size(), 1);
        QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbExclamation));
        QCOMPARE(db.count("Tbl_student"), 1);
        auto* window = forms::findForm<Frm_ExcelImport>("Frm_ExcelImport");
        QVERIFY(window && window->isVisible());
        QStringList listed;
        for (int r = 0; r < window->Grid1->rowCount(); ++r)
            listed << window->Grid1->item(r, 0)->text() + "|" + window->Grid1->item(r, 1)->text() + "|"
                    + window->Grid1->item(r, 2)->text();
        // The order counts as well: rows ascend, but within row 7 the empty family name comes
        // before the student number, although its column stands later. Reordering the checks
        // changes this list.
        QCOMPARE(listed,
                 QStringList({
                     "5|کد دانش آموز|اطلاعات  دانش اموز 20   ثبت شده است ",
                     "6|کد دانش آموز|اين کد دانش آموز در رديف 2 هم آمده است",
                     "7|نام خانوادگي|نام خانوادگي دانش اموز را وارد كنيد",
                     "7|کد دانش آموز|کد دانش آموز بايد عدد صحيح باشد",
                     "7|پايه تحصيلي|پايه تحصيلي 99 در بانک اطلاعات نيست",
                     "9|پايه تحصيلي|پايه تحصيلي بايد عدد صحيح باشد",
                 }));
        // Saved as a text file, one problem a line.
        QVERIFY(window->Command4->isEnabled());
        ui.files.answer(dir.filePath("problems.txt"));
        window->Command4->click();
        QFile saved(dir.filePath("problems.txt"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(saved.readAll()).split('\n', Qt::SkipEmptyParts);
        // Six problems and one line ahead of them, so the third problem is at index 3. The fields
        // are separated by tabs.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[3], QStringLiteral("7\tنام خانوادگي\tنام خانوادگي دانش اموز را وارد كنيد"));
    }

    // A student registered by another clerk between the check and the store: the whole
    // import is refused, no student and no history row of it stored.
    void aStoreRefusedHalfwayWritesNothing()
    {
        TestDatabase db;
        QTemporaryDir dir;
        const QString path = dir.filePath("class.csv");
        writeFile(path, csv(classOfThree()));
        // Check and store are separate steps, and the plan is only as fresh as the moment of the
        // check. Student 14 is registered in between, so store must notice the clash itself.
        const import::Plan plan = import::check(sheet::readSheet(path));
        QVERIFY(plan.problems.isEmpty());
        db.exec("INSERT INTO Tbl_student (Sid, lname) VALUES (14, 'ديگري')");
        // Taken after the other clerk's insert, so only rows left by the import could show up.
        const qint64 mark = lastHid(db);
        QString why;
        QVERIFY(!import::store(plan, {}, &why));
        QVERIFY(!why.isEmpty());
        // Only the other clerk's 14 remains. If 12 or 13 was written before the clash, it has to
        // be undone along with its history.
        QCOMPARE(db.count("Tbl_student"), 1);
        QCOMPARE(historyAfter(mark), QStringList());
    }

    void headingsAreFoundWithoutBlanksOrLetterForms()
    {
        QCOMPARE(import::fieldOfHeading("کد ملی"), QStringLiteral("code"));  // Persian yeh
        QCOMPARE(import::fieldOfHeading(" كدملي "), QStringLiteral("code"));  // Arabic kaf, no blank
        QCOMPARE(import::fieldOfHeading("نام"), QStringLiteral("lname"));
        QCOMPARE(import::fieldOfHeading("آدرس"), QStringLiteral("adres"));
        QCOMPARE(import::fieldOfHeading("موبايل پدر"), QStringLiteral("telfader"));
        // An unknown heading gives an empty name, not an error.
        QCOMPARE(import::fieldOfHeading("عکس"), QString());
        double v = 0;
        // The && reads v only after a successful parse, and 12.5 is exact in binary, so plain ==
        // is enough. Persian and Arabic-Indic digits are different characters, hence a case for
        // each.
        QVERIFY(import::parseNumber("۱۲٫۵", &v) && v == 12.5);
        QVERIFY(import::parseNumber("١٢", &v) && v == 12);
        QVERIFY(!import::parseNumber("12a", &v));
        // Empty text is refused, not read as 0.
        QVERIFY(!import::parseNumber("", &v));
    }
};

// Supplies main with the application object the windows need. The moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestStudentImport)
#include "tst_student_import.moc"
