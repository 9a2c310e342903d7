// The school's old program's Jet file (Jet 3 and Jet 4) through the restore window Form15:
// the fixtures' writer proven by Debian's mdb-export, every kind of value brought into the
// program's schema, and damaged or hostile files refused with the live data unchanged.
#include "tst_backup_support.h"

#include "data_access/backup/jet_rows.h"
#include "tests/support/activation.h"
#include "tests/support/jet_writer.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace backup_tests;
using namespace testsupport::jet;
using testing_support::ScriptedUi;
using testing_support::TestDatabase;

namespace {

// The Persian yeh that this name holds (U+06CC) has no place in Windows-1256, so fixtureFor()
// gives it to the Jet 4 file and kJet3Name to the Jet 3 one.
const QString kName = QStringLiteral("علي کيانی ك");  // Arabic and Persian yeh and kaf
const QString kJet3Name = QStringLiteral("علي كريم کيا");  // letters Windows-1256 holds

// The history, one line a row: action|table|key|column|new value.
QStringList history()
{
    // Ordered by Hid, so a dump taken before a restore can be compared with the beginning of one
    // taken after it.
    QStringList rows;
    data::Statement q(
        QStringLiteral("SELECT Action, TableName, RowKey, ColumnName, NewValue FROM Tbl_history ORDER BY Hid"));
    while (q.next()) {
        QStringList cells;
        // Null becomes "~" so that it can't be mistaken for empty text in the joined line.
        for (int c = 0; c < 5; ++c) cells << (q.value(c).isNull() ? QStringLiteral("~") : q.value(c).toString());
        rows << cells.join('|');
    }
    return rows;
}

// Filler bytes from photo() under a bitmap's "BM" signature; nothing after the first two bytes is
// a real bitmap. The size must be at least 2.
QByteArray bmp(int seed, int size)
{
    QByteArray b = photo(seed, size);
    b[0] = 'B';
    b[1] = 'M';
    return b;
}

// The same filler under a JPEG's opening bytes FF D8 FF, so the size must be at least 3.
QByteArray jpeg(int seed, int size)
{
    QByteArray b = photo(seed, size);
    b[0] = char(0xff);
    b[1] = char(0xd8);
    b[2] = char(0xff);
    return b;
}

QString longMemo()
{
    // Longer than the 16,384 bytes the Jet library binds unless told otherwise.
    QString s;
    // Every fiftieth character is a space, the others run through the twenty code points U+0627 to
    // U+063A, all of which Windows-1256 holds too. In UTF-16 the 12,000 characters take 24,000
    // bytes, well over the 16,384 named above.
    for (int i = 0; i < 12000; ++i) s += QChar(i % 50 == 49 ? u' ' : QChar(0x0627 + i % 20));
    return s;
}

// What the tests compare against after the export or the restore. The three photos differ in size
// and wrapping so that each takes another storage path in the file.
struct Fixture {
    Version version;
    QString name;  // the first student's given name
    QByteArray rawPhoto = jpeg(1, 20000);  // a chain of long-value pages
    QByteArray wrappedPhoto = bmp(2, 3000);  // one long-value row, inside an OLE object
    // The length is passed explicitly, so the array holds exactly these five bytes.
    QByteArray tinyPhoto = QByteArray("BM\x01\x02\x03", 5);  // in the row itself
    QString memo = longMemo();
};

Fixture fixtureFor(Version version)
{
    Fixture f;
    f.version = version;
    f.name = version == Version::Jet4 ? kName : kJet3Name;
    // At one byte a letter these 3,000 letters are still more than one 2,048-byte Jet 3 page can
    // hold, so the memo has to span pages in this version too.
    if (version == Version::Jet3) f.memo = f.memo.left(3000);
    return f;
}

// The six tables as the old program kept them, names in letter cases of their own and a
// column the program does not have.
bool writeSchool(const QString& path, const Fixture& f, const std::function<void(Writer&)>& extra = {})
{
    Writer w(path, f.version);
    // An invalid QVariant stands for Null in the rows below, as distinct from an empty QString,
    // which is empty text. The restore test checks that the two stay apart.
    const QVariant null;
    w.addTable("Tbl_base", {{"Bid", Kind::Long}, {"basename", Kind::Text, 50}},
               QList<QVariantList> {{qint64(1), QStringLiteral("اول")}, {qint64(2), QStringLiteral("دوم")}});
    w.addTable("TBL_LESSEN",
               {{"CID", Kind::Long}, {"booknam", Kind::Text, 50}, {"Bid", Kind::Long}, {"vahed", Kind::Int}},
               QList<QVariantList> {{qint64(101), QStringLiteral("رياضي"), qint64(1), qint64(3)}});
    w.addTable("Tbl_techer",
               {{"Tid", Kind::Long},
                {"Name", Kind::Text, 50},
                {"madrak", Kind::Text, 50},
                {"tel", Kind::Text, 50},
                {"cid", Kind::Long},
                {"addres", Kind::Memo}},
               QList<QVariantList> {{qint64(7), QStringLiteral("احمدي"), QStringLiteral("ليسانس"), QStringLiteral(""),
                                     qint64(101), f.memo}});
    // The order counts: the value lists below are matched to these columns by position, and the
    // export test compares the header line with this same order.
    const QList<Column> students = {
        {"Sid", Kind::Long},          {"lname", Kind::Text, 50},    {"fname", Kind::Text, 50},
        {"fader", Kind::Text, 50},    {"brithdate", Kind::Date},    {"code", Kind::Text, 20},
        {"jabfader", Kind::Text, 50}, {"telfader", Kind::Text, 20}, {"telhome", Kind::Text, 20},
        {"adres", Kind::Memo},        {"Bid", Kind::Long},          {"vdate", Kind::Text, 10},
        {"picture", Kind::Ole},       {"note", Kind::Text, 50}};
    // Each student covers other cases. The first has a date in the year 1380 and an unwrapped
    // photo; the second has many Nulls, an OLE-wrapped photo and a date with a time, where 3600 +
    // 120 + 3 seconds give 01:02:03; the third has an empty fname beside Nulls and the tiny photo;
    // the fourth has no photo at all.
    w.addTable(
        "Tbl_Student", students,
        QList<QVariantList> {{qint64(1), f.name, QStringLiteral("Rezaei"), QStringLiteral("حسن"), dayNumber(1380, 1, 1),
                              QStringLiteral("0033333333"), null, null, null, QStringLiteral("تهران"), qint64(1),
                              QStringLiteral("1399"), f.rawPhoto, QStringLiteral("x")},
                             {qint64(2), QStringLiteral("مريم"), null, null, dayNumber(2009, 3, 21, 3600 + 120 + 3),
                              null, null, null, null, null, qint64(2), null, oleWrapped(f.wrappedPhoto), null},
                             {qint64(3), QStringLiteral("Sara"), QStringLiteral(""), null, null, null, null, null, null,
                              null, qint64(1), null, f.tinyPhoto, null},
                             {qint64(4), QStringLiteral("بي عکس"), null, null, null, null, null, null, null, null,
                              qint64(1), null, null, null}});
    w.addTable("Tbl_select", {{"Sid", Kind::Long}, {"Cid", Kind::Long}, {"Tid", Kind::Long}},
               QList<QVariantList> {{qint64(1), qint64(101), qint64(7)}});
    // A mark with a fraction, so that a value rounded to a whole number on its way would show.
    w.addTable("tbl_no", {{"sid", Kind::Long}, {"cid", Kind::Long}, {"no", Kind::Double}},
               QList<QVariantList> {{qint64(1), qint64(101), 18.5}});
    if (extra) extra(w);
    return w.finish();
}

// Returns what mdb-export prints for one table, with binary columns as hex digits. There is no
// error result: if the program can't be started the text is empty, and the callers' comparisons
// fail on that.
QString mdbExport(const QString& file, const QString& table, Version version)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Jet 3 text is in a one-byte code page, so mdb-export has to be told which one to decode it
    // with. The variable is added to a copy of the system environment, which keeps PATH and the
    // rest.
    if (version == Version::Jet3) env.insert("MDB_JET3_CHARSET", "CP1256");
    p.setProcessEnvironment(env);
    p.start("mdb-export", {"-b", "hex", file, table});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Upper case because the export test looks for these digits in mdb-export's output with a
// case-sensitive search.
QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex().toUpper()); }

QByteArray writeFileOf(const QString& path, const Fixture& f)
{
    // A failed write gives an empty array, which the caller has to check before it damages the
    // bytes.
    if (!writeSchool(path, f)) return {};
    return fileBytes(path);
}

}  // namespace

// Qt Test runs initTestCase() once before the others, and runs each test once for every row that
// the slot of the same name ending in _data adds.
class TestJetImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void writerIsProvenByMdbExport_data();
    void writerIsProvenByMdbExport();
    void restoreBringsInTheOldProgramsFile_data();
    void restoreBringsInTheOldProgramsFile();
    void restoreRefusesABadJetFile_data();
    void restoreRefusesABadJetFile();
};

void TestJetImport::initTestCase()
{
    // Has to come before the tests, which open Form15 by its name.
    app::registerBackupWindows();
    // The reader's path is a macro set by the build. The refusal test puts other programs in its
    // place and sets this one back after each run.
    data::jet::setReaderProgram(QStringLiteral(JET_READER));
}

void TestJetImport::writerIsProvenByMdbExport_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("Jet 4") << int(Version::Jet4);
    QTest::newRow("Jet 3") << int(Version::Jet3);
}

// Checks the fixtures' writer against a program that shares no code with the restore, so that a
// mistake made alike in writer and reader can't pass unnoticed.
void TestJetImport::writerIsProvenByMdbExport()
{
    QFETCH(int, version);
    const Fixture f = fixtureFor(Version(version));
    QTemporaryDir dir;
    const QString file = dir.filePath("DataBase.mdb");
    QVERIFY(writeSchool(file, f));

    QProcess tables;
    tables.start("mdb-tables", {"-1", file});
    QVERIFY(tables.waitForFinished(30000));
    // The names must come back in the order they were added and in the letter cases they were
    // written with.
    QCOMPARE(QString::fromUtf8(tables.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
             QStringList({"Tbl_base", "TBL_LESSEN", "Tbl_techer", "Tbl_Student", "Tbl_select", "tbl_no"}));

    const QStringList students = mdbExport(file, "Tbl_Student", f.version).split('\n', Qt::SkipEmptyParts);
    // One header line and four students. Splitting at line ends works because no value in this
    // table contains one.
    QCOMPARE(students.size(), 5);
    QCOMPARE(students[0],
             QStringLiteral("Sid,lname,fname,fader,brithdate,code,jabfader,telfader,telhome,adres,Bid,"
                            "vdate,picture,note"));
    QVERIFY2(students[1].startsWith("1,\"" + f.name + "\",\"Rezaei\",\"حسن\","), qPrintable(students[1]));
    // The four commas after the code enclose three Nulls: jabfader, telfader and telhome. On
    // failure just the end of the line is printed, since the photo alone makes 40,000 hex digits.
    QVERIFY2(students[1].contains(",\"0033333333\",,,,\"تهران\",1,\"1399\",\"" + hex(f.rawPhoto) + "\",\"x\""),
             qPrintable(students[1].right(200)));
    QVERIFY2(students[2].startsWith("2,\"مريم\",,,\"03/21/09 01:02:03\","), qPrintable(students[2]));
    // mdb-export gives the column as stored, so the OLE wrapping is still around the picture here;
    // the restore test expects it taken off.
    QVERIFY(students[2].contains(hex(oleWrapped(f.wrappedPhoto))));
    // (mdb-export writes empty text as it writes Null.)
    QVERIFY2(students[3].startsWith("3,\"Sara\",,,"), qPrintable(students[3]));
    QVERIFY(students[3].contains(hex(f.tinyPhoto)));
    // Nine commas between the name and Bid make eight Nulls, fname to adres; the three after Bid
    // leave vdate, picture and note empty.
    QVERIFY2(students[4].startsWith("4,\"بي عکس\",,,,,,,,,1,,,"), qPrintable(students[4]));

    // A memo over long-value pages: mdb-export itself cuts it at its bind size, so only its
    // beginning is compared here (the restore's test compares it whole).
    const QString teachers = mdbExport(file, "Tbl_techer", f.version);
    QVERIFY2(teachers.contains("7,\"احمدي\",\"ليسانس\",,101,\"" + f.memo.left(2000)), qPrintable(teachers.left(300)));
    QCOMPARE(mdbExport(file, "tbl_no", f.version), QStringLiteral("sid,cid,no\n1,101,18.5\n"));
    QCOMPARE(mdbExport(file, "TBL_LESSEN", f.version), QStringLiteral("CID,booknam,Bid,vahed\n101,\"رياضي\",1,3\n"));
}

void TestJetImport::restoreBringsInTheOldProgramsFile_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("Jet 4") << int(Version::Jet4);
    QTest::newRow("Jet 3") << int(Version::Jet3);
}

// Fills the live database, restores the old file over it through the window, then compares the
// live tables, the safety copy, the old file and the history with what was recorded beforehand.
void TestJetImport::restoreBringsInTheOldProgramsFile()
{
    QFETCH(int, version);
    const Fixture f = fixtureFor(Version(version));
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    // Taken before the restore, to be compared with the safety copy later.
    const QStringList before = dumpLive();
    const QString old = elsewhere.filePath("DataBase.mdb");
    QVERIFY(writeSchool(old, f));
    const QByteArray oldBytes = fileBytes(old);
    const QStringList historyBefore = history();
    // With an empty history the later check that the old rows are still there would prove nothing.
    QVERIFY(!historyBefore.isEmpty());
    // Closes the connection that the dumps above used, so the window doesn't start with it.
    data::Database::close();

    run(ui, "Form15", old);
    // Exactly one message box may have appeared, and it must be the one for success.
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreDone});
    QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbInformation));
    // After a successful restore the window's path box is cleared.
    QVERIFY(forms::control<QLineEdit>("Form15", "Text1")->text().isEmpty());

    QCOMPARE(db.count("Tbl_base"), 2);
    QCOMPARE(db.count("Tbl_student"), 4);
    QCOMPARE(db.scalar("SELECT lname FROM Tbl_student WHERE Sid = 1").toString(), f.name);
    QCOMPARE(db.scalar("SELECT code FROM Tbl_student WHERE Sid = 1").toString(), QStringLiteral("0033333333"));
    // Dates from their day numbers, also outside the years the library formats well.
    QCOMPARE(db.scalar("SELECT brithdate FROM Tbl_student WHERE Sid = 1").toString(), QStringLiteral("1380/01/01"));
    QCOMPARE(db.scalar("SELECT brithdate FROM Tbl_student WHERE Sid = 2").toString(),
             QStringLiteral("2009/03/21 01:02:03"));
    // Photos: the picture's own bytes, unwrapped from an OLE object where Access wrapped it.
    QCOMPARE(db.scalar("SELECT Picture FROM Tbl_student WHERE Sid = 1").toByteArray(), f.rawPhoto);
    QCOMPARE(db.scalar("SELECT Picture FROM Tbl_student WHERE Sid = 2").toByteArray(), f.wrappedPhoto);
    QCOMPARE(db.scalar("SELECT Picture FROM Tbl_student WHERE Sid = 3").toByteArray(), f.tinyPhoto);
    QVERIFY(db.scalar("SELECT Picture FROM Tbl_student WHERE Sid = 4").isNull());
    // Nulls stay Null, empty text stays empty text.
    QVERIFY(db.scalar("SELECT fname FROM Tbl_student WHERE Sid = 2").isNull());
    // Only the third student's fname matches, because in SQL a Null is not equal to ''.
    QCOMPARE(db.count("Tbl_student", "fname = ''"), 1);
    QCOMPARE(db.scalar("SELECT addres FROM Tbl_techer WHERE Tid = 7").toString(), f.memo);
    QCOMPARE(db.scalar("SELECT name FROM Tbl_techer WHERE Tid = 7").toString(), QStringLiteral("احمدي"));
    QCOMPARE(db.scalar("SELECT vahed FROM Tbl_lessen WHERE Cid = 101").toDouble(), 3.0);
    QCOMPARE(db.scalar("SELECT No FROM Tbl_no WHERE Sid = 1 AND Cid = 101").toDouble(), 18.5);
    QCOMPARE(db.count("Tbl_select", "Sid = 1 AND Cid = 101 AND Tid = 7"), 1);
    // What was there is kept; the old file is untouched.
    if (!TestDatabase::onServer()) QCOMPARE(dumpFile(data::backup::safetyCopyPath()), before);
    QVERIFY(QFile::exists(data::backup::safetyCopyPath()));
    QCOMPARE(fileBytes(old), oldBytes);
    // The live history stays, and one row names the old file and the counts.
    const QStringList historyAfter = history();
    QCOMPARE(historyAfter.mid(0, historyBefore.size()), historyBefore);
    QCOMPARE(historyAfter.size(), historyBefore.size() + 1);
    // The two "~" are the Null table and column names. Each arg() fills the lowest marker left, so
    // the hash goes to %1 and the counts to %2 to %5 in this order; the hash is hex digits and
    // can't bring in a marker of its own.
    QCOMPARE(historyAfter.last(),
             QStringLiteral("restore|~|DataBase.mdb|~|DataBase.mdb sha256:%1: Tbl_base 2, Tbl_lessen %2, "
                            "Tbl_techer %3, Tbl_student 4, Tbl_select %4, Tbl_no %5")
                 .arg(QString::fromLatin1(QCryptographicHash::hash(oldBytes, QCryptographicHash::Sha256).toHex()))
                 .arg(db.count("Tbl_lessen"))
                 .arg(db.count("Tbl_techer"))
                 .arg(db.count("Tbl_select"))
                 .arg(db.count("Tbl_no")));
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

void TestJetImport::restoreRefusesABadJetFile_data()
{
    QTest::addColumn<QString>("kind");
    // These names must match the comparisons in the test below letter for letter: a name that none
    // of them knows ends in the last branch and is run as "no reader".
    for (const char* kind : {"truncated", "header only", "no catalog", "missing table", "missing column",
                             "value does not fit", "looped chain", "broken chain", "zeroed pages", "reader loops",
                             "reader grows", "reader crashes", "no reader"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Each kind changes either the file's bytes or the reader program, in some cases with a limit, and
// then all share one run of the window and one set of checks: a single failure message, no safety
// copy, and both the chosen file and the live data as they were.
void TestJetImport::restoreRefusesABadJetFile()
{
    QFETCH(QString, kind);
    Fixture f = fixtureFor(Version::Jet4);
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    const QString chosen = elsewhere.filePath("DataBase.mdb");
    const QByteArray good = writeFileOf(chosen, f);
    QVERIFY(!good.isEmpty());
    // The page size of Jet 4; the offsets below hold for that version alone.
    const int page = 4096;
    QByteArray bytes = good;
    data::jet::Limits limits;
    // Kept so that the limits can be put back after the run.
    const data::jet::Limits normal = limits;
    QString reader = QStringLiteral(JET_READER);
    // Writes a small shell script to stand in for the reader, makes it executable for its owner
    // and returns its path.
    auto script = [&](const QString& body) {
        const QString path = elsewhere.filePath("reader.sh");
        writeFile(path, ("#!/bin/sh\n" + body + "\n").toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    // The long-value pages, in file order.
    auto findChainPages = [&] {
        QList<int> pages;
        // A long-value page carries the letters LVAL at byte 4, where other data pages keep the
        // number of their table's definition page.
        for (int p = 3; p * page < bytes.size(); ++p)
            if (bytes.mid(p * page + 4, 4) == "LVAL") pages << p;
        return pages;
    };
    if (kind == "truncated") {
        bytes = good.left(good.size() / 2);
    } else if (kind == "header only") {
        bytes = good.left(page);
    } else if (kind == "no catalog") {
        bytes[2 * page] = 0x01;  // the catalog's definition page is no definition page
    } else if (kind == "missing table") {
        // Renaming a table in the catalog: its name is stored compressed (one byte a letter).
        const int at = bytes.indexOf("\xff\xfeTbl_select");
        QVERIFY(at > 0);
        // Skips the two marker bytes FF FE and the four letters "Tbl_", so the s changes and the
        // name reads Tbl_Xelect. The length stays the same and no offset in the file moves.
        bytes[at + 2 + 4] = 'X';
    } else if (kind == "missing column") {
        const QByteArray name = QStringLiteral("vdate").toUtf8();
        QByteArray utf16;
        // Column names are stored as UTF-16, low byte first, so each letter is followed by a zero
        // byte. Changing the first letter turns vdate into wdate at the same length.
        for (char c : name) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
        const int at = bytes.indexOf(utf16);
        QVERIFY(at > 0);
        bytes[at] = 'w';
    } else if (kind == "value does not fit") {
        // A grade level number that is text.
        QTemporaryDir other;
        const QString path = other.filePath("x.mdb");
        Writer x(path, Version::Jet4);
        x.addTable("Tbl_base", {{"Bid", Kind::Text, 10}, {"basename", Kind::Text, 10}},
                   QList<QVariantList> {{QStringLiteral("یک"), QStringLiteral("اول")}});
        // The other five tables are there with all the columns the program expects but no rows, so
        // the file can't be refused for a missing table or column instead of for the value.
        for (const char* t : {"Tbl_lessen", "Tbl_techer", "Tbl_student", "Tbl_select", "Tbl_no"}) {
            QList<Column> columns;
            for (const auto& table : data::records::recordTables())
                if (QLatin1String(table.name) == QLatin1String(t))
                    for (const auto& c : table.columns) columns.append({QString::fromLatin1(c.name), Kind::Long});
            x.addTable(t, columns, QList<QVariantList> {});
        }
        QVERIFY(x.finish());
        // Read before the temporary directory is removed at the end of this branch.
        bytes = fileBytes(path);
    } else if (kind == "looped chain" || kind == "broken chain") {
        const QList<int> lval = findChainPages();
        QVERIFY(lval.size() >= 5);
        // A link of the teacher's memo (written last link first) points back at itself, or
        // past the end of the file.
        const int p = lval[1];
        // Byte 14 of a Jet 4 data page holds the offset of its first row, and a row in a chain
        // begins with the pointer to the next link.
        const int rowAt = qFromLittleEndian<quint16>(bytes.constData() + p * page + 14);
        // A pointer is the page number shifted left by 8, with the row number in the low byte. For
        // page 12 the looped value is 0xC00, page 12 row 0, which is this very link. Page 0x7fffff
        // would begin near 32 GiB, far past the end of the file.
        const quint32 next = kind == "looped chain" ? quint32(p) << 8 : quint32(0x7fffff) << 8;
        qToLittleEndian<quint32>(next, bytes.data() + p * page + rowAt);
    } else if (kind == "zeroed pages") {
        // The first three pages stay, among them the catalog's definition page that "no catalog"
        // damages; everything after them is zero.
        for (int i = 3 * page; i < bytes.size(); ++i) bytes[i] = 0;
    } else if (kind == "reader loops") {
        reader = script("while :; do :; done");
        // Half a second without output is enough here, so the test doesn't have to sit out the
        // normal limit.
        limits.idleMs = 500;
    } else if (kind == "reader grows") {
        // exec puts python3 in the shell's own process, so whatever is applied to the started
        // process applies to python3 itself. It sends its first bytes and then asks for 2 << 30
        // bytes, 2 GiB; if that is denied, python3 ends before it writes the Z.
        reader = script("exec python3 -c 'import sys; sys.stdout.buffer.write(b\"VJR1\"); sys.stdout.flush(); "
                        "b = bytearray(2 << 30); sys.stdout.buffer.write(b\"Z\")'");
    } else if (kind == "reader crashes") {
        // The doubled backslashes leave the octal escapes for the shell's printf to decode; \010
        // is 8, the number of letters in Tbl_base. The script then kills itself with the output
        // broken off.
        reader = script("printf 'VJR1T\\010\\000\\000\\000Tbl_baseR\\002\\000I'; kill -SEGV $$");
    } else {
        // No file is created under this name, so there is no program to start.
        reader = elsewhere.filePath("nothing-here");
    }
    // For the reader kinds this writes the good bytes back unchanged, so the reader is the sole
    // cause of the refusal.
    writeFile(chosen, bytes);
    data::jet::setLimits(limits);
    data::jet::setReaderProgram(reader);

    // Closed first so that the file's bytes are read with no connection open. dumpLive() uses the
    // database again, hence the second close before the window runs.
    data::Database::close();
    const QByteArray chosenBytes = fileBytes(chosen);
    const QByteArray liveBytes = TestDatabase::onServer() ? QByteArray() : fileBytes(db.path());
    const QStringList liveRows = dumpLive();
    data::Database::close();

    run(ui, "Form15", chosen);
    // Put back before the first check, because a failing QCOMPARE or QVERIFY returns at once and
    // would leave the next row with this row's reader and limits.
    data::jet::setLimits(normal);
    data::jet::setReaderProgram(QStringLiteral(JET_READER));

    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreFailed});
    QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbExclamation));
    // After a refusal the window stays open.
    QVERIFY(forms::findForm("Form15"));
    // The refusal has to come without a safety copy being left behind.
    QVERIFY(!QFile::exists(data::backup::safetyCopyPath()));
    // The window is unloaded, pending events are handled and the database is closed before the
    // files are read again, so that the comparison sees their final state.
    forms::unloadAll();
    testing_support::processEvents();
    data::Database::close();
    QCOMPARE(fileBytes(chosen), chosenBytes);
    // The file must match byte for byte, which is stricter than equal rows; on a server there is
    // no such file and the rows below have to do.
    if (!TestDatabase::onServer()) QCOMPARE(fileBytes(db.path()), liveBytes);
    QCOMPARE(dumpLive(), liveRows);
}

// Supplies main(). The moc file is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestJetImport)
#include "tst_jet_import.moc"
