#include "screens/students/student_archive.h"

#include "data_access/store_error.h"
#include "data_access/grid_source.h"
#include "forms/controls.h"
#include "screens/students/student_fields.h"
#include "screens/students/student_registration.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "screens/students/photo.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace forms;

using students::boxFont;
using students::fieldStyle;

namespace {

// The two spellings of "all students" the window uses, as its list queries.
const QString kAllStudents = QStringLiteral("select *from Tbl_student");
const QString kAllStudentsAgain = QStringLiteral("select * from Tbl_student ");
// One student by number; the number is a bound value.
const QString kOneStudent = QStringLiteral("select * from Tbl_student where Sid = ?");

}  // namespace

Frm_Archiv::Frm_Archiv() : Form(QStringLiteral("Frm_Archiv"))
{
    build();
    // Opening: every student, the grid bound to the list; empty details, an empty photo box.
    guarded([this] {
        listStudents(kAllStudents);
        m_showingEveryone = true;
    });
    repaint();
    setCaption(QString(40, QLatin1Char(' ')) + QStringLiteral("بايگاني دانش آموزان"));
}

void Frm_Archiv::build()
{
    setTwipsSize(10560, 8340);

    // Search by number, top right.
    Frame1 = addFrame(this, QStringLiteral("Frame1"), QString(), 4920, 60, 5520, 735);
    Text1 = addTextBox(Frame1, QStringLiteral("Text1"), 2160, 225, 1560, 345, boxFont());
    Label1 = addLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("شماره دانش آموزي"), 3750, 285, 1650, 270);
    labelFor(Label1, Text1);
    Command8 = addButton(Frame1, QStringLiteral("Command8"), QStringLiteral("جستو جو"), 1140, 210, 960, 375);
    Command3 = addButton(Frame1, QStringLiteral("Command3"), QStringLiteral("لغو"), 120, 210, 960, 375);

    // Registration and the report, top left.
    Frame2 = addFrame(this, QStringLiteral("Frame2"), QString(), 120, 60, 4680, 735);
    Command1 = addButton(Frame2, QStringLiteral("Command1"), QStringLiteral("ثبت دانش آموز"), 2400, 195, 2160, 420,
                         vbFont(QStringLiteral("Tahoma"), 9, true));
    Command2 = addButton(Frame2, QStringLiteral("Command2"), QStringLiteral("گزارش دانش آموزان"), 120, 195, 2160, 420,
                         vbFont(QStringLiteral("Tahoma"), 9, true));

    // The list across the whole width.
    Frame3 = addFrame(this, QStringLiteral("Frame3"), QString(), 120, 855, 10320, 3375);
    DataGrid1 = new DataGrid(Frame3, QStringLiteral("DataGrid1"), students::studentListColumns());
    DataGrid1->setFont(vbFont(QStringLiteral("Tahoma"), 8.25));
    placeTwips(DataGrid1, 120, 210, 10080, 3045);
    setAccessibleCaption(DataGrid1, QStringLiteral("فهرست دانش آموزان"));
    Adodc1 = addGridSource(this, QStringLiteral("Adodc1"));

    // The picked student's details, his photo and what can be done with him.
    Frame4 = addFrame(this, QStringLiteral("Frame4"), QString(), 120, 4290, 10320, 3990);
    // Right column, then left column, in the order of the grid's columns.
    const int right = 8475, rightWidth = 1725, rightBox = 6270, rightBoxWidth = 2145;
    const int left = 5190, leftWidth = 1020, leftBox = 2880, leftBoxWidth = 2250;
    const students::FieldColumn inRight {Frame4, right, rightWidth, rightBox, rightBoxWidth};
    const students::FieldColumn inLeft {Frame4, left, leftWidth, leftBox, leftBoxWidth};
    // Box, label and caption of each row, top to bottom, one row every 480 twips.
    struct Row {
        QLineEdit** box;
        const char* boxName;
        const char* labelName;
        QString caption;
    };
    const Row rightRows[] = {
        {&txtSid, "txtSid", "Label2", QStringLiteral("شماره دانش آموزي")},
        {&txtlnam, "txtlnam", "Label3", QStringLiteral("نام ")},
        {&txtfnam, "txtfnam", "Label4", QStringLiteral("نام خانوادگي")},
        {&txtfader, "txtfader", "Label5", QStringLiteral("نام پدر")},
        {&txtdate, "txtdate", "Label6", QStringLiteral("ت تولد")},
    };
    const Row leftRows[] = {
        {&txtcod, "txtcod", "Label7", QStringLiteral("کد ملي")},
        {&txtjab, "txtjab", "Label8", QStringLiteral("شفل پدر")},
        {&txttelF, "txttelF", "Label9", QStringLiteral("تلفن پدر")},
        {&txttelH, "txttelH", "Label10", QStringLiteral("تلفن منزل")},
    };
    auto addRows = [](const students::FieldColumn& column, const auto& rows) {
        int top = 240;
        for (const Row& r : rows) {
            *r.box = column.add(r.boxName, r.labelName, r.caption, top);
            top += 480;
        }
    };
    addRows(inRight, rightRows);
    addRows(inLeft, leftRows);
    // The address: wide and taller, across both columns.
    txtadres = addLabelledBox(Frame4, QStringLiteral("Label11"), QStringLiteral("ادرس"), QStringLiteral("txtadres"),
                              right, rightWidth, leftBox, rightBox + rightBoxWidth - leftBox, 2640, fieldStyle(600));
    txtadres->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    // Each detail box stands for the list column of the same place: a pick copies the row
    // into them, an edit writes them back (Bid, vdate and Picture keep their stored values).
    const QList<QLineEdit*> details = detailFields();
    const QList<GridColumn> columns = students::studentListColumns();
    QList<Field> fields;
    for (int i = 0; i < details.size(); ++i) fields.append({details[i], columns[i].field, columns[i].heading, {}, i});
    m_fields = FieldTable(fields);

    Frame5 = addFrame(Frame4, QStringLiteral("Frame5"), QStringLiteral("عکس"), 120, 180, 2535, 3690);
    Image1 = students::addPhotoBox(Frame5, 120, 270, 2295, 3270);

    Frame6 = addFrame(Frame4, QStringLiteral("Frame6"), QString(), 5190, 3300, 5010, 600);
    Command6 = addButton(Frame6, QStringLiteral("Command6"), QStringLiteral("ويرايش دانش آموز"), 2565, 135, 2325, 390,
                         vbFont(QStringLiteral("Tahoma"), 9, true));
    Command5 = addButton(Frame6, QStringLiteral("Command5"), QStringLiteral("حذف دانش آموز"), 120, 135, 2325, 390,
                         vbFont(QStringLiteral("Tahoma"), 9, true));
    Command7 = addButton(Frame4, QStringLiteral("Command7"), QStringLiteral("خروج"), 2880, 3405, 1500, 420,
                         vbFont(QStringLiteral("Tahoma"), 9, true));

    Command1->setEnabled(isRegistered(QStringLiteral("Frm_Student")));
    Command2->setEnabled(isRegistered(QStringLiteral("DataReport1")));

    connect(DataGrid1, &DataGrid::rowPicked, this, [this] { pickRow(); });
    connect(Command8, &QPushButton::clicked, this, [this] { guarded([this] { search(); }); });
    connect(Command3, &QPushButton::clicked, this, [this] { guarded([this] { cancelSearch(); }); });
    connect(Command5, &QPushButton::clicked, this, [this] { guarded([this] { deleteStudent(); }); });
    connect(Command6, &QPushButton::clicked, this, [this] { guarded([this] { editStudent(); }); });
    connect(Command1, &QPushButton::clicked, this, [this] { guarded([this] { registerStudent(); }); });
    connect(Command2, &QPushButton::clicked, this,
            [] { guarded([] { forms::showAfresh(QStringLiteral("DataReport1")); }); });  // without waiting
    connect(Command7, &QPushButton::clicked, this, [this] { guarded([this] { unloadForm(); }); });
}

QList<QLineEdit*> Frm_Archiv::detailFields() const
{
    return {txtSid, txtlnam, txtfnam, txtfader, txtdate, txtcod, txtjab, txttelF, txttelH, txtadres};
}

void Frm_Archiv::listStudents(const QString& query, const QVariantList& params)
{
    Adodc1->setRecordSource(query, params);
    if (DataGrid1->dataSource() != Adodc1) DataGrid1->setDataSource(Adodc1);  // the grid's own columns only: no photos
    Adodc1->refresh();  // the grid redraws from the new rows itself
}

void Frm_Archiv::listEveryone(const QString& query, const QVariantList& changedKeys, const data::WriteStamp& before)
{
    data::GridSource::KeptRows everyone = m_showingEveryone ? Adodc1->keep() : std::move(m_everyone);
    m_everyone.reset();
    if (!Adodc1->showAgain(everyone, query, changedKeys, before)) {
        everyone.reset();
        listStudents(query);
    }
    m_showingEveryone = true;
}

void Frm_Archiv::pickRow()
{
    // Guards itself: a failure ends the pick silently, and what was filled stays filled.
    silently([this] {
        try {
            Data1.setRecordSource(QStringLiteral("Tbl_student"));
        } catch (...) {
            Data1.close();  // a cursor that did not open is not there for delete or edit
            throw;
        }
        m_shown.forget();
        if (DataGrid1->rowCount() == 0) return;
        m_fields.pick(*DataGrid1);
        const QString sid = DataGrid1->columnText(0);
        m_shown.hold(sid, false);
        if (!findPickedStudent()) {
            students::clearPhoto(Image1);
            Image1->hide();
            return;
        }
        // What the details show is what a later edit or delete expects still to be stored.
        Data1.showAs(m_fields.shownValues(*DataGrid1));
        m_shown.hold(sid, true);
        showStoredPhoto();
    });
}

void Frm_Archiv::showStoredPhoto()
{
    // The photo of the found record, decoded from memory straight into the box. The bytes
    // stay local: a pick here never touches the photo chosen in an open registration window.
    const QByteArray bytes = Data1.field(QStringLiteral("Picture")).toByteArray();
    if (bytes.isEmpty()) {
        students::clearPhoto(Image1);
        Image1->hide();
        return;
    }
    Image1->show();
    if (!students::showPhoto(Image1, bytes)) {
        // Never leave the previous student's picture showing.
        Image1->hide();
        throw data::StoreError(data::StoreError::Kind::Refused, students::notAPhotoMessage());
    }
}

bool Frm_Archiv::findPickedStudent()
{
    // The student of cell 0 of the grid's current row; no row, no student.
    const QString sid = DataGrid1->columnText(0);
    if (sid.isEmpty()) return false;
    return Data1.findFirst({{QStringLiteral("Sid"), sid}});
}

bool Frm_Archiv::shownStudent()
{
    if (!Data1.isOpen()) return false;
    const QString sid = DataGrid1->columnText(0);
    if (sid.isEmpty()) return false;
    // Picked from a list older than the store, he was gone already: the clerk hears so.
    if (m_shown.is(sid)) return true;
    return findPickedStudent();
}

bool Frm_Archiv::agreesAbout(const QString& before, const QString& column, const QString& after)
{
    if (!shownStudent()) return false;
    return MsgBox(before + Data1.fieldText(column) + after, vbYesNo | vbQuestion) == vbYes;
}

void Frm_Archiv::showAfresh(const QString& sid)
{
    forms::silently([this] { Adodc1->refresh(); });
    if (forms::pickRowOfKey(*DataGrid1, sid)) return;
    m_fields.clear();
    students::clearPhoto(Image1);
    Image1->hide();
}

void Frm_Archiv::search()
{
    if (Text1->text().isEmpty()) {
        MsgBox(QStringLiteral("لطفا کد دانش اموز را براي جستو جو وارد کنيد."), vbOKOnly | vbExclamation);
        return;
    }
    // The whole list stays in memory for "cancel search".
    data::GridSource::KeptRows everyone = m_showingEveryone ? Adodc1->keep() : m_everyone;
    listStudents(kOneStudent, {Text1->text()});
    m_everyone = std::move(everyone);
    m_showingEveryone = false;
    repaint();
}

void Frm_Archiv::cancelSearch()
{
    listEveryone(kAllStudentsAgain);
    repaint();
    Text1->clear();
}

void Frm_Archiv::deleteStudent()
{
    // Only after a row pick, and not again after a delete until the next pick. The question
    // names the number of the student who is about to be deleted: the same as txtSid right
    // after a pick, but not once txtSid was retyped or another row made current.
    if (!agreesAbout(QStringLiteral("آيا دانش آموز با كد (  "), QStringLiteral("Sid"), QStringLiteral("  ) حذف شود")))
        return;
    // Only the student's own row, and only as shown: his selections and grades stay as they are.
    const QString sid = Data1.fieldText(QStringLiteral("Sid"));
    const data::WriteStamp before = data::GridSource::writeStamp();
    m_shown.write(m_shown.key(), [this] { Data1.deleteRow(); });
    m_fields.clear();
    students::clearPhoto(Image1);
    Image1->hide();
    Data1.close();
    listEveryone(kAllStudentsAgain, {sid}, before);
    Text1->clear();
}

void Frm_Archiv::editStudent()
{
    // The question names the family name as stored, not as it may have been retyped.
    if (!agreesAbout(QStringLiteral("آيا تغييرات مورد نظر بر روي  دانش اموز   ( "), QStringLiteral("fname"),
                     QStringLiteral(" )  اعمال شود")))
        return;
    // The ten shown fields as typed; Bid, vdate and Picture keep their stored values. A
    // number another student has is refused by the store, and nothing changes.
    // Only over the student as shown: one another clerk changed or deleted meanwhile stays so.
    const QString storedSid = Data1.fieldText(QStringLiteral("Sid"));
    const data::WriteStamp before = data::GridSource::writeStamp();
    m_shown.write(m_shown.key(), [this] {
        Data1.edit();
        Data1.updateWith(m_fields.values());
    });
    const QString newSid = txtSid->text();
    MsgBox(QStringLiteral("اطلاعات ثبت گرديد."), vbOKOnly);
    listEveryone(kAllStudents, {storedSid, newSid}, before);
    m_fields.clear();
    // The details are gone, so is the photo: the box stays visible and empty.
    students::clearPhoto(Image1);
    Image1->show();
}

void Frm_Archiv::registerStudent()
{
    if (auto* registration = qobject_cast<Frm_Student*>(forms::show(QStringLiteral("Frm_Student"))))
        registration->openedFromArchive();
    // Closing the archive enables the main window; the registration window shows the
    // archive again when it closes.
    unloadForm();
}

void Frm_Archiv::unloaded() { setMainEnabled(true); }
