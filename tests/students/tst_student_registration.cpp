// The student registration window: the required fields and their order, the refusal of a
// known number, the add with its photo bytes whole, the photo choice and its refusals, the
// grade-level picker and the closing rule.
#include "data_access/database.h"
#include "data_access/statement.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "forms/form.h"
#include "forms/message_box.h"
#include "screens/students/photo.h"
#include "screens/students/register.h"
#include "screens/students/student_registration.h"
#include "tests/support/layout_check.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "screens/reference/pickers.h"
#include "screens/reference/register.h"

using testing_support::processEvents;

namespace {

// The exact filter string the photo dialog must be opened with. photoIsStoredByteForByte compares
// it whole, so a change in order, case or separator fails there.
const QString kFilter = QStringLiteral("bmp|*.bmp|jpg|*.jpg");

// The reference copy that chosen and stored photos are compared with. A file that cannot be opened
// gives an empty array, the same as an empty file, so photoIsStoredByteForByte checks the size
// before relying on it.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A small picture file of the given format (BMP or JPEG), in a colour of its own.
QString makePicture(const QTemporaryDir& dir, const QString& name, const char* format, QColor colour,
                    QSize size = QSize(40, 30))
{
    // RGB32 has no alpha channel, so the fill colour goes into the file as it is, without
    // transparency to flatten.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    // The explicit format overrides the file extension, which is how a row can put BMP data under
    // a .jpg name. A failed write ends the whole run, because tests that go on without their
    // picture would report misleading failures.
    if (!image.save(path, format)) qFatal("cannot write the picture %s", qPrintable(path));
    return path;
}

// A decompression bomb: a tiny progressive JPEG whose header claims `claimed` pixels. A
// decoder believing it would need gigabytes; the file is a few hundred bytes.
QByteArray jpegBomb(QSize claimed = QSize(30000, 30000))
{
    // Only 16 x 16 pixels are really encoded; the header is rewritten afterwards, so the file
    // stays tiny whatever size it claims.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    // Progressive output makes the encoder write the frame marker FF C2, which the search below
    // looks for. A baseline file carries FF C0 instead and would end in the qFatal.
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image)) qFatal("cannot write a JPEG");
    // The length 2 is given so that exactly the two marker bytes are searched for.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC2", 2));  // start of a progressive frame
    if (sof < 0) qFatal("the JPEG is not progressive");
    // Marker, length (2), precision (1), then height and width, big-endian.
    auto put16 = [&](qsizetype at, int value) {
        // High byte first, as JPEG stores its numbers: 30000 is 0x7530, so 0x75 goes to the first
        // position and 0x30 to the next.
        bytes[at] = char(value >> 8);
        bytes[at + 1] = char(value & 0xFF);
    };
    // Counted from the FF of the marker, the length lies at +2 and +3, the precision at +4, the
    // height at +5 and +6 and the width at +7 and +8. Height comes before width.
    put16(sof + 5, claimed.height());
    put16(sof + 7, claimed.width());
    return bytes;
}

// A picture of `size` whose pixels vary, in `format` (progressive for "JPEG-P").
QByteArray pictureBytes(const QSize& size, const QByteArray& format)
{
    // The 32-bit format is what allows each scan line to be written as an array of QRgb below.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The three channels repeat at different rates, so the picture does not compress to almost
        // nothing as a single colour would. Pixel (40, 60) gets red 280 % 256 = 24, green 300 %
        // 256 = 44 and blue 40 xor 60 = 20.
        for (int x = 0; x < size.width(); ++x) line[x] = qRgb(x * 7 % 256, y * 5 % 256, (x ^ y) % 256);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // "JPEG-P" is a name private to these tests, not a Qt format. It is turned into "JPEG" here
    // and survives only as the progressive switch on the next line.
    QImageWriter writer(&buffer, format == "JPEG-P" ? "JPEG" : format);
    writer.setProgressiveScanWrite(format == "JPEG-P");
    if (!writer.write(image)) qFatal("cannot write the picture");
    return bytes;
}

// The same picture whose frame header claims `claimed` pixels.
QByteArray claiming(QByteArray bytes, const QSize& claimed)
{
    // The progressive marker is tried first and the baseline one second, so both kinds made by
    // pictureBytes are accepted. The array is taken by value, so the caller's picture keeps its
    // true header.
    qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC2", 2));
    if (sof < 0) sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0) qFatal("no frame header");
    // Only the four size bytes change; the compressed data still describes the small picture. For
    // 14000, which is 0x36B0, the bytes become 0x36 and 0xB0 in both the height and the width.
    bytes[sof + 5] = char(claimed.height() >> 8);
    bytes[sof + 6] = char(claimed.height() & 0xFF);
    bytes[sof + 7] = char(claimed.width() >> 8);
    bytes[sof + 8] = char(claimed.width() & 0xFF);
    return bytes;
}

// Writes raw bytes, so a file can have content that no image writer would produce. An existing
// file of that name is replaced, and the QFile closes on return, so the content is complete when
// the caller gets the path.
QString makeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
    return path;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with init() before and cleanup()
// after each data row. Each run therefore has its own database, scripted dialogs and main window,
// while the picture folder is shared. The _data functions run before init(), so they may use
// m_files but not m_db, m_ui or m_main.
class TestStudentRegistration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyCaptionFitsAndEveryControlLiesInsideItsFrame();

    void opensEmpty();
    void requiredFieldsInOrder_data();
    void requiredFieldsInOrder();
    void blanksCountAsFilled();
    void savesEveryColumnAndEmptiesTheWindow();
    void knownNumberIsRefusedKeepingEverything();
    void numberThatIsNotANumberKeepsEverything();
    void secondStudentWithoutPhotoHasNull();
    void photoIsStoredByteForByte_data();
    void photoIsStoredByteForByte();
    void unusablePhotoFileKeepsTheEarlierChoice_data();
    void unusablePhotoFileKeepsTheEarlierChoice();
    void cancelledDialogAndDiscardButton();
    void gradeLevelComesOnlyFromThePicker();
    void closingFromTheMenuEnablesTheMainWindow();
    void photoDecodesFromMemoryScaledToTheBox();
    void oversizedPhotoIsRefusedFromItsHeader_data();
    void oversizedPhotoIsRefusedFromItsHeader();
    void aPhotoIsDecodedWholeWithinItsMemory_data();
    void aPhotoIsDecodedWholeWithinItsMemory();

private:
    Frm_Student* openFromMenu();
    void fillRequired(Frm_Student* w, const QString& sid = QStringLiteral("512"));
    void chooseGradeLevel(Frm_Student* w, int bid);

    // Created in init() and deleted in cleanup(), so rows written by one test are not there for
    // the next, and counts can start from zero.
    testing_support::TestDatabase* m_db = nullptr;
    // Holds the scripted answers for file dialogs (files) and records the message boxes (boxes).
    // Both start empty for each test, which is why tests can expect exactly one box.
    testing_support::ScriptedUi* m_ui = nullptr;
    // Stands in for the application's main window, so that tests can see it disabled while the
    // student window is open and enabled again after it closes.
    QWidget* m_main = nullptr;
    // Lives as long as the test object and is removed with it. Tests that reuse a file name
    // overwrite the earlier file, so a path is only good for the test that has just written it.
    QTemporaryDir m_files;
};

// Runs once before the tests. Windows are opened and found by name, so the student windows and the
// reference windows, which include the grade-level picker, are registered here. If the temporary
// folder cannot be made, the failure here keeps the tests from running.
void TestStudentRegistration::initTestCase()
{
    forms::setupApplication(*qApp);
    registerStudentWindows();
    registerReferenceWindows();
    QVERIFY(m_files.isValid());
}

// The main window is made known to the forms layer before a test opens anything, since opening
// from the menu is expected to disable it.
void TestStudentRegistration::init()
{
    m_db = new testing_support::TestDatabase;
    m_ui = new testing_support::ScriptedUi;
    m_main = new QWidget;
    m_main->setObjectName(QStringLiteral("main"));
    forms::setMainWindow(m_main);
    m_main->show();
}

// Runs after a failed test too, so an early return from QVERIFY or QCOMPARE leaves nothing for the
// next one. The main window is withdrawn from the forms layer before it is deleted, so no pointer
// to a dead widget stays there, and the events still pending are then run.
void TestStudentRegistration::cleanup()
{
    delete m_ui;
    delete m_db;
    forms::setMainWindow(nullptr);
    delete m_main;
    processEvents();
}

// Opens the window by the menu route, the one that disables the main window. The cast gives null
// when the opened form is not a Frm_Student, which opensEmpty checks.
Frm_Student* TestStudentRegistration::openFromMenu()
{
    return qobject_cast<Frm_Student*>(forms::openFromMenu(QStringLiteral("Frm_Student")));
}

// Chooses a level as a user would: opens the picker with Command1, finds the row whose first
// column shows bid and picks it. A failed QVERIFY returns only from this helper, so the calling
// test goes on to its own checks, with the failure already recorded.
void TestStudentRegistration::chooseGradeLevel(Frm_Student* w, int bid)
{
    w->Command1->click();
    forms::Form* picker = forms::findForm(QStringLiteral("Frm_base"));
    QVERIFY(picker);
    auto* grid = picker->findChild<forms::DataGrid*>(QStringLiteral("DataGrid1"));
    QVERIFY(grid);
    // Stays -1 when no row shows the wanted number, which the check after the loop turns into a
    // failure instead of picking a wrong row.
    int row = -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->cellText(r, 0) == QString::number(bid)) row = r;
    QVERIFY(row >= 0);
    grid->pickRow(row);
    // Lets the picker finish closing, so that a caller can check right afterwards that it is gone.
    processEvents();
}

// Fills the eight fields that Command5 insists on and leaves the optional ones and the photo
// alone. Tests that want another value for a field set it after this call, or it would be
// overwritten.
void TestStudentRegistration::fillRequired(Frm_Student* w, const QString& sid)
{
    w->txtid->setText(sid);
    w->txtlnam->setText(QStringLiteral("علي"));
    w->txtfnam->setText(QStringLiteral("رضايي"));
    w->txtfader->setText(QStringLiteral("حسن"));
    w->txtcod->setText(QStringLiteral("0012345678"));
    w->txtdate->setText(QStringLiteral("1390/05/12"));
    w->txtvdate->setText(QStringLiteral("1402"));
    // Setting the text from code works although the box is read-only, because that only blocks the
    // user's typing. The level's name in lbl1 is not set this way; that takes the picker.
    w->txtbase->setText(QStringLiteral("7"));
}

void TestStudentRegistration::opensEmpty()
{
    Frm_Student* w = openFromMenu();
    QVERIFY(w);
    QCOMPARE(w->caption(), QStringLiteral("ثبت اطلاعات دانش آموز"));
    // At 15 twips to the pixel, 9750 / 15 = 650 and 5865 / 15 = 391.
    QCOMPARE(w->width(), 650);  // 9750 twips
    QCOMPARE(w->height(), 391);  // 5865 twips
    QVERIFY(w->photoBytes().isEmpty());
    QVERIFY(!m_main->isEnabled());
    // Text11 is left out because it is a line edit too, but holds the fixed warning checked
    // further down.
    for (QLineEdit* box : w->findChildren<QLineEdit*>())
        if (box != w->Text11) QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
    QVERIFY(w->lbl1->text().isEmpty());
    // On opening the photo box is visible but without a picture. After a save it is hidden
    // instead, so the two empty states differ.
    QVERIFY(w->Image1->isVisible());
    QVERIFY(w->Image1->pixmap().isNull());
    // The warning along the bottom edge takes neither focus nor typing.
    QCOMPARE(w->Text11->text(),
             QStringLiteral("اخطار: هنگام ثبت قسمت اطلاعات تحصيلي دقت فرمائيد امکان اصلاح وجود ندارد."));
    QVERIFY(!w->Text11->isEnabled());
    QCOMPARE(w->Text11->focusPolicy(), Qt::NoFocus);
    // Labels name their boxes.
    QCOMPARE(w->txtid->accessibleName(), QStringLiteral("کد دانش آموز"));
    QCOMPARE(w->txtadres->accessibleName(), QStringLiteral("آدرس محل سکونت"));
}

void TestStudentRegistration::requiredFieldsInOrder_data()
{
    QTest::addColumn<int>("filled");
    QTest::addColumn<QString>("message");
    const QStringList messages = {
        QStringLiteral("كد دانش اموز را وارد كنيد"),           QStringLiteral("نام دانش اموز را وارد كنيد"),
        QStringLiteral("نام خانوادگي دانش اموز را وارد كنيد"), QStringLiteral("نام پدردانش اموز را وارد كنيد"),
        QStringLiteral("کد ملي دانش اموز را وارد كنيد"),       QStringLiteral("تاريخ تولد دانش اموز را وارد كنيد"),
        QStringLiteral("سال ورودي دانش اموز را وارد كنيد"),    QStringLiteral("پايه تحصيلي دانش اموز را وارد كنيد"),
    };
    // Each name is the last field filled before the gap, one place behind the message. Row 3 is
    // "filled up to txtfnam": field 3, txtfader, is left empty and the message about the father's
    // name is expected.
    const char* names[] = {"nothing", "txtid", "txtlnam", "txtfnam", "txtfader", "txtcod", "txtdate", "txtvdate"};
    for (int i = 0; i < 8; ++i) QTest::addRow("filled up to %s", names[i]) << i << messages[i];
}

void TestStudentRegistration::requiredFieldsInOrder()
{
    QFETCH(int, filled);
    QFETCH(QString, message);
    Frm_Student* w = openFromMenu();
    const QString photo = makePicture(m_files, QStringLiteral("order.bmp"), "BMP", Qt::blue);
    // The answer is queued before the click, because the dialog is answered while the click is
    // still being handled.
    m_ui->files.answer(photo);
    w->Command2->click();
    // The fields in the order of the checks; the later ones (and the optional ones) typed.
    QLineEdit* ordered[] = {w->txtid,  w->txtlnam, w->txtfnam,  w->txtfader,
                            w->txtcod, w->txtdate, w->txtvdate, w->txtbase};
    // Leaves exactly one field empty. With filled = 3 the boxes hold 600, 601, 602, nothing, 604
    // and so on up to 607. The distinct values also show that the fields after the gap are typed
    // and not the reason for the message.
    for (int i = 0; i < 8; ++i) ordered[i]->setText(i == filled ? QString() : QStringLiteral("%1").arg(600 + i));
    w->txtjab->setText(QStringLiteral("کارمند"));
    // Every box before the first empty one filled, the rest too: the first empty one is named.
    for (int i = filled + 1; i < 8; ++i) QVERIFY(!ordered[i]->text().isEmpty());

    w->Command5->click();
    QCOMPARE(m_ui->boxes.shown.size(), 1);
    const forms::MessageBoxRequest& box = m_ui->boxes.shown[0];
    QCOMPARE(box.text, message);
    QCOMPARE(box.buttons, int(forms::vbOKOnly));
    QCOMPARE(box.icon, int(forms::vbCritical));
    QCOMPARE(box.title, QStringLiteral("Vorlan1"));
    // Nothing written; every field and the chosen photo stay.
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student")), 0);
    // The refusal must not clear anything: the one empty field is still the only empty one.
    for (int i = 0; i < 8; ++i) QCOMPARE(ordered[i]->text().isEmpty(), i == filled);
    QCOMPARE(w->txtjab->text(), QStringLiteral("کارمند"));
    QCOMPARE(w->photoBytes(), fileBytes(photo));
    QVERIFY(w->Image1->isVisible());
}

void TestStudentRegistration::blanksCountAsFilled()
{
    Frm_Student* w = openFromMenu();
    fillRequired(w);
    // The required check asks for an empty text and does not trim, so one blank is enough for a
    // name.
    w->txtlnam->setText(QStringLiteral(" "));
    w->txtvdate->setText(QStringLiteral("   "));
    w->Command5->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {QStringLiteral("اطلاعات دانش آموز 512 ثبت شد.")});
    // The bar makes the blanks countable: one before it from lname and three after it from vdate,
    // so neither was trimmed on the way to the table.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT lname || '|' || vdate FROM Tbl_student WHERE Sid = 512")).toString(),
             QStringLiteral(" |   "));
}

void TestStudentRegistration::savesEveryColumnAndEmptiesTheWindow()
{
    Frm_Student* w = openFromMenu();
    // The picker comes first because only it fills lbl1; fillRequired then sets the text boxes and
    // leaves the label, so the later check that the save empties lbl1 has something to empty.
    chooseGradeLevel(w, 7);
    QCOMPARE(w->txtbase->text(), QStringLiteral("7"));
    QCOMPARE(w->lbl1->text(), QStringLiteral("هفتم"));
    fillRequired(w, QStringLiteral("1024"));
    w->txtbase->setText(QStringLiteral("7"));
    w->txtlnam->setText(QStringLiteral(" مريم "));  // kept as typed, blanks included
    w->txtjab->setText(QStringLiteral("معلم"));
    w->txttelF->setText(QStringLiteral("09120000000"));
    w->txttelH->setText(QStringLiteral("021-5555"));
    w->txtadres->setText(QStringLiteral("تهران، خيابان آزادي"));
    const QString photo = makePicture(m_files, QStringLiteral("save.jpg"), "JPEG", Qt::red);
    m_ui->files.answer(photo);
    w->Command2->click();

    w->Command5->click();
    QCOMPARE(m_ui->boxes.shown.size(), 1);
    QCOMPARE(m_ui->boxes.shown[0].text, QStringLiteral("اطلاعات دانش آموز 1024 ثبت شد."));
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(m_ui->boxes.shown[0].icon, 0);
    QCOMPARE(m_ui->boxes.shown[0].title, QStringLiteral("Vorlan1"));

    // The columns are read in the order of the expected list, with the photo at index 12 and the
    // two storage types at 13 and 14. Note that txtlnam goes to lname and txtfnam to fname.
    data::Statement q(QStringLiteral("SELECT Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, "
                                     "adres, Bid, vdate, Picture, typeof(Sid), typeof(Bid) FROM Tbl_student"));
    QVERIFY(q.next());
    const QStringList expected = {QStringLiteral("1024"),       QStringLiteral(" مريم "),
                                  QStringLiteral("رضايي"),      QStringLiteral("حسن"),
                                  QStringLiteral("1390/05/12"), QStringLiteral("0012345678"),
                                  QStringLiteral("معلم"),       QStringLiteral("09120000000"),
                                  QStringLiteral("021-5555"),   QStringLiteral("تهران، خيابان آزادي"),
                                  QStringLiteral("7"),          QStringLiteral("1402")};
    for (int i = 0; i < expected.size(); ++i) QCOMPARE(q.value(i).toString(), expected[i]);
    QCOMPARE(q.value(12).toByteArray(), fileBytes(photo));
    // The comparison through toString() above cannot tell the number 1024 from the text "1024".
    // typeof() reports how SQLite stores the value, so this is what proves Sid and Bid are kept as
    // numbers.
    QCOMPARE(q.value(13).toString(), QStringLiteral("integer"));
    QCOMPARE(q.value(14).toString(), QStringLiteral("integer"));
    QVERIFY(!q.next());  // read to its end: nothing stays open

    // Back to empty, the focus in the number, the photo box hidden, no photo chosen.
    for (QLineEdit* box : w->findChildren<QLineEdit*>())
        if (box != w->Text11) QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
    QVERIFY(w->lbl1->text().isEmpty());
    // Focus back in the number box lets the next student be typed at once.
    QCOMPARE(w->focusWidget(), w->txtid);
    QVERIFY(w->Image1->isHidden());
    QVERIFY(w->photoBytes().isEmpty());

    // The next photo shows again.
    m_ui->files.answer(makePicture(m_files, QStringLiteral("next.bmp"), "BMP", Qt::green));
    w->Command2->click();
    QVERIFY(w->Image1->isVisible());
    QVERIFY(!w->Image1->pixmap().isNull());
}

void TestStudentRegistration::knownNumberIsRefusedKeepingEverything()
{
    // The row already present differs from what is typed in every column but the number, and has a
    // two-byte photo, so any overwriting would show.
    m_db->exec(QStringLiteral("INSERT INTO Tbl_student (Sid, lname, fname, Bid, vdate, Picture) "
                              "VALUES (512, 'قديم', 'ثبت شده', 3, '1399', x'0102')"));
    Frm_Student* w = openFromMenu();
    // The leading blank is deliberate input: " 512" must be recognised as the stored number 512,
    // and the box must keep the blank after the refusal.
    fillRequired(w, QStringLiteral(" 512"));
    w->txtadres->setText(QStringLiteral("نشاني"));
    const QString photo = makePicture(m_files, QStringLiteral("known.bmp"), "BMP", Qt::yellow);
    m_ui->files.answer(photo);
    w->Command2->click();

    w->Command5->click();
    QCOMPARE(m_ui->boxes.shown.size(), 1);
    QCOMPARE(m_ui->boxes.shown[0].text, QStringLiteral("اطلاعات  دانش اموز  512   ثبت شده است "));
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(m_ui->boxes.shown[0].icon, int(forms::vbQuestion));
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student")), 1);
    // One text covers the whole old row: the two names, then 3 for Bid, 1399 for vdate and 0102
    // for the photo in hexadecimal, which together end in 313990102.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT lname || fname || Bid || vdate || hex(Picture) FROM Tbl_student"))
                 .toString(),
             QStringLiteral("قديمثبت شده313990102"));
    QCOMPARE(w->txtid->text(), QStringLiteral(" 512"));
    QCOMPARE(w->txtadres->text(), QStringLiteral("نشاني"));
    QCOMPARE(w->txtbase->text(), QStringLiteral("7"));
    QCOMPARE(w->photoBytes(), fileBytes(photo));
    QVERIFY(w->Image1->isVisible());
    QVERIFY(!w->Image1->pixmap().isNull());
}

void TestStudentRegistration::numberThatIsNotANumberKeepsEverything()
{
    Frm_Student* w = openFromMenu();
    // "12a" is not empty, so it passes the required check and is refused only when it has to serve
    // as a number.
    fillRequired(w, QStringLiteral("12a"));
    w->Command5->click();
    QCOMPARE(m_ui->boxes.shown.size(), 1);
    QCOMPARE(m_ui->boxes.shown[0].icon, int(forms::vbCritical));
    // Only the presence of a text is checked, so its wording is free to change without breaking
    // this test.
    QVERIFY(!m_ui->boxes.shown[0].text.isEmpty());
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student")), 0);
    QCOMPARE(w->txtid->text(), QStringLiteral("12a"));
    QCOMPARE(w->txtfnam->text(), QStringLiteral("رضايي"));

    // The window is still usable: with a number the same student is stored.
    w->txtid->setText(QStringLiteral("12"));
    w->Command5->click();
    // The recorded boxes add up within a test: the first is still the refusal of "12a", so the
    // confirmation is the last one.
    QCOMPARE(m_ui->boxes.shown.last().text, QStringLiteral("اطلاعات دانش آموز 12 ثبت شد."));
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student"), QStringLiteral("Sid = 12")), 1);
}

void TestStudentRegistration::secondStudentWithoutPhotoHasNull()
{
    Frm_Student* w = openFromMenu();
    const QString photo = makePicture(m_files, QStringLiteral("first.jpg"), "JPEG", Qt::cyan);
    fillRequired(w, QStringLiteral("1"));
    m_ui->files.answer(photo);
    w->Command2->click();
    w->Command5->click();
    // No photo is chosen for the second student. Saving the first must have dropped its photo,
    // otherwise it would be stored again here.
    fillRequired(w, QStringLiteral("2"));
    w->Command5->click();
    QCOMPARE(
        m_ui->boxes.texts(),
        (QStringList {QStringLiteral("اطلاعات دانش آموز 1 ثبت شد."), QStringLiteral("اطلاعات دانش آموز 2 ثبت شد.")}));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT Picture FROM Tbl_student WHERE Sid = 1")).toByteArray(),
             fileBytes(photo));
    // toByteArray() gives an empty array both for NULL and for an empty blob, so typeof() is asked
    // to prove it is NULL.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT typeof(Picture) FROM Tbl_student WHERE Sid = 2")).toString(),
             QStringLiteral("null"));
}

void TestStudentRegistration::photoIsStoredByteForByte_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::newRow("bmp") << QStringLiteral("photo.bmp") << QByteArray("BMP") << QSize(37, 23);
    QTest::newRow("jpeg") << QStringLiteral("photo.jpg") << QByteArray("JPEG") << QSize(320, 240);
    // Nothing records the kind: a BMP file under a .jpg name is stored just the same.
    QTest::newRow("bmp named jpg") << QStringLiteral("bitmap.jpg") << QByteArray("BMP") << QSize(16, 16);
}

void TestStudentRegistration::photoIsStoredByteForByte()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    const QString path = makePicture(m_files, name, format.constData(), QColor(10, 120, 200), size);
    const QByteArray bytes = fileBytes(path);
    QVERIFY(bytes.size() > 0);

    Frm_Student* w = openFromMenu();
    m_ui->files.answer(path);
    w->Command2->click();
    QCOMPARE(m_ui->files.requests.size(), 1);
    QCOMPARE(m_ui->files.requests[0].kind, forms::FileDialogRequest::Open);
    QCOMPARE(m_ui->files.requests[0].filter, kFilter);
    // Sizes are compared first because QCOMPARE prints both numbers on failure, which says more
    // than a dump of picture bytes.
    QCOMPARE(w->photoBytes().size(), bytes.size());
    QVERIFY(!w->Image1->pixmap().isNull());

    fillRequired(w);
    w->Command5->click();
    const QByteArray stored =
        m_db->scalar(QStringLiteral("SELECT Picture FROM Tbl_student WHERE Sid = 512")).toByteArray();
    QCOMPARE(stored.size(), bytes.size());
    QVERIFY(stored == bytes);
}

void TestStudentRegistration::unusablePhotoFileKeepsTheEarlierChoice_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::black);
    // Valid PNG data under a .bmp name: the file opens and is a real picture, yet it must be
    // refused, so the content decides and not the extension.
    const QString pngPath = m_files.filePath(QStringLiteral("really-a-png.bmp"));
    QVERIFY(png.save(pngPath, "PNG"));
    QTest::newRow("missing file") << m_files.filePath(QStringLiteral("gone.jpg")) << students::unreadablePhotoMessage();
    // A folder exists but cannot be read as a file, so it gets the same message as a missing one.
    // Files that can be read but hold no usable picture get the other message.
    QTest::newRow("a folder") << m_files.path() << students::unreadablePhotoMessage();
    QTest::newRow("text named jpg") << makeFile(m_files, QStringLiteral("notes.jpg"), "not a picture at all")
                                    << students::notAPhotoMessage();
    QTest::newRow("empty file") << makeFile(m_files, QStringLiteral("empty.bmp"), QByteArray())
                                << students::notAPhotoMessage();
    QTest::newRow("png named bmp") << pngPath << students::notAPhotoMessage();
    QTest::newRow("a 30000 x 30000 pixel bomb")
        << makeFile(m_files, QStringLiteral("bomb.jpg"), jpegBomb()) << students::notAPhotoMessage();
    // The length 6 is needed because the text contains zero bytes and would otherwise end after
    // three. The file starts with the BMP letters, so the signature alone must not be enough to
    // accept it.
    QTest::newRow("bmp header only") << makeFile(m_files, QStringLiteral("broken.bmp"), QByteArray("BM\x10\0\0\0", 6))
                                     << students::notAPhotoMessage();
}

void TestStudentRegistration::unusablePhotoFileKeepsTheEarlierChoice()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    Frm_Student* w = openFromMenu();
    const QString good = makePicture(m_files, QStringLiteral("good.bmp"), "BMP", Qt::magenta);
    m_ui->files.answer(good);
    w->Command2->click();
    // Kept before the bad choice, so that the picture on display can be compared pixel by pixel
    // afterwards, apart from the bytes held for saving.
    const QImage shown = w->Image1->pixmap().toImage();
    QVERIFY(!shown.isNull());

    m_ui->files.answer(path);
    w->Command2->click();
    QCOMPARE(m_ui->boxes.shown.size(), 1);
    QCOMPARE(m_ui->boxes.shown[0].text, message);
    QCOMPARE(m_ui->boxes.shown[0].icon, int(forms::vbCritical));
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(w->photoBytes(), fileBytes(good));
    QCOMPARE(w->Image1->pixmap().toImage(), shown);
    QVERIFY(w->Image1->isVisible());
}

void TestStudentRegistration::cancelledDialogAndDiscardButton()
{
    Frm_Student* w = openFromMenu();
    // Cancelling with nothing chosen changes nothing.
    m_ui->files.answer(QString());
    w->Command2->click();
    QVERIFY(w->photoBytes().isEmpty());
    QVERIFY(w->Image1->pixmap().isNull());

    const QString first = makePicture(m_files, QStringLiteral("first.bmp"), "BMP", Qt::red);
    const QString second = makePicture(m_files, QStringLiteral("second.jpg"), "JPEG", Qt::blue);
    m_ui->files.answer(first);
    w->Command2->click();
    // Cancelling is repeated with a photo already chosen, since it must keep that choice and not
    // act like the discard button.
    m_ui->files.answer(QString());
    w->Command2->click();
    QCOMPARE(w->photoBytes(), fileBytes(first));
    // A later choice replaces the earlier one.
    m_ui->files.answer(second);
    w->Command2->click();
    QCOMPARE(w->photoBytes(), fileBytes(second));
    // Neither cancelling nor replacing a photo may bring up a message.
    QVERIFY(m_ui->boxes.shown.isEmpty());

    // "حذف" discards the chosen photo: the student is stored without one.
    w->Command3->click();
    QVERIFY(w->photoBytes().isEmpty());
    QVERIFY(w->Image1->pixmap().isNull());
    fillRequired(w);
    w->Command5->click();
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT typeof(Picture) FROM Tbl_student WHERE Sid = 512")).toString(),
             QStringLiteral("null"));
}

void TestStudentRegistration::gradeLevelComesOnlyFromThePicker()
{
    Frm_Student* w = openFromMenu();
    QVERIFY(w->txtbase->isReadOnly());
    // Key events go through the widget's own input handling, where the read-only state applies;
    // setText would bypass it and prove nothing.
    QTest::keyClicks(w->txtbase, QStringLiteral("5"));
    QVERIFY(w->txtbase->text().isEmpty());

    w->Command1->click();
    auto* picker = forms::findForm<Frm_base>(QStringLiteral("Frm_base"));
    QVERIFY(picker && picker->isVisible());
    // The picker must know which window opened it, since that is where the chosen level has to go.
    QCOMPARE(picker->reportsTo(), w);
    QVERIFY(m_main->isEnabled() == false);  // the picker touches neither its caller nor the main window
    QVERIFY(w->isEnabled());
    // Closes the picker without a choice, so that chooseGradeLevel starts from a freshly opened
    // one.
    forms::unload(QStringLiteral("Frm_base"));
    processEvents();

    chooseGradeLevel(w, 12);
    QCOMPARE(w->txtbase->text(), QStringLiteral("12"));
    QCOMPARE(w->lbl1->text(), QStringLiteral("دوازدهم"));
    QCOMPARE(w->focusWidget(), w->txtbase);
    QVERIFY(!forms::findForm(QStringLiteral("Frm_base")));
}

void TestStudentRegistration::closingFromTheMenuEnablesTheMainWindow()
{
    // By the cancel button and by the close box alike; the archive is not opened.
    for (bool closeBox : {false, true}) {
        Frm_Student* w = openFromMenu();
        QVERIFY(!m_main->isEnabled());
        QVERIFY(w->openedFromMenu());
        QVERIFY(w->photoBytes().isEmpty());  // nothing chosen in an earlier opening
        m_ui->files.answer(makePicture(m_files, QStringLiteral("c.bmp"), "BMP", Qt::gray));
        w->Command2->click();
        if (closeBox)
            w->close();
        else
            w->Command4->click();
        // Closing may finish only when pending events are handled, so the checks wait for that.
        processEvents();
        QVERIFY(m_main->isEnabled());
        QVERIFY(!forms::findForm(QStringLiteral("Frm_Student")));
        QVERIFY(!forms::findForm(QStringLiteral("Frm_Archiv")));
    }
}

void TestStudentRegistration::photoDecodesFromMemoryScaledToTheBox()
{
    const QByteArray bmp = fileBytes(makePicture(m_files, QStringLiteral("d.bmp"), "BMP", Qt::red, QSize(400, 300)));
    const QByteArray jpeg =
        fileBytes(makePicture(m_files, QStringLiteral("d.jpg"), "JPEG", Qt::blue, QSize(1600, 1200)));
    QCOMPARE(students::photoKind(bmp), students::PhotoKind::Bmp);
    QCOMPARE(students::photoKind(jpeg), students::PhotoKind::Jpeg);
    // A GIF signature is a real image type but not one of the two accepted kinds.
    QCOMPARE(students::photoKind(QByteArray("GIF89a")), students::PhotoKind::None);
    // Stretched to the box, whatever the picture's own proportions.
    const QImage a = students::decodePhoto(bmp, QSize(121, 169));
    const QImage b = students::decodePhoto(jpeg, QSize(121, 169));
    QCOMPARE(a.size(), QSize(121, 169));
    QCOMPARE(b.size(), QSize(121, 169));
    QCOMPARE(QColor(a.pixel(60, 80)), QColor(Qt::red));
    // JPEG loses a little colour, so blue may lie from 248 to 255. The BMP is lossless and its
    // single colour survives scaling, hence the exact comparison above.
    QVERIFY(qAbs(QColor(b.pixel(60, 80)).blue() - 255) < 8);
    QVERIFY(students::decodePhoto(QByteArray("garbage"), QSize(10, 10)).isNull());
    QVERIFY(students::decodePhoto(QByteArray(), QSize(10, 10)).isNull());
}

void TestStudentRegistration::oversizedPhotoIsRefusedFromItsHeader_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("allowed");
    // 16320 x 12240 is 199,756,800 pixels and must pass, while 20000 x 10001 below is 200,020,000
    // and must not. The limit lies between the two, so a change to it beyond that narrow gap fails
    // here.
    QTest::newRow("a 200-megapixel phone photo") << QSize(16320, 12240) << true;
    QTest::newRow("a 150-megapixel camera photo") << QSize(14204, 10652) << true;
    // 65535 is the largest side a JPEG header can hold. At 196,605,000 pixels it passes, which
    // shows that the total counts and not the length of a side.
    QTest::newRow("a wide panorama") << QSize(65535, 3000) << true;
    QTest::newRow("just over the limit") << QSize(20000, 10001) << false;
    QTest::newRow("30000 x 30000") << QSize(30000, 30000) << false;
    QTest::newRow("no pixels") << QSize(0, 10) << false;
}

void TestStudentRegistration::oversizedPhotoIsRefusedFromItsHeader()
{
    QFETCH(QSize, size);
    QFETCH(bool, allowed);
    QCOMPARE(students::photoSizeAllowed(size), allowed);
    // The allowed sizes test only the size rule; the steps below build a file that has to be
    // refused.
    if (allowed) return;
    // The row without pixels cannot be used as a claimed size, so it falls back to 30000 x 30000
    // for the rest of the test.
    const QByteArray bomb = jpegBomb(size.isEmpty() ? QSize(30000, 30000) : size);
    QVERIFY(bomb.size() < 1024);
    {
        // The header says what the file claims.
        QBuffer buffer;
        buffer.setData(bomb);
        QImageReader reader(&buffer);
        // Confirms that the rewritten header is readable and really claims the size. Without this,
        // a file damaged by the patching would be refused for the wrong reason and the test would
        // still pass.
        QCOMPARE(reader.size(), size.isEmpty() ? QSize(30000, 30000) : size);
    }
    // A stored photo over the limit is not decoded for display: the box stays empty.
    QVERIFY(students::decodePhoto(bomb, QSize(121, 169)).isNull());
    QLabel box;
    box.resize(121, 169);
    // showPhoto must report the failure and leave the label without a picture, even though the
    // bytes are passed to it directly, as they would be for a photo read from the table.
    QVERIFY(!students::showPhoto(&box, bomb));
    QVERIFY(box.pixmap().isNull());
}

void TestStudentRegistration::aPhotoIsDecodedWholeWithinItsMemory_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    const QByteArray bmp = pictureBytes(QSize(800, 600), "BMP");
    const QByteArray jpeg = pictureBytes(QSize(1600, 1200), "JPEG");
    QByteArray bmpClaims = bmp;
    // A BMP header holds the width from byte 18 and the height from byte 22, low byte first, the
    // reverse of JPEG. 14000 is 0x36B0, so 0xB0 is written before 0x36. The upper two bytes of
    // each number are already zero, since 800 and 600 fit in 16 bits.
    bmpClaims[18] = char(14000 & 0xFF);
    bmpClaims[19] = char(14000 >> 8);
    bmpClaims[22] = char(14000 & 0xFF);
    bmpClaims[23] = char(14000 >> 8);
    // 14000 x 14000 is 196,000,000 pixels, fewer than sizes the pixel limit lets through. The size
    // rule alone therefore does not stop these files, and the refusal has to come from the missing
    // picture data.
    QByteArray padded = claiming(pictureBytes(QSize(64, 64), "JPEG"), QSize(14000, 14000));
    // Offset 2 is just behind the two-byte start marker. The segment length 0x2000 counts its own
    // two bytes, so 8190 blanks follow, and the file grows by 4 + 8190 = 8194 bytes without any
    // more picture data.
    padded.insert(2, QByteArray("\xFF\xFE\x20\x00", 4) + QByteArray(0x2000 - 2, ' '));  // a comment
    QTest::newRow("a 3 KB progressive JPEG claiming 14000 x 14000")
        << claiming(pictureBytes(QSize(32, 32), "JPEG-P"), QSize(14000, 14000)) << false;
    QTest::newRow("a 10 KB JPEG whose header claims 14000 x 14000") << padded << false;
    // The header is intact and tells the truth, but the data ends early. A decoder that fills the
    // rest with grey would still return a picture, so this row demands that a partial result is
    // refused.
    QTest::newRow("a JPEG cut in half") << jpeg.left(jpeg.size() / 2) << false;
    QTest::newRow("a BMP cut in half") << bmp.left(bmp.size() / 2) << false;
    QTest::newRow("a BMP whose header claims 14000 x 14000") << bmpClaims << false;
    // At four bytes a pixel, 6000 x 4000 would take 96,000,000 bytes, about 92 MB. That is over
    // the 64 MB allowed, so this row passes only if the picture is never held whole in that form.
    QTest::newRow("a 24-megapixel JPEG") << pictureBytes(QSize(6000, 4000), "JPEG") << true;
    QTest::newRow("a progressive camera photo") << pictureBytes(QSize(3000, 2000), "JPEG-P") << true;
    QTest::newRow("a whole BMP") << bmp << true;
}

// Measured in a process of its own: decoding any photo costs at most 64 MB above idle, and
// a picture that does not decode whole is refused.
void TestStudentRegistration::aPhotoIsDecodedWholeWithinItsMemory()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    // The same .jpg name serves the BMP rows too, and each row overwrites the file of the one
    // before.
    const QString path = makeFile(m_files, QStringLiteral("probe.jpg"), bytes);
    QProcess helper;
    // PHOTO_HELPER is a macro the build must define as the path of the helper program. It gets the
    // picture's path as its only argument.
    helper.start(QStringLiteral(PHOTO_HELPER), {path});
    // Fails when the helper does not start as well as when it runs for more than 60 seconds.
    QVERIFY(helper.waitForFinished(60000));
    const QStringList said = QString::fromUtf8(helper.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The helper must print exactly two lines, the verdict and the rise in peak memory in KB.
    // Anything else, such as a crash before the second line, fails here with its error output
    // shown, and the indexing below relies on this check.
    QVERIFY2(said.size() == 2, qPrintable(said.join(" / ") + helper.readAllStandardError()));
    QCOMPARE(said[0], accepted ? QStringLiteral("accepted") : QStringLiteral("refused"));
    const long risenKb = said[1].toLong();
    // 64 * 1024 is 65536 KB. The limit holds for refused files as well, so a refusal after a huge
    // allocation also fails.
    QVERIFY2(risenKb <= 64 * 1024, qPrintable(QStringLiteral("peak memory rose %1 KB").arg(risenKb)));
}

void TestStudentRegistration::everyCaptionFitsAndEveryControlLiesInsideItsFrame()
{
    Frm_Student* w = openFromMenu();
    // An empty text means that no fault was found; otherwise it describes the fault and becomes
    // the failure message.
    const QString fault = testing_support::layoutFault(w);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Supplies main() with the application object that initTestCase sets up. The .moc file is included
// below because the Q_OBJECT class is declared in a source file, and its generated code has to be
// compiled together with it.
QTEST_MAIN(TestStudentRegistration)
#include "tst_student_registration.moc"
