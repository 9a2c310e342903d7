#include "app/backup_windows.h"

#include "app/backup.h"
#include "forms/controls.h"
#include "forms/file_dialog.h"
#include "forms/guard.h"
#include "forms/message_box.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {

namespace {

// The default text colour of a label (the system's button text).
constexpr quint32 kLabelText = 0x80000012;

// Copying a large database takes a moment; the clerk sees the busy cursor meanwhile.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

Form14::Form14() : Form(QStringLiteral("Form14"))
{
    setCaption(QStringLiteral("فرم تهيه پشتيباني"));
    hideControlBox();
    setTwipsSize(5730, 3165);

    const QFont bold = forms::vbFont(QStringLiteral("Tahoma"), 8.25, true);
    auto* label2 = forms::addLabel(
        this, QStringLiteral("Label2"),
        QStringLiteral("براي پشتيبان گيري ابتدا مكاني را براي فايل مقصد انتخاب نموده سپس كليد  پشتيبان گيري را فشار دهيد  "),
        285, 165, 5115, 660, kLabelText, bold);
    label2->setWordWrap(true);

    auto* frame = forms::addFrame(this, QStringLiteral("Frame1"), QString(), 270, 885, 5250, 990);
    auto* label1 = forms::addLabel(frame, QStringLiteral("Label1"), QStringLiteral("نام فايل"), 4215, 405, 885, 300,
                                   forms::kRed, bold);
    label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Read-only, and no step fills it: the save dialog names the file.
    auto* text1 = forms::addTextBox(frame, QStringLiteral("Text1"), 1050, 330, 3135, 405);
    text1->setReadOnly(true);
    forms::labelFor(label1, text1);

    auto* command1 =
        forms::addButton(this, QStringLiteral("Command1"), QStringLiteral("پشتيبان گيري"), 2835, 2040, 1365, 480, bold);
    auto* command2 =
        forms::addButton(this, QStringLiteral("Command2"), QStringLiteral("بازگشت"), 1440, 2040, 1365, 480, bold);
    connect(command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(command2, &QPushButton::clicked, this, [this] { unloadForm(); });
}

void Form14::activated()
{
    // The size is fixed, also after the clerk has resized the window.
    setTwipsSize(5730, 3165);
}

void Form14::unloaded()
{
    forms::setMainEnabled(true);
}

void Form14::Command1_Click()
{
    // Any error of the dialog ends the click silently; the window stays open.
    forms::silently([this] {
        const QString target = forms::ShowSave(this, QString(), QStringLiteral("DataBase.mdb"));
        if (target.isEmpty()) return;
        bool done;
        {
            BusyCursor busy;
            done = backupDatabase(target);
        }
        if (done)
            forms::MsgBox(QStringLiteral(" عمليات پشتيباني با موفقيت انجام شد "), forms::vbOKOnly | forms::vbInformation,
                          QStringLiteral("save"));
        else
            forms::MsgBox(QStringLiteral(" عمليات پشتيباني با موفقيت انجام نشده است "),
                          forms::vbOKOnly | forms::vbExclamation, QStringLiteral("cansel"));
    });
}

Form15::Form15() : Form(QStringLiteral("Form15"))
{
    setCaption(QStringLiteral("فرم بازيابي پشتيباني"));
    hideControlBox();
    setTwipsSize(5805, 3000);

    auto* label2 = forms::addLabel(
        this, QStringLiteral("Label2"),
        QStringLiteral("براي بازيابي پشتيباني ابتدا مكاني را براي فايل مقصد انتخاب نموده سپس كليد  بازيابي پشتيبان را فشار دهيد  "),
        180, 180, 5355, 540, kLabelText, forms::vbFont(QStringLiteral("Tahoma"), 8.25, true));
    label2->setWordWrap(true);

    auto* frame = forms::addFrame(this, QStringLiteral("Frame1"), QString(), 315, 660, 5265, 1050);
    frame->setFont(forms::vbFont(QStringLiteral("Tahoma"), 9, true));
    auto* label1 = forms::addLabel(frame, QStringLiteral("Label1"), QStringLiteral("نام فايل"), 4185, 480, 885, 420,
                                   forms::kRed, forms::vbFont(QStringLiteral("Tahoma"), 9.75, true));
    label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Editable, but no step reads or fills it: the open dialog names the file.
    auto* text1 = forms::addTextBox(frame, QStringLiteral("Text1"), 1080, 360, 2985, 465);
    forms::labelFor(label1, text1);

    const QFont bold9 = forms::vbFont(QStringLiteral("Tahoma"), 9, true);
    auto* command1 = forms::addButton(this, QStringLiteral("Command1"), QStringLiteral(" بازيابي پشتيباني"), 2550, 1830,
                                      1785, 555, bold9);
    auto* command2 =
        forms::addButton(this, QStringLiteral("Command2"), QStringLiteral("بازگشت"), 840, 1830, 1665, 555, bold9);
    connect(command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(command2, &QPushButton::clicked, this, [this] { unloadForm(); });
}

void Form15::activated()
{
    setTwipsSize(5805, 3000);
}

void Form15::unloaded()
{
    forms::setMainEnabled(true);
}

void Form15::Command1_Click()
{
    forms::silently([this] {
        const QString source = forms::ShowOpen(this, QString(), QString());
        if (source.isEmpty()) return;
        // A file that is not a database of this program is refused before anything is
        // replaced, and the live data stays as it was.
        bool done;
        {
            BusyCursor busy;
            done = restoreDatabase(source);
        }
        if (done)
            forms::MsgBox(QStringLiteral(" عمليات بازيابي فايل پشتيبان با موفقيت انجام شد "),
                          forms::vbOKOnly | forms::vbInformation);
        else
            forms::MsgBox(QStringLiteral(" عمليات بازيابي فايل پشتيبان با مشکل مواجه شده است "),
                          forms::vbOKOnly | forms::vbExclamation);
    });
}

void registerBackupWindows()
{
    forms::registerForm(QStringLiteral("Form14"), [] { return new Form14; });
    forms::registerForm(QStringLiteral("Form15"), [] { return new Form15; });
}

} // namespace app
