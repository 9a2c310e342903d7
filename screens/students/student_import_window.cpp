/*
 * Leads the clerk from picking a spreadsheet to storing its students: the first showing of the
 * window queues the file dialog, and the chosen path goes through reading, checking, a question
 * and storing. Each stage that fails tells the clerk why and ends the import there. The problems
 * found are kept in m_problems, from which the grid, the printout and the saved text are all
 * filled. Reading and storing run on the window's own thread, hence the wait cursor and the event
 * processing during the store.
 */
#include "screens/students/student_import_window.h"

#include "forms/controls.h"
#include "forms/file_dialog.h"
#include "forms/message_box.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A message over the window; the window comes back to the front after it (the box belongs to
// the main window, which a window manager may raise when the box closes).
int message(QWidget* window, const QString& text, int style)
{
    const int answer = forms::MsgBox(text, style);
    window->raise();
    window->activateWindow();
    return answer;
}

// Captions and patterns alternate between the bars; the first pair covers all three file types at
// once.
const QString kFilter = QStringLiteral("صفحه گسترده|*.xlsx *.ods *.csv|Excel|*.xlsx|OpenDocument|*.ods|CSV|*.csv");

}  // namespace

Frm_ExcelImport::Frm_ExcelImport() : Form(QStringLiteral("Frm_ExcelImport"))
{
    setCaption(QStringLiteral("ورود دانش آموزان از Excel"));
    setLayoutDirection(Qt::RightToLeft);
    setFont(forms::vbFont(QStringLiteral("Tahoma"), 9));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("پرونده اي انتخاب نشده است."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    forms::setForeColor(Label1, 0x000000FF);
    layout->addWidget(Label1);
    Grid1 = new QTableWidget(0, 3, this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setHorizontalHeaderLabels({QStringLiteral("رديف"), QStringLiteral("ستون"), QStringLiteral("اشکال")});
    // The last column, the reason, takes the width the other two leave.
    Grid1->horizontalHeader()->setStretchLastSection(true);
    Grid1->verticalHeader()->hide();
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(Grid1, 1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // Hidden until a store begins, and hidden again when it ends.
    ProgressBar1->setVisible(false);
    layout->addWidget(ProgressBar1);
    auto* buttons = new QHBoxLayout;
    // Creates a button, hands it back through the member's address and appends it to the row, so
    // the order of the calls is the order on screen. With the right-to-left layout Command1 stands
    // at the right end, and the stretch pushes Command2 to the left end.
    auto button = [&](QPushButton** b, const char* name, const QString& caption) {
        *b = new QPushButton(caption, this);
        (*b)->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(*b);
    };
    button(&Command1, "Command1", QStringLiteral("انتخاب پرونده..."));
    button(&Command3, "Command3", QStringLiteral("چاپ فهرست"));
    button(&Command4, "Command4", QStringLiteral("ذخيره فهرست..."));
    buttons->addStretch();
    button(&Command2, "Command2", QStringLiteral("بازگشت"));
    layout->addLayout(buttons);
    // There is nothing to print or save yet; showProblems() switches both buttons with its list.
    Command3->setEnabled(false);
    Command4->setEnabled(false);
    connect(Command1, &QPushButton::clicked, this, &Frm_ExcelImport::chooseAndImport);
    connect(Command3, &QPushButton::clicked, this, &Frm_ExcelImport::printProblems);
    connect(Command4, &QPushButton::clicked, this, &Frm_ExcelImport::saveProblems);
    connect(Command2, &QPushButton::clicked, this, [this] { unloadForm(); });
    setTwipsSize(9600, 6600);
}

void Frm_ExcelImport::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    // Opening the window is choosing a file: the dialog comes up over it at once.
    if (!m_started) {
        // Set once and never reset, so showing the same window again does not bring the dialog up
        // a second time.
        m_started = true;
        // The zero timer fires once control is back in the event loop, so showEvent() returns
        // before the modal dialog starts.
        QTimer::singleShot(0, this, &Frm_ExcelImport::chooseAndImport);
    }
}

// Gives the main window back to the clerk, whether or not anything was imported.
void Frm_ExcelImport::unloaded() { forms::setMainEnabled(true); }

void Frm_ExcelImport::chooseAndImport()
{
    const QString path = forms::ShowOpen(this, kFilter);
    // Cancelling keeps the previous file's name and problem list in the window.
    if (path.isEmpty()) return;
    importFile(path);
}

void Frm_ExcelImport::importFile(const QString& path)
{
    using namespace students;
    // Clears the previous file's problems first, so that a file which cannot be read does not
    // appear under another file's list.
    showProblems({});
    Label1->setText(path);
    // Each path below restores the cursor once, before its message, so the clerk does not answer a
    // box under the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const sheet::Sheet sheet = sheet::readSheet(path);
    if (sheet.error != sheet::SheetError::None) {
        QApplication::restoreOverrideCursor();
        message(this, sheet::errorText(sheet), forms::vbCritical | forms::vbOKOnly);
        return;
    }
    import::Plan plan;
    // The check reads grade levels and student numbers from the database; a failure there ends the
    // import before anything is written.
    try {
        plan = import::check(sheet);
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        message(this, QStringLiteral("بانک اطلاعات خوانده نشد؛ چيزي ثبت نشد."), forms::vbCritical | forms::vbOKOnly);
        return;
    }
    QApplication::restoreOverrideCursor();
    // Tested before the students are counted, since a plan with problems may also contain good
    // rows, and those must not be stored on their own.
    if (!plan.problems.isEmpty()) {
        showProblems(plan.problems);
        message(this,
                QStringLiteral("%1 اشکال در پرونده هست؛ هيچ دانش آموزي ثبت نشد. فهرست اشکال ها در همين پنجره است.")
                    .arg(plan.problems.size()),
                forms::vbExclamation | forms::vbOKOnly);
        return;
    }
    const int n = int(plan.students.size());
    if (message(this, QStringLiteral("%1 دانش آموز ثبت شود؟").arg(n), forms::vbYesNo | forms::vbQuestion)
        != forms::vbYes)
        return;
    // The plan has at least one student here, so the range is never 0 to 0, which Qt would show as
    // a busy bar. The bar's values are the counts store() reports: with n = 600 it goes 0, 250,
    // 500, 600.
    ProgressBar1->setRange(0, n);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    // Keeps a second import from being started while this one runs.
    Command1->setEnabled(false);
    QString why;
    const bool stored = import::store(
        plan,
        [this](int done) {
            ProgressBar1->setValue(done);
            // Lets the bar repaint while store() keeps this thread busy. User input is held back,
            // because a click handled here would run in the middle of the open transaction.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        &why);
    // The bar and the button are put back before either outcome is announced.
    ProgressBar1->setVisible(false);
    Command1->setEnabled(true);
    if (!stored) {
        // The store's own reason comes first, followed by the statement that no student was
        // registered.
        message(this, why + QStringLiteral(" هيچ دانش آموزي ثبت نشد."), forms::vbCritical | forms::vbOKOnly);
        return;
    }
    message(this, QStringLiteral("%1 دانش آموز ثبت شد.").arg(n), forms::vbOKOnly);
}

void Frm_ExcelImport::showProblems(const QList<students::import::Problem>& problems)
{
    // Printing and saving use this copy and do not read the grid.
    m_problems = problems;
    // The rows must exist before setItem() can fill them. The table owns its items and deletes
    // those of rows that fall away, so an empty list clears the grid.
    Grid1->setRowCount(int(problems.size()));
    for (int i = 0; i < problems.size(); ++i) {
        const auto& p = problems[i];
        Grid1->setItem(i, 0, new QTableWidgetItem(QString::number(p.row)));
        Grid1->setItem(i, 1, new QTableWidgetItem(p.column));
        Grid1->setItem(i, 2, new QTableWidgetItem(p.why));
    }
    Grid1->resizeColumnToContents(0);
    Grid1->resizeColumnToContents(1);
    Command3->setEnabled(!problems.isEmpty());
    Command4->setEnabled(!problems.isEmpty());
}

void Frm_ExcelImport::printProblems()
{
    // The heading is the file's path, which importFile() put in Label1. The path, the column
    // headings and the reasons are escaped because they can carry text from outside, such as a "<"
    // in a cell.
    QString html = QStringLiteral("<html><body dir=\"rtl\" style=\"font-family: Tahoma\"><h3>")
        + Label1->text().toHtmlEscaped()
        + QStringLiteral("</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">")
        + QStringLiteral("<tr><th>رديف</th><th>ستون</th><th>اشکال</th></tr>");
    // The column and the reason go in through a single arg() call, so a "%3" inside a heading is
    // printed as it stands and not filled with the reason.
    for (const auto& p : m_problems)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                    .arg(p.row)
                    .arg(p.column.toHtmlEscaped(), p.why.toHtmlEscaped());
    html += QStringLiteral("</table></body></html>");
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // Cancelling the print dialog leaves the list as it is, ready to be printed later.
    if (dialog.exec() != QDialog::Accepted) return;
    QTextDocument doc;
    doc.setDefaultTextOption(QTextOption(Qt::AlignRight));
    doc.setHtml(html);
    doc.print(&printer);
}

void Frm_ExcelImport::saveProblems()
{
    const QString path = forms::ShowSave(this, QStringLiteral("txt|*.txt"), QStringLiteral("اشکال ها.txt"));
    if (path.isEmpty()) return;
    QFile f(path);
    // The three leading bytes are the UTF-8 byte order mark, which tells a text editor how to read
    // the Persian text. An existing file is replaced. If opening fails, the write is not tried and
    // the same message covers both cases; the list stays in the window, so another place can be
    // chosen.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write("\xef\xbb\xbf" + students::import::problemsText(m_problems).toUtf8()) < 0) {
        message(this, QStringLiteral("فهرست در اين جا ذخيره نشد."), forms::vbExclamation | forms::vbOKOnly);
        return;
    }
    f.close();
}
