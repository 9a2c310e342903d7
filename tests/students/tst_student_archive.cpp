// The student archive: the list without photos, the row pick with and without a photo (no
// file written anywhere), search and cancel, delete and edit with their questions, and the
// round trips between the main menu, the archive and the registration window.
#include "data_access/database.h"
#include "data_access/grid_source.h"
#include "data_access/statement.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "forms/form.h"
#include "forms/message_box.h"
#include "screens/students/register.h"
#include "screens/students/student_archive.h"
#include "screens/students/student_registration.h"
#include "tests/support/layout_check.h"
#include "tests/support/school.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "reports/register.h"
#include "screens/reference/register.h"

using testing_support::processEvents;

namespace {

// A picture of one colour, encoded in memory, so the tests need no picture files. The bytes begin
// with the format's own signature, which the photo test uses to tell BMP from JPEG.
QByteArray pictureBytes(const char* format, QColor colour, QSize size = QSize(60, 80))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Stops the whole program. An empty result would otherwise be taken for a student without a
    // photo, and the test would check something else than it says.
    if (!image.save(&buffer, format)) qFatal("cannot encode %s", format);
    return bytes;
}

// Every file under a folder, with its size, so that a stray file shows in a comparison.
QStringList filesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // SQLite may keep a rollback journal with this ending beside the database while it writes.
        // It comes and goes with the program's normal work and would make two equal folders look
        // different.
        if (it.fileName().endsWith(QLatin1String("-journal"))) continue;
        out << it.filePath();
    }
    // The iterator promises no order, and the lists are compared element by element.
    out.sort();
    return out;
}

}  // namespace

// init() and cleanup() give each test method, and each row of a _data method, a fresh database, a
// fresh set of scripted answers and a new main window. The helpers below always find students by
// number, as the place of a row changes with searches, edits and deletes.
class TestStudentArchive : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyCaptionFitsAndEveryControlLiesInsideItsFrame();

    void opensWithEveryStudentAndNoPhotos();
    void pickFillsTheDetailsAndShowsThePhoto_data();
    void pickFillsTheDetailsAndShowsThePhoto();
    void pickWritesNoFileAnywhere();
    void pickAfterAnEmptyPhotoStillShowsPhotos();
    void undecodablePhotoEndsThePickSilently();
    void searchAndCancel();
    void searchForANumberThatIsNotANumber();
    void deleteAndEditDoNothingBeforeAPick();
    void deleteAnsweredNoThenYes();
    void deleteQuestionNamesTheStudentToBeDeleted();
    void editAnsweredNoThenYes();
    void editQuestionNamesTheStoredFamilyName();
    void editToAnotherStudentsNumberIsRefused();
    void editChangesTheNumberOnly();
    void reportOpensWithoutWaiting();
    void closingEnablesTheMainWindow();
    void registrationRoundTrip();
    void menuThenArchiveOpeningsInBothOrders();
    void pickInTheArchiveKeepsThePhotoBeingRegistered();
    void listShownAgainIsWhatTheRecordsHold();

private:
    Frm_Archiv* openArchive();
    void addStudent(int sid, const QString& fname, const QVariant& picture = QVariant(), int bid = 3,
                    const QString& vdate = QStringLiteral("1399"));
    int rowOf(Frm_Archiv* w, int sid) const;
    void pick(Frm_Archiv* w, int sid);
    QStringList detailTexts(Frm_Archiv* w) const;
    QStringList shownRows(Frm_Archiv* w) const;
    QStringList storedRows() const;

    testing_support::TestDatabase* m_db = nullptr;
    testing_support::ScriptedUi* m_ui = nullptr;
    QWidget* m_main = nullptr;
};

void TestStudentArchive::initTestCase()
{
    forms::setupApplication(*qApp);
    registerStudentWindows();
    registerReferenceWindows();
    registerReports();
}

// The main window is shown and registered before a test opens anything, because opening from the
// menu disables it and several tests check when it is enabled again.
void TestStudentArchive::init()
{
    m_db = new testing_support::TestDatabase;
    m_ui = new testing_support::ScriptedUi;
    m_main = new QWidget;
    forms::setMainWindow(m_main);
    m_main->show();
}

void TestStudentArchive::cleanup()
{
    delete m_ui;
    delete m_db;
    // The main window is unregistered before it is deleted, so that the forms code does not keep a
    // pointer to a widget that is gone. The events are processed last, to carry out deletions that
    // were put off until the event loop runs.
    forms::setMainWindow(nullptr);
    delete m_main;
    processEvents();
}

Frm_Archiv* TestStudentArchive::openArchive()
{
    return qobject_cast<Frm_Archiv*>(forms::openFromMenu(QStringLiteral("Frm_Archiv")));
}

// Values that contain the number make each student recognisable: 512 gives the lname "نام512" and
// the code "کد512". The home telephone is not set here, so the 021 that the pick test expects is
// the default of testing_support::Student. A null picture variant stands for a student without a
// photo.
void TestStudentArchive::addStudent(int sid, const QString& fname, const QVariant& picture, int bid,
                                    const QString& vdate)
{
    testing_support::Student s;
    s.sid = sid;
    s.lname = QStringLiteral("نام%1").arg(sid);
    // In the archive's grid fname is the third column, headed as the family name, and lname the
    // second, headed as the name. The tests therefore search and compare family names through
    // fname.
    s.fname = fname;
    s.fader = QStringLiteral("پدر");
    s.brithdate = QStringLiteral("1390/01/01");
    s.code = QStringLiteral("کد%1").arg(sid);
    s.jabfader = QStringLiteral("شغل");
    s.telfader = QStringLiteral("0912");
    s.adres = QStringLiteral("نشاني");
    s.bid = bid;
    s.vdate = vdate;
    s.picture = picture;
    testing_support::addStudent(*m_db, s);
}

int TestStudentArchive::rowOf(Frm_Archiv* w, int sid) const
{
    for (int r = 0; r < w->DataGrid1->rowCount(); ++r)
        if (w->DataGrid1->cellText(r, 0) == QString::number(sid)) return r;
    return -1;
}

// Picks as the clerk does, by the grid's own row. If the student is not listed, the check ends
// this helper without a pick and marks the test as failed, naming the number.
void TestStudentArchive::pick(Frm_Archiv* w, int sid)
{
    const int row = rowOf(w, sid);
    QVERIFY2(row >= 0, qPrintable(QStringLiteral("student %1 is not listed").arg(sid)));
    w->DataGrid1->pickRow(row);
}

// The texts come in the order of detailFields(), which is the order of the grid's columns, number
// first and address last.
QStringList TestStudentArchive::detailTexts(Frm_Archiv* w) const
{
    QStringList out;
    for (QLineEdit* box : w->detailFields()) out << box->text();
    return out;
}

void TestStudentArchive::opensWithEveryStudentAndNoPhotos()
{
    addStudent(10, QStringLiteral("احمدي"), pictureBytes("JPEG", Qt::red));
    addStudent(11, QStringLiteral("كريمي"));
    Frm_Archiv* w = openArchive();
    QVERIFY(w);
    QVERIFY(!m_main->isEnabled());
    QCOMPARE(w->caption(), QString(40, QLatin1Char(' ')) + QStringLiteral("بايگاني دانش آموزان"));
    QCOMPARE(w->width(), 704);  // 10560 twips
    QCOMPARE(w->height(), 556);  // 8340 twips
    const QStringList headings = {QStringLiteral("کد دانش آموز"), QStringLiteral("نام"),
                                  QStringLiteral("نام خانوادگي"), QStringLiteral("نام پدر"),
                                  QStringLiteral("تاريخ تولد"),   QStringLiteral("کد ملي"),
                                  QStringLiteral("شغل پدر"),      QStringLiteral("تلفن پدر"),
                                  QStringLiteral("تلفن منزل"),    QStringLiteral("آدرس")};
    // Ten columns are expected, so the loop below cannot pass by comparing fewer headings than the
    // grid has.
    QCOMPARE(w->DataGrid1->gridColumns().size(), 10);
    for (int i = 0; i < headings.size(); ++i)
        QCOMPARE(w->DataGrid1->model()->headerData(i, Qt::Horizontal).toString(), headings[i]);
    QCOMPARE(w->DataGrid1->rowCount(), 2);
    QCOMPARE(w->DataGrid1->cellText(0, 0), QStringLiteral("10"));
    QCOMPARE(w->DataGrid1->cellText(0, 2), QStringLiteral("احمدي"));
    QCOMPARE(w->DataGrid1->cellText(1, 9), QStringLiteral("نشاني"));
    // The list never holds a photo, nor the columns the grid does not show.
    QCOMPARE(w->Adodc1->columnIndex(QStringLiteral("Picture")), -1);
    // The ten are those of the headings; the photo, the grade level and the year of entry are not
    // read for the list. The photo has to be fetched when a student is picked.
    QCOMPARE(w->Adodc1->columns().size(), 10);
    for (const QString& text : detailTexts(w)) QVERIFY(text.isEmpty());
    // Before the first pick the photo box is visible but empty. It is hidden only by a pick of a
    // student without a photo, or by a delete.
    QVERIFY(w->Image1->isVisible());
    QVERIFY(w->Image1->pixmap().isNull());
    QCOMPARE(w->txtSid->accessibleName(), QStringLiteral("شماره دانش آموزي"));
    QCOMPARE(w->Text1->accessibleName(), QStringLiteral("شماره دانش آموزي"));
}

void TestStudentArchive::pickFillsTheDetailsAndShowsThePhoto_data()
{
    QTest::addColumn<QByteArray>("photo");
    QTest::addColumn<bool>("shown");
    QTest::newRow("jpeg") << pictureBytes("JPEG", Qt::blue) << true;
    QTest::newRow("bmp") << pictureBytes("BMP", Qt::green) << true;
    QTest::newRow("null") << QByteArray() << false;
}

void TestStudentArchive::pickFillsTheDetailsAndShowsThePhoto()
{
    QFETCH(QByteArray, photo);
    QFETCH(bool, shown);
    // The empty byte array of the "null" row is turned into a null variant, so that the column is
    // stored as null and not as an empty photo.
    addStudent(512, QStringLiteral("رضايي"), photo.isEmpty() ? QVariant() : QVariant(photo));
    Frm_Archiv* w = openArchive();
    pick(w, 512);
    QCOMPARE(
        detailTexts(w),
        (QStringList {QStringLiteral("512"), QStringLiteral("نام512"), QStringLiteral("رضايي"), QStringLiteral("پدر"),
                      QStringLiteral("1390/01/01"), QStringLiteral("کد512"), QStringLiteral("شغل"),
                      QStringLiteral("0912"), QStringLiteral("021"), QStringLiteral("نشاني")}));
    QCOMPARE(w->Image1->isVisible(), shown);
    if (shown) {
        const QImage image = w->Image1->pixmap().toImage();
        // The picture is scaled to the physical pixels of the box. On a screen with a ratio of 2
        // the image is twice as wide and twice as high as the widget.
        QCOMPARE(image.size(), w->Image1->size() * w->Image1->devicePixelRatioF());
        // BMP files begin with the letters BM, which tells the green photo from the blue one
        // without another data column.
        const QColor expected = photo.startsWith("BM") ? QColor(Qt::green) : QColor(Qt::blue);
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        // JPEG does not keep colours exactly, so the differences of the three channels are added
        // up and may reach 23. Blue decoded as (0, 0, 254) differs by 1, while green in place of
        // blue would differ by 510.
        QVERIFY2(qAbs(centre.red() - expected.red()) + qAbs(centre.green() - expected.green())
                         + qAbs(centre.blue() - expected.blue())
                     < 24,
                 qPrintable(centre.name()));
    }
    QVERIFY(m_ui->boxes.shown.isEmpty());
}

void TestStudentArchive::pickWritesNoFileAnywhere()
{
    addStudent(512, QStringLiteral("رضايي"), pictureBytes("JPEG", Qt::red));
    addStudent(513, QStringLiteral("بدون عکس"), pictureBytes("BMP", Qt::yellow));
    // A file of the clerk's that bears a student's number stays as it was.
    const QString clerksFile = QDir(m_db->folder()).filePath(QStringLiteral("512.jpg"));
    {
        QFile f(clerksFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the clerk's own file");
    }
    const QString programDir = QCoreApplication::applicationDirPath();
    // All three lists are taken before the archive is opened, so files made by the opening would
    // show as well as files made by a pick. The database folder is searched with its subfolders,
    // the other two only at their top level.
    const QStringList before = filesUnder(m_db->folder());
    const QStringList beforeProgram = QDir(programDir).entryList(QDir::Files);
    const QStringList beforeCurrent = QDir::current().entryList(QDir::Files);

    Frm_Archiv* w = openArchive();
    pick(w, 512);
    QVERIFY(w->Image1->isVisible());
    pick(w, 513);
    QVERIFY(w->Image1->isVisible());

    QCOMPARE(filesUnder(m_db->folder()), before);
    QCOMPARE(QDir(programDir).entryList(QDir::Files), beforeProgram);
    QCOMPARE(QDir::current().entryList(QDir::Files), beforeCurrent);
    QFile f(clerksFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The lists above hold paths and not contents. A file overwritten under the same name would
    // pass them, so the text is read back too.
    QCOMPARE(f.readAll(), QByteArray("the clerk's own file"));
}

void TestStudentArchive::pickAfterAnEmptyPhotoStillShowsPhotos()
{
    addStudent(1, QStringLiteral("با عکس"), pictureBytes("JPEG", Qt::red));
    addStudent(2, QStringLiteral("بي عکس"));
    // In Qt a QByteArray made from "" is empty but not null, unlike the default variant of student
    // 2. The two kinds of missing photo are thus both tried, and both have to hide the box.
    addStudent(3, QStringLiteral("عکس خالي"), QByteArray(""));
    Frm_Archiv* w = openArchive();
    pick(w, 1);
    QVERIFY(w->Image1->isVisible());
    pick(w, 2);
    QVERIFY(w->Image1->isHidden());
    pick(w, 3);
    QVERIFY(w->Image1->isHidden());
    // The first student is picked again to show that hiding the box is undone by the next photo,
    // and that the earlier picks without one left nothing behind.
    pick(w, 1);
    QVERIFY(w->Image1->isVisible());
    QVERIFY(!w->Image1->pixmap().isNull());
}

// The details have to be filled although the photo cannot be read. The good photo is picked before
// and after the bad one: first to have a picture that could wrongly stay, then to show that the
// box still works.
void TestStudentArchive::undecodablePhotoEndsThePickSilently()
{
    addStudent(1, QStringLiteral("با عکس"), pictureBytes("JPEG", Qt::red));
    addStudent(2, QStringLiteral("خراب"), QByteArray("not a picture"));
    Frm_Archiv* w = openArchive();
    pick(w, 1);
    pick(w, 2);
    QVERIFY(m_ui->boxes.shown.isEmpty());
    QCOMPARE(w->txtfnam->text(), QStringLiteral("خراب"));
    // The first student's picture does not stay on show for the second.
    QVERIFY(w->Image1->isHidden() || w->Image1->pixmap().isNull());
    pick(w, 1);
    QVERIFY(w->Image1->isVisible());
    QVERIFY(!w->Image1->pixmap().isNull());
}

void TestStudentArchive::searchAndCancel()
{
    addStudent(20, QStringLiteral("الف"));
    addStudent(21, QStringLiteral("ب"));
    addStudent(22, QStringLiteral("پ"));
    Frm_Archiv* w = openArchive();
    pick(w, 21);
    // Kept to compare after the search: a search changes the list and leaves the details of the
    // picked student alone.
    const QStringList details = detailTexts(w);

    // An empty search box: the message, and the grid as it was.
    w->Command8->click();
    QCOMPARE(m_ui->boxes.shown.size(), 1);
    QCOMPARE(m_ui->boxes.shown[0].text, QStringLiteral("لطفا کد دانش اموز را براي جستو جو وارد کنيد."));
    QCOMPARE(m_ui->boxes.shown[0].icon, int(forms::vbExclamation));
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(m_ui->boxes.shown[0].title, QStringLiteral("Vorlan1"));
    QCOMPARE(w->DataGrid1->rowCount(), 3);

    w->Text1->setText(QStringLiteral("22"));
    w->Command8->click();
    QCOMPARE(w->DataGrid1->rowCount(), 1);
    QCOMPARE(w->DataGrid1->cellText(0, 2), QStringLiteral("پ"));
    QCOMPARE(w->Text1->text(), QStringLiteral("22"));
    QCOMPARE(detailTexts(w), details);

    // A number nobody has: an empty grid, and a pick there fills nothing.
    w->Text1->setText(QStringLiteral("99"));
    w->Command8->click();
    QCOMPARE(w->DataGrid1->rowCount(), 0);
    // Emptied by hand, since the search kept the details of student 21 and a pick that filled
    // nothing could not be told from one that filled the same again.
    for (QLineEdit* box : w->detailFields()) box->clear();
    // Row 0 does not exist in the empty grid, so this also checks that a row outside the list is
    // ignored.
    w->DataGrid1->pickRow(0);
    for (const QString& text : detailTexts(w)) QVERIFY(text.isEmpty());

    // Cancel lists everyone again and empties the search box.
    w->txtfnam->setText(QStringLiteral("kept"));
    w->Command3->click();
    QCOMPARE(w->DataGrid1->rowCount(), 3);
    QVERIFY(w->Text1->text().isEmpty());
    QCOMPARE(w->txtfnam->text(), QStringLiteral("kept"));
    // Still only the message for the empty search box: neither the search that found nobody nor
    // the cancel shows one.
    QCOMPARE(m_ui->boxes.shown.size(), 1);
}

void TestStudentArchive::searchForANumberThatIsNotANumber()
{
    addStudent(20, QStringLiteral("الف"));
    addStudent(21, QStringLiteral("ب"));
    Frm_Archiv* w = openArchive();
    w->Text1->setText(QStringLiteral("20 or 1=1"));
    w->Command8->click();
    // Two rows alone would prove little, because a condition with 1=1 would list both students as
    // well. The critical message shows that the text was refused and that the grid is simply the
    // one from before.
    QCOMPARE(m_ui->boxes.shown.size(), 1);
    QCOMPARE(m_ui->boxes.shown[0].icon, int(forms::vbCritical));
    QCOMPARE(w->DataGrid1->rowCount(), 2);
    QCOMPARE(w->Text1->text(), QStringLiteral("20 or 1=1"));
}

void TestStudentArchive::deleteAndEditDoNothingBeforeAPick()
{
    addStudent(30, QStringLiteral("جيم"));
    Frm_Archiv* w = openArchive();
    // Here the row is current and the number box filled, yet the pick is missing. Neither of the
    // two may stand in for it, so the buttons show no question and change nothing.
    w->DataGrid1->setCurrentRowIndex(0);  // a row made current, but not picked
    w->txtSid->setText(QStringLiteral("30"));
    w->Command5->click();
    w->Command6->click();
    QVERIFY(m_ui->boxes.shown.isEmpty());
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student")), 1);
}

void TestStudentArchive::deleteAnsweredNoThenYes()
{
    addStudent(40, QStringLiteral("دال"), pictureBytes("JPEG", Qt::red));
    addStudent(41, QStringLiteral("ذال"));
    testing_support::addSelection(*m_db, 40, 1, 1);
    testing_support::addGrade(*m_db, 40, 1, 18.5);
    Frm_Archiv* w = openArchive();
    // The student is searched for first, so the list holds only him. That makes it visible later
    // that the delete brings back the whole list.
    w->Text1->setText(QStringLiteral("40"));
    w->Command8->click();
    pick(w, 40);

    m_ui->boxes.answer(forms::vbNo);
    w->Command5->click();
    QCOMPARE(m_ui->boxes.shown.size(), 1);
    QCOMPARE(m_ui->boxes.shown[0].text, QStringLiteral("آيا دانش آموز با كد (  40  ) حذف شود"));
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(forms::vbYesNo));
    QCOMPARE(m_ui->boxes.shown[0].icon, int(forms::vbQuestion));
    QCOMPARE(m_ui->boxes.shown[0].title, QStringLiteral("Vorlan1"));
    // After "no" both students are still stored, and the details and the photo stay, so the clerk
    // can go on with the same student.
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student")), 2);
    QCOMPARE(w->txtSid->text(), QStringLiteral("40"));
    QVERIFY(w->Image1->isVisible());

    m_ui->boxes.answer(forms::vbYes);
    w->Command5->click();
    // The second box is the second question. A delete that went well is not confirmed by a
    // message, whereas an edit is.
    QCOMPARE(m_ui->boxes.shown.size(), 2);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student"), QStringLiteral("Sid = 40")), 0);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student")), 1);
    // His selections and grades stay as they were.
    QCOMPARE(m_db->count(QStringLiteral("Tbl_select"), QStringLiteral("Sid = 40")), 1);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_no"), QStringLiteral("Sid = 40")), 1);
    // Everyone listed again without him; details, search box and photo box emptied.
    QCOMPARE(w->DataGrid1->rowCount(), 1);
    QCOMPARE(rowOf(w, 40), -1);
    for (const QString& text : detailTexts(w)) QVERIFY(text.isEmpty());
    QVERIFY(w->Text1->text().isEmpty());
    QVERIFY(w->Image1->isHidden());

    // A second delete, or an edit, before the next pick does nothing.
    w->DataGrid1->setCurrentRowIndex(0);
    w->Command5->click();
    w->Command6->click();
    QCOMPARE(m_ui->boxes.shown.size(), 2);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student")), 1);
}

// The number box may be retyped and the current row may move on after a pick. Answering "no"
// leaves the records alone, so only the wording of the question is examined here.
void TestStudentArchive::deleteQuestionNamesTheStudentToBeDeleted()
{
    addStudent(42, QStringLiteral("اول"));
    addStudent(43, QStringLiteral("دوم"));
    Frm_Archiv* w = openArchive();
    pick(w, 42);
    // The number retyped, then another row made current with a single click: the delete
    // works on the current row, so the question names that student.
    w->txtSid->setText(QStringLiteral("999"));
    w->DataGrid1->setCurrentRowIndex(rowOf(w, 43));
    m_ui->boxes.answer(forms::vbNo);
    w->Command5->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {QStringLiteral("آيا دانش آموز با كد (  43  ) حذف شود")});
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student")), 2);
}

void TestStudentArchive::editAnsweredNoThenYes()
{
    const QByteArray photo = pictureBytes("BMP", Qt::red);
    // Grade level 9 and year 1401 differ from the defaults 3 and 1399 of the helper, so an edit
    // that stored fixed values for the columns it does not show would be noticed.
    addStudent(50, QStringLiteral("هاشمي"), photo, 9, QStringLiteral("1401"));
    addStudent(51, QStringLiteral("واعظي"));
    Frm_Archiv* w = openArchive();
    w->Text1->setText(QStringLiteral("50"));
    w->Command8->click();
    pick(w, 50);
    w->txtlnam->setText(QStringLiteral("سارا"));
    w->txtfnam->setText(QStringLiteral("هاشمي نژاد"));
    w->txtadres->setText(QString());  // no field is tested for emptiness

    m_ui->boxes.answer(forms::vbNo);
    w->Command6->click();
    QCOMPARE(m_ui->boxes.shown.size(), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT lname FROM Tbl_student WHERE Sid = 50")).toString(),
             QStringLiteral("نام50"));
    QCOMPARE(w->txtlnam->text(), QStringLiteral("سارا"));

    m_ui->boxes.answer(forms::vbYes);
    w->Command6->click();
    // Three boxes: the question answered "no", the question answered "yes", and the confirmation
    // that the edit was stored.
    QCOMPARE(m_ui->boxes.shown.size(), 3);
    QCOMPARE(m_ui->boxes.shown[2].text, QStringLiteral("اطلاعات ثبت گرديد."));
    QCOMPARE(m_ui->boxes.shown[2].buttons, int(forms::vbOKOnly));
    QCOMPARE(m_ui->boxes.shown[2].icon, 0);
    {
        // Read to its end before the window reads again.
        data::Statement q(QStringLiteral("SELECT lname, fname, adres, fader, Bid, vdate, Picture FROM Tbl_student "
                                         "WHERE Sid = 50"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("سارا"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("هاشمي نژاد"));
        QCOMPARE(q.value(2).toString(), QString());
        // An emptied box is stored as an empty text and not as null. toString() gives an empty
        // text for both, so this has to be asked separately.
        QVERIFY(!q.value(2).isNull());
        QCOMPARE(q.value(3).toString(), QStringLiteral("پدر"));
        // The grade level, the year of entry and the photo keep their stored values.
        QCOMPARE(q.value(4).toInt(), 9);
        QCOMPARE(q.value(5).toString(), QStringLiteral("1401"));
        // Compared byte for byte: a photo decoded and encoded again on the way would not pass.
        QCOMPARE(q.value(6).toByteArray(), photo);
    }
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT fname FROM Tbl_student WHERE Sid = 51")).toString(),
             QStringLiteral("واعظي"));
    // Everyone listed again with the change; the details emptied, the search box kept.
    QCOMPARE(w->DataGrid1->rowCount(), 2);
    QCOMPARE(w->DataGrid1->cellText(rowOf(w, 50), 1), QStringLiteral("سارا"));
    for (const QString& text : detailTexts(w)) QVERIFY(text.isEmpty());
    QCOMPARE(w->Text1->text(), QStringLiteral("50"));
    // The record cursor stays open.
    QVERIFY(w->Data1.isOpen());
}

void TestStudentArchive::editQuestionNamesTheStoredFamilyName()
{
    addStudent(60, QStringLiteral("محمدي"));
    Frm_Archiv* w = openArchive();
    pick(w, 60);
    // The name in the box is changed before the edit, so the question can show only one of the
    // two: it has to be the stored name, the one by which the clerk knows the record.
    w->txtfnam->setText(QStringLiteral("احمدي"));
    m_ui->boxes.answer(forms::vbNo);
    w->Command6->click();
    QCOMPARE(m_ui->boxes.shown.size(), 1);
    QCOMPARE(m_ui->boxes.shown[0].text,
             QStringLiteral("آيا تغييرات مورد نظر بر روي  دانش اموز   ( محمدي )  اعمال شود"));
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(forms::vbYesNo));
    QCOMPARE(m_ui->boxes.shown[0].icon, int(forms::vbQuestion));
    QCOMPARE(m_ui->boxes.shown[0].title, QStringLiteral("Vorlan1"));
}

void TestStudentArchive::editToAnotherStudentsNumberIsRefused()
{
    addStudent(70, QStringLiteral("اول"));
    addStudent(71, QStringLiteral("دوم"));
    Frm_Archiv* w = openArchive();
    pick(w, 70);
    // The target number belongs to a student who exists. The refusal has to leave both records
    // alone, including the changed family name, which by itself would have been allowed.
    w->txtSid->setText(QStringLiteral("71"));
    w->txtfnam->setText(QStringLiteral("تغيير"));
    m_ui->boxes.answer(forms::vbYes);
    w->Command6->click();
    QCOMPARE(m_ui->boxes.shown.size(), 2);
    QCOMPARE(m_ui->boxes.shown[1].icon, int(forms::vbCritical));
    QVERIFY(m_ui->boxes.shown[1].text != QStringLiteral("اطلاعات ثبت گرديد."));
    // Number and family name of both students in one text, so a single comparison shows that no
    // row was renamed, renumbered or lost.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT group_concat(Sid || fname, ',') FROM Tbl_student")).toString(),
             QStringLiteral("70اول,71دوم"));
    // The window keeps what it shows.
    QCOMPARE(w->txtSid->text(), QStringLiteral("71"));
    QCOMPARE(w->txtfnam->text(), QStringLiteral("تغيير"));
    // A number that is not one is refused the same way.
    w->txtSid->setText(QStringLiteral("هفتاد"));
    m_ui->boxes.answer(forms::vbYes);
    w->Command6->click();
    // Each of the two attempts shows the question and then the refusal, which makes four boxes.
    // The second attempt needs no new pick: a refused edit leaves the picked student in force.
    QCOMPARE(m_ui->boxes.shown.size(), 4);
    QCOMPARE(m_ui->boxes.shown[3].icon, int(forms::vbCritical));
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student"), QStringLiteral("fname = 'اول' AND Sid = 70")), 1);
}

void TestStudentArchive::editChangesTheNumberOnly()
{
    addStudent(80, QStringLiteral("شماره"));
    testing_support::addSelection(*m_db, 80, 2, 1);
    testing_support::addGrade(*m_db, 80, 2, 15);
    Frm_Archiv* w = openArchive();
    pick(w, 80);
    w->txtSid->setText(QStringLiteral("800"));
    m_ui->boxes.answer(forms::vbYes);
    w->Command6->click();
    QCOMPARE(m_ui->boxes.texts().last(), QStringLiteral("اطلاعات ثبت گرديد."));
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student"), QStringLiteral("Sid = 800 AND fname = 'شماره'")), 1);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_student"), QStringLiteral("Sid = 80")), 0);
    // The selections and grades are not moved to 800. They stay stored under the old number, just
    // as they stay after a delete.
    QCOMPARE(m_db->count(QStringLiteral("Tbl_select"), QStringLiteral("Sid = 80")), 1);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_no"), QStringLiteral("Sid = 80")), 1);
    QVERIFY(rowOf(w, 800) >= 0);
}

// The report comes up beside the archive, which stays open, visible and enabled. With no box
// shown, the clerk has nothing to answer or to wait for.
void TestStudentArchive::reportOpensWithoutWaiting()
{
    addStudent(90, QStringLiteral("گزارش"));
    Frm_Archiv* w = openArchive();
    QVERIFY(w->Command2->isEnabled());
    w->Command2->click();
    processEvents();
    forms::Form* report = forms::findForm(QStringLiteral("DataReport1"));
    QVERIFY(report);
    QVERIFY(report->isVisible());
    QVERIFY(forms::findForm(QStringLiteral("Frm_Archiv")) == w);
    QVERIFY(w->isVisible());
    QVERIFY(w->isEnabled());
    QVERIFY(m_ui->boxes.shown.isEmpty());
}

void TestStudentArchive::closingEnablesTheMainWindow()
{
    // Both ways out are tried: first the window's own button, then the close box. The second round
    // also shows that the archive can be opened again after the first.
    for (bool closeBox : {false, true}) {
        Frm_Archiv* w = openArchive();
        QVERIFY(!m_main->isEnabled());
        if (closeBox)
            w->close();
        else
            w->Command7->click();
        processEvents();
        QVERIFY(m_main->isEnabled());
        QVERIFY(!forms::findForm(QStringLiteral("Frm_Archiv")));
    }
}

void TestStudentArchive::registrationRoundTrip()
{
    addStudent(100, QStringLiteral("قديمي"));
    Frm_Archiv* w = openArchive();
    w->Command1->click();
    processEvents();
    auto* reg = forms::findForm<Frm_Student>(QStringLiteral("Frm_Student"));
    QVERIFY(reg && reg->isVisible());
    // The registration window remembers whether it came from the menu or from the archive. Here it
    // came from the archive, so closing it has to lead back there, as the checks below show.
    QVERIFY(!reg->openedFromMenu());
    QVERIFY(!forms::findForm(QStringLiteral("Frm_Archiv")));
    QVERIFY(m_main->isEnabled());

    reg->txtid->setText(QStringLiteral("101"));
    reg->txtlnam->setText(QStringLiteral("تازه"));
    reg->txtfnam->setText(QStringLiteral("وارد"));
    reg->txtfader->setText(QStringLiteral("پدر"));
    reg->txtcod->setText(QStringLiteral("1"));
    reg->txtdate->setText(QStringLiteral("1391"));
    reg->txtvdate->setText(QStringLiteral("1403"));
    reg->txtbase->setText(QStringLiteral("1"));
    // The job, telephone and address boxes are left empty, and the student is stored nevertheless,
    // as the two rows of the reopened archive show. Command5 stores him and Command4 goes back to
    // the archive.
    reg->Command5->click();
    reg->Command4->click();
    processEvents();

    // The archive opens afresh with the new student; the main window stays enabled.
    auto* again = forms::findForm<Frm_Archiv>(QStringLiteral("Frm_Archiv"));
    QVERIFY(again && again->isVisible());
    QVERIFY(!forms::findForm(QStringLiteral("Frm_Student")));
    QCOMPARE(again->DataGrid1->rowCount(), 2);
    QVERIFY(rowOf(again, 101) >= 0);
    QVERIFY(m_main->isEnabled());
    for (const QString& text : detailTexts(again)) QVERIFY(text.isEmpty());
}

// Where a closed registration leads must follow from its latest opening alone. Each half of the
// test first leaves the other kind of opening behind, so a value kept from before would send the
// clerk to the wrong place.
void TestStudentArchive::menuThenArchiveOpeningsInBothOrders()
{
    // Menu first, then archive: closing the second registration returns to the archive.
    forms::openFromMenu(QStringLiteral("Frm_Student"));
    forms::unload(QStringLiteral("Frm_Student"));
    processEvents();
    QVERIFY(m_main->isEnabled());
    QVERIFY(!forms::findForm(QStringLiteral("Frm_Archiv")));
    openArchive()->Command1->click();
    processEvents();
    forms::unload(QStringLiteral("Frm_Student"));
    processEvents();
    QVERIFY(forms::findForm(QStringLiteral("Frm_Archiv")));
    QVERIFY(m_main->isEnabled());

    // Archive first, then menu: closing the registration returns to the main window only.
    forms::unload(QStringLiteral("Frm_Archiv"));
    processEvents();
    forms::openFromMenu(QStringLiteral("Frm_Student"));
    QVERIFY(!m_main->isEnabled());
    forms::unload(QStringLiteral("Frm_Student"));
    processEvents();
    QVERIFY(m_main->isEnabled());
    // No archive may appear here, although the registration window before this one had been opened
    // from it.
    QVERIFY(!forms::findForm(QStringLiteral("Frm_Archiv")));
}

void TestStudentArchive::pickInTheArchiveKeepsThePhotoBeingRegistered()
{
    // A registration window opened from the archive stays open while the clerk opens the
    // archive again from the menu and picks a student who has a photo of his own.
    addStudent(110, QStringLiteral("با عکس"), pictureBytes("JPEG", Qt::red));
    openArchive()->Command1->click();
    processEvents();
    auto* reg = forms::findForm<Frm_Student>(QStringLiteral("Frm_Student"));
    QVERIFY(reg);
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("chosen.bmp"));
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The chosen photo is a blue BMP and the picked student's is a red JPEG, so neither can be
    // mistaken for the other when the stored bytes are compared.
    QVERIFY(image.save(chosen, "BMP"));
    m_ui->files.answer(chosen);
    reg->Command2->click();

    Frm_Archiv* archive = openArchive();
    // The pick falls between choosing the file and storing the new student. If the two windows
    // shared one photo, this is where the chosen one would be replaced.
    pick(archive, 110);
    QVERIFY(archive->Image1->isVisible());

    reg->txtid->setText(QStringLiteral("111"));
    for (QLineEdit* box : {reg->txtlnam, reg->txtfnam, reg->txtfader, reg->txtcod, reg->txtdate, reg->txtvdate})
        box->setText(QStringLiteral("x"));
    reg->txtbase->setText(QStringLiteral("2"));
    reg->Command5->click();
    QFile f(chosen);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The stored photo must equal the chosen file byte for byte, which also shows that the file
    // goes into the record as it is, without being encoded anew.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT Picture FROM Tbl_student WHERE Sid = 111")).toByteArray(),
             f.readAll());
}

void TestStudentArchive::everyCaptionFitsAndEveryControlLiesInsideItsFrame()
{
    Frm_Archiv* w = openArchive();
    const QString fault = testing_support::layoutFault(w);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// One text for each row, its ten cells joined by a bar, so that a difference in any cell or in the
// order of the rows shows in one comparison with storedRows().
QStringList TestStudentArchive::shownRows(Frm_Archiv* w) const
{
    QStringList rows;
    for (int r = 0; r < w->DataGrid1->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 10; ++c) cells << w->DataGrid1->cellText(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Every student as a fresh read of the list shows him, in the list's order.
QStringList TestStudentArchive::storedRows() const
{
    // A source of its own, apart from the window's, so whatever the window remembers of an earlier
    // list cannot reach the expected rows.
    data::GridSource fresh;
    fresh.setRecordSource(QStringLiteral("select * from Tbl_student "));
    // The names are given in the order of the grid's columns, so that cell c here and cell c in
    // shownRows() are the same field. They are set before the refresh, which reads the list.
    fresh.requireFields({QStringLiteral("Sid"), QStringLiteral("lname"), QStringLiteral("fname"),
                         QStringLiteral("fader"), QStringLiteral("brithdate"), QStringLiteral("code"),
                         QStringLiteral("jabfader"), QStringLiteral("telfader"), QStringLiteral("telhome"),
                         QStringLiteral("adres")});
    fresh.refresh();
    QStringList rows;
    for (int r = 0; r < fresh.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 10; ++c) cells << fresh.text(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// After each action the shown list is compared with a fresh read, so it makes no difference
// whether the window reads everything again or only mends its list. The steps build on one
// another, and the positions checked below depend on all the steps before them.
void TestStudentArchive::listShownAgainIsWhatTheRecordsHold()
{
    // Numbers far apart, so that the list is read in ranges side by side as a large one is.
    for (int sid : {5, 70000, 140000, 210000, 280000, 350000}) addStudent(sid, QStringLiteral("خانواده%1").arg(sid));
    Frm_Archiv* w = openArchive();
    QCOMPARE(shownRows(w), storedRows());
    QCOMPARE(w->DataGrid1->rowCount(), 6);

    // Search and cancel: the whole list again, as stored.
    w->Text1->setText(QStringLiteral("140000"));
    w->Command8->click();
    QCOMPARE(w->DataGrid1->rowCount(), 1);
    w->Command3->click();
    QCOMPARE(shownRows(w), storedRows());

    // An edit that moves a student to another number, found by a search first: the list
    // shows him at his new place and nothing else changes.
    w->Text1->setText(QStringLiteral("70000"));
    w->Command8->click();
    pick(w, 70000);
    w->txtSid->setText(QStringLiteral("300000"));
    w->txtlnam->setText(QStringLiteral("ويرايش شده با نامي بلندتر از همه نام هاي ديگر"));
    // Two answers, one for the question and one for the confirmation that follows it.
    m_ui->boxes.answer({forms::vbYes, forms::vbOK});
    w->Command6->click();
    QCOMPARE(shownRows(w), storedRows());
    QCOMPARE(rowOf(w, 70000), -1);
    // The numbers are now 5, 140000, 210000, 280000, 300000 and 350000. Counted from 0, the moved
    // student is at 4; left in his old place he would be at 1.
    QCOMPARE(rowOf(w, 300000), 4);

    // A delete from the whole list.
    pick(w, 210000);
    m_ui->boxes.answer(forms::vbYes);
    w->Command5->click();
    QCOMPARE(shownRows(w), storedRows());
    QCOMPARE(w->DataGrid1->rowCount(), 5);

    // Another clerk's program adds a student meanwhile: "cancel search" reads the list again.
    w->Text1->setText(QStringLiteral("5"));
    w->Command8->click();
    {
        std::unique_ptr<data::Connection> other = m_db->otherConnection();
        data::Statement(*other,
                        QStringLiteral("INSERT INTO Tbl_student (Sid, lname, fname) VALUES (100, 'تازه', 'وارد')"))
            .run();
    }
    w->Command3->click();
    QCOMPARE(shownRows(w), storedRows());
    // The list is 5, 100, 140000 and so on, so the new student has to be at 1, in order of number
    // and not added at the end.
    QCOMPARE(rowOf(w, 100), 1);

    // And an edit after another clerk deleted a student lists him gone as well.
    pick(w, 350000);
    {
        std::unique_ptr<data::Connection> other = m_db->otherConnection();
        // Student 5 has nothing to do with the edit of 350000, so the edit itself goes through.
        // His row can leave the list only if the list shown after the edit takes the other's
        // delete into account.
        data::Statement(*other, QStringLiteral("DELETE FROM Tbl_student WHERE Sid = 5")).run();
    }
    w->txtfnam->setText(QStringLiteral("دگرگون"));
    m_ui->boxes.answer({forms::vbYes, forms::vbOK});
    w->Command6->click();
    QCOMPARE(shownRows(w), storedRows());
    QCOMPARE(rowOf(w, 5), -1);
}

QTEST_MAIN(TestStudentArchive)
#include "tst_student_archive.moc"
