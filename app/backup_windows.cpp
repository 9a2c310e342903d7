#include "app/backup_windows.h"

#include "data_access/backup/backup.h"
#include "data_access/backup/messages.h"
#include "data_access/backup/jet_rows.h"
#include "app/splash.h"
#include "forms/controls.h"
#include "forms/file_dialog.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "forms/twips.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "progres/host/host_widget.h"
#include "progres/server/progress_class.h"

namespace app {

using data::backup::BackupResult;

namespace {

// The default text colour of a label (the system's button text).
constexpr quint32 kLabelText = 0x80000012;

#ifdef Q_OS_WIN
// The Windows program has no Jet reader: the old program's files are brought in on Linux.
const QString kNoJetReader = QStringLiteral(
    "اين نسخه از برنامه فايل برنامه قديمي (Access) را نمي خواند. آن را در نسخه لينوکس برنامه بازيابي کنيد؛ اطلاعات دست نخورده است.");
#endif

// The bar as the splash shows it: the Metallic style in the program's blue, without caption.
QWidget* makeBar(QWidget* parent, int left, int top, int width, int height)
{
    auto* bar = new com::ControlWidget(parent);
    bar->setObjectName(QStringLiteral("Progress1"));
    forms::placeTwips(bar, left, top, width, height);
    std::string error;
    if (!createProgressBar(bar, &error)) {
        delete bar;
        return nullptr;
    }
    bar->hide();
    return bar;
}

void setBarValue(QWidget* bar, int value)
{
    if (auto* control = static_cast<com::ControlWidget*>(bar); control && control->object())
        com::PutProperty(control->object(), progres::dispid::Value, com::MakeI4(value));
}

}  // namespace

// What a run's worker and the window share: the share of the work done and the clerk's
// cancel (both moved by one side and read by the other), and the result once it has ended.
struct RunWindow::Run {
    std::atomic<int> percent {0};
    std::atomic<bool> cancelled {false};
    BackupResult result;
};

void RunWindow::startRun(const std::function<BackupResult(const data::backup::BackupProgress&)>& job,
                         const std::function<void(const BackupResult&)>& done)
{
    if (m_busy) return;
    // The busy cursor, the window's buttons disabled, the bar (and for a backup the cancel
    // button) shown, until the worker ends.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_busy = true;
    m_run = std::make_shared<Run>();
    for (const char* name : {"Command1", "Command2"}) {
        if (auto* b = findChild<QPushButton*>(QLatin1String(name))) b->setEnabled(false);
    }
    if (m_bar) {
        setBarValue(m_bar, 0);
        m_bar->show();
    }
    if (m_cancel) {
        m_cancel->setEnabled(true);
        m_cancel->show();
    }
    m_barValue = 0;
    // The bar follows the worker some thirty times a second.
    auto* tick = new QTimer(this);
    tick->setInterval(30);
    connect(tick, &QTimer::timeout, this, [this] { moveBar(); });
    tick->start();

    const std::shared_ptr<Run> run = m_run;
    QThread* worker = QThread::create([run, job] {
        const data::backup::BackupProgress progress = [run](double share) {
            run->percent = std::clamp(int(std::lround(share * 100)), 0, 100);
            return !run->cancelled;
        };
        run->result = job(progress);
    });
    connect(worker, &QThread::finished, this, [this, run, tick, done] {
        delete tick;
        moveBar();
        if (m_bar) m_bar->hide();
        if (m_cancel) m_cancel->hide();
        for (const char* name : {"Command1", "Command2"}) {
            if (auto* b = findChild<QPushButton*>(QLatin1String(name))) b->setEnabled(true);
        }
        m_busy = false;
        m_run.reset();
        QGuiApplication::restoreOverrideCursor();
        done(run->result);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Quitting waits for a run still under way: its files are complete or as they were.
    connect(qApp, &QCoreApplication::aboutToQuit, worker, [worker] { worker->wait(); });
    worker->start();
}

void RunWindow::cancelRun()
{
    if (m_run) m_run->cancelled = true;
    if (m_cancel) m_cancel->setEnabled(false);
}

void RunWindow::moveBar()
{
    if (!m_run) return;
    if (const int value = m_run->percent; value != m_barValue) {
        m_barValue = value;
        setBarValue(m_bar, value);
    }
}

bool RunWindow::queryUnload()
{
    // A run ends first; its window stays until then.
    return !m_busy;
}

void RunWindow::unloaded() { forms::setMainEnabled(true); }

Form14::Form14() : RunWindow(QStringLiteral("Form14"))
{
    setCaption(QStringLiteral("فرم تهيه پشتيباني"));
    hideControlBox();
    setTwipsSize(5730, 3165);

    const QFont bold = forms::vbFont(QStringLiteral("Tahoma"), 8.25, true);
    auto* label2 = forms::addLabel(
        this, QStringLiteral("Label2"),
        QStringLiteral(
            "براي پشتيبان گيري ابتدا مكاني را براي فايل مقصد انتخاب نموده سپس كليد  پشتيبان گيري را فشار دهيد  "),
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

    // Shown only while a backup runs: the bar under the file-name box, and the cancel button
    // in the button row, beside the return button, its left edge in line with the frame's.
    m_bar = makeBar(frame, 150, 780, 4950, 150);
    m_cancel = forms::addButton(this, QStringLiteral("Command3"), QStringLiteral("انصراف"), 270, 2040, 1140, 480, bold);
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelRun(); });
}

void Form14::activated()
{
    // The size is fixed, also after the clerk has resized the window.
    setTwipsSize(5730, 3165);
}

void Form14::Command1_Click()
{
    // Any error of the dialog ends the click silently; the window stays open.
    forms::silently([this] {
        if (m_busy) return;
        const QString target = forms::ShowSave(this, QString(), QStringLiteral("DataBase.mdb"));
        if (target.isEmpty()) return;
        startRun(
            [target](const data::backup::BackupProgress& progress) {
                return data::backup::backupDatabase(target, progress);
            },
            [](const BackupResult& result) {
                using data::backup::Job;
                if (result) {
                    forms::MsgBox(data::backup::doneMessage(Job::Backup), forms::vbOKOnly | forms::vbInformation,
                                  QStringLiteral("save"));
                } else if (const QString why = data::backup::failureMessage(Job::Backup, result); !why.isEmpty()) {
                    forms::MsgBox(why, forms::vbOKOnly | forms::vbExclamation, QStringLiteral("cansel"));
                }
            });
    });
}

Form15::Form15() : RunWindow(QStringLiteral("Form15"))
{
    setCaption(QStringLiteral("فرم بازيابي پشتيباني"));
    hideControlBox();
    setTwipsSize(5805, 3000);

    auto* label2 = forms::addLabel(
        this, QStringLiteral("Label2"),
        QStringLiteral(
            "براي بازيابي پشتيباني ابتدا مكاني را براي فايل مقصد انتخاب نموده سپس كليد  بازيابي پشتيبان را فشار دهيد  "),
        // Six pixels higher than 180 down: its second line's descenders then stay clear of the
        // frame's top line below it.
        180, 90, 5355, 540, kLabelText, forms::vbFont(QStringLiteral("Tahoma"), 8.25, true));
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

    // Shown only while a restore runs, under the file-name box. The final swap is one step:
    // a restore takes no cancel.
    m_bar = makeBar(frame, 150, 870, 4965, 135);
}

void Form15::activated() { setTwipsSize(5805, 3000); }

void Form15::Command1_Click()
{
    forms::silently([this] {
        if (m_busy) return;
        const QString source = forms::ShowOpen(this, QString(), QString());
        if (source.isEmpty()) return;
#ifdef Q_OS_WIN
        if (data::jet::looksLikeJet(source)) {
            forms::MsgBox(kNoJetReader, forms::vbOKOnly | forms::vbExclamation);
            return;
        }
#endif
        // A file that is not a database of this program is refused before anything is
        // replaced, and the live data stays as it was.
        startRun(
            [source](const data::backup::BackupProgress& progress) {
                // The final swap is one step: a restore takes no cancel.
                return data::backup::restoreDatabase(source, [&progress](double done) {
                    progress(done);
                    return true;
                });
            },
            [](const BackupResult& result) {
                using data::backup::Job;
                if (result)
                    forms::MsgBox(data::backup::doneMessage(Job::Restore), forms::vbOKOnly | forms::vbInformation);
                else
                    forms::MsgBox(data::backup::failureMessage(Job::Restore, result),
                                  forms::vbOKOnly | forms::vbExclamation);
            });
    });
}

void registerBackupWindows()
{
    forms::registerForm(QStringLiteral("Form14"), [] { return new Form14; });
    forms::registerForm(QStringLiteral("Form15"), [] { return new Form15; });
}

}  // namespace app
