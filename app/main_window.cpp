#include "app/main_window.h"

#include "data_access/database.h"
#include "data_access/store_error.h"
#include "forms/controls.h"
#include "forms/message_box.h"
#include "forms/twips.h"

#include <QAction>
#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <QGroupBox>
#include <QLineEdit>
#include <QApplication>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleOption>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextEdit>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

enum class Opens { Window, Report };

// One command of a menu. The name becomes the object name of its action, while form is the key
// under which the window is registered, so each must match its counterpart exactly.
struct MenuItem {
    const char* name;
    QString caption;
    const char* form;  // nullptr: separator
    // Entries that leave this out open as ordinary windows.
    Opens opens = Opens::Window;
};

struct Menu {
    const char* name;
    QString caption;
    QList<MenuItem> items;
};

const QList<Menu>& menus()
{
    static const QList<Menu> all = {
        {"a1",
         QStringLiteral("اطلاعات پايه"),
         {{"a2", QStringLiteral("ثبت دانش آموزان"), "Frm_Student"},
          {"a3", QStringLiteral("ثبت معلمين"), "Frm_f"},
          {"a4", QStringLiteral("ثبت دروس"), "Form1"},
          {"a5", QString(), nullptr},
          {"a6", QStringLiteral("بايگاني دانش اموزان"), "Frm_Archiv"}}},
        {"b",
         QStringLiteral("ثبت وحذف نمرات"),
         {{"b3", QStringLiteral("انتخاب دورس"), "Frm_Select"},
          {"b1", QStringLiteral("ثبت نمره دانش اموزان"), "Form3"}}},
        {"d",
         QStringLiteral("گزارشات"),
         {{"d1", QStringLiteral("ليست دانش اموزان"), "DataReport1", Opens::Report},
          {"d2", QStringLiteral("کارنامه"), "DataReport2", Opens::Report}}},
        {"c",
         QStringLiteral("امکانات"),
         {{"c1", QStringLiteral("تهيه نسخه پشتيبان"), "Form14"},
          {"c2", QStringLiteral("بازيابي نسخه پشتيبان"), "Form15"},
          {"c3", QStringLiteral("ورود دانش آموزان از Excel..."), "Frm_ExcelImport"},
          {"c4", QStringLiteral("سابقه تغييرات"), "Frm_History"}}},
        {"g", QStringLiteral("درباره ما "), {{"g1", QStringLiteral("درباره ما"), "Abuat"}}},
    };
    return all;
}

void open(const MenuItem& item)
{
    switch (item.opens) {
    case Opens::Report:
        // Each opening prints the rows as they are now; the main window stays enabled.
        forms::showAfresh(QString::fromLatin1(item.form));
        break;
    case Opens::Window: forms::openFromMenu(QString::fromLatin1(item.form)); break;
    }
}

}  // namespace

namespace {

// The menu bar's item with the keyboard focus (Alt, then the arrows) drawn as a highlighted
// item, as an open one is: the toolkit's own style shows it only while its menu is open.
class MenuBarStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_MenuBarItem && (option->state & State_Selected)) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem focused = *item;
                focused.state |= State_Sunken;
                QProxyStyle::drawControl(element, &focused, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

Main::Main() : Form(QStringLiteral("main"))
{
    hideControlBox();
    // Background: the system colour of highlighted items.
    setBackColor(this, 0x8000000D);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    m_menuBar->setLayoutDirection(Qt::RightToLeft);
    m_menuBar->setFont(forms::vbFont(QStringLiteral("Tahoma"), 9));
    // The menu bar keeps the system's menu colours, not the window's background (the same
    // colour as a highlighted item): the item with the keyboard focus shows.
    {
        const QPalette system = QApplication::palette(m_menuBar);
        QPalette own = m_menuBar->palette();
        for (int g = 0; g < QPalette::NColorGroups; ++g)
            for (int r = 0; r < QPalette::NColorRoles; ++r) {
                const auto group = QPalette::ColorGroup(g);
                const auto role = QPalette::ColorRole(r);
                own.setBrush(group, role, system.brush(group, role));
            }
        m_menuBar->setPalette(own);
        m_menuBar->setAutoFillBackground(true);
        auto* style = new MenuBarStyle;
        style->setParent(m_menuBar);
        m_menuBar->setStyle(style);
    }
    layout->setMenuBar(m_menuBar);
    layout->addStretch();
    buildMenu();
    // A size of its own for the moment before it is maximized (an empty layout has none).
    resize(1024, 700);

    // The clock: the caption is right from the start, then rewritten every second.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &Main::tick);
    tick();
    m_timer->start();

    forms::setMainWindow(this);
    checkServerInBackground();
}

void Main::checkServerInBackground()
{
    // With the records on a server: whether it answers is found out beside the opening main
    // window, not in its way, and a server out of reach is told once, now, rather than by the
    // first window that needs the records.
    if (!data::Database::onServer()) return;
    const QString conf = data::Database::serverConfPath();
    auto why = std::make_shared<QString>();
    QThread* check = QThread::create([conf, why] {
        try {
            data::Database::probeServer(conf);
        } catch (const data::StoreError& e) {
            *why = e.message();
        }
    });
    connect(check, &QThread::finished, this, [why] {
        if (!why->isEmpty()) forms::MsgBox(*why, forms::vbOKOnly | forms::vbCritical);
    });
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    // Quitting waits for a check still under way (at most the connect timeout).
    connect(qApp, &QCoreApplication::aboutToQuit, check, [check] { check->wait(); });
    check->start();
}

// Needs m_menuBar to exist. The enabled state is decided here once: a form registered after this
// call would keep its command disabled.
void Main::buildMenu()
{
    for (const Menu& m : menus()) {
        QMenu* menu = m_menuBar->addMenu(m.caption);
        menu->setObjectName(QString::fromLatin1(m.name));
        // A QMenu and the action that represents it in the bar are separate objects; both get the
        // name, so a lookup of either type finds it.
        menu->menuAction()->setObjectName(QString::fromLatin1(m.name));
        menu->setLayoutDirection(Qt::RightToLeft);
        for (const MenuItem& item : m.items) {
            if (!item.form) {
                menu->addSeparator()->setObjectName(QString::fromLatin1(item.name));
                // A separator has no form name, so it must not reach the registry check or the
                // connection below.
                continue;
            }
            QAction* action = menu->addAction(item.caption);
            action->setObjectName(QString::fromLatin1(item.name));
            // A command whose window is not part of this build is shown but disabled.
            action->setEnabled(forms::isRegistered(QString::fromLatin1(item.form)));
            // The item is captured by value, so the action does not depend on the loop's
            // reference.
            connect(action, &QAction::triggered, this, [item] { open(item); });
        }
    }
    // Exit is an action directly on the bar, without a menu under it, and it asks this window to
    // unload instead of ending the program itself.
    QAction* exit = m_menuBar->addAction(QStringLiteral("خروج"));
    exit->setObjectName(QStringLiteral("f"));
    connect(exit, &QAction::triggered, this, [this] { unloadForm(); });
}

// Splits the format into fields and literal text, drops the zone, tidies the literals, then
// formats with the rebuilt pattern. For "H:mm:ss (t)" the dropped t leaves " ()", which is removed
// whole, so the pattern becomes H':'mm':'ss and 9:05:07 is shown without a trailing bracket.
QString Main::timeText(const QTime& time, const QLocale& locale)
{
    // The system's long time format without its time zone. The zone field goes with the
    // blanks and brackets around it ("H:mm:ss (t)", "t HH:mm:ss"), so that nothing is left
    // that stood only for it.
    struct Piece {
        QString text;
        bool field = false;  // a run of one pattern letter
        bool quoted = false;  // text between quotes, kept as written
    };
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QList<Piece> pieces;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            Piece p {QString(), false, true};
            int j = i + 1;
            for (; j < format.size(); ++j) {
                if (format[j] == QLatin1Char('\'')) {
                    // Inside quotes a doubled quote stands for one apostrophe and does not close
                    // the text: 'o''clock' gives o'clock.
                    if (j + 1 < format.size() && format[j + 1] == QLatin1Char('\'')) {
                        p.text += QLatin1Char('\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                p.text += format[j];
            }
            if (i + 1 == j) p.text = QStringLiteral("\'");  // '' is a quote mark itself
            pieces.append(p);
            // Continues after the closing quote. If the quote is never closed, the rest of the
            // format has been taken as text and the loop ends.
            i = j + 1;
        } else if (c.isLetter() && c.unicode() < 128) {
            // A field is a run of one letter, so AP becomes two pieces, A and P. No literal stands
            // between them, so they are joined again unchanged in the result. Letters outside
            // ASCII are not pattern letters and go to the literal branch.
            int j = i;
            while (j < format.size() && format[j] == c) ++j;
            if (c != QLatin1Char('t')) pieces.append({format.mid(i, j - i), true, false});
            i = j;
        } else {
            // Literal text runs on in one piece, also across a zone field that was dropped.
            if (pieces.isEmpty() || pieces.last().field || pieces.last().quoted)
                pieces.append({QString(), false, false});
            pieces.last().text += c;
            ++i;
        }
    }
    // Literal text that is left between fields: no empty brackets, one blank at most.
    static const QRegularExpression emptyBrackets(QStringLiteral("\\s*[(\\[\uFF08]\\s*[)\\]\uFF09]"));
    static const QRegularExpression blanks(QStringLiteral("\\s{2,}"));
    // Back to a format: the fields as they were, each run of literal text in one pair of quotes.
    QString out;
    QString literal;
    // Neighbouring literals must share one pair of quotes: 'a' followed directly by 'b' would make
    // 'a''b', which reads as a, an apostrophe and b. The quotes also keep letters in the text from
    // being taken as fields, and an apostrophe within it is doubled again.
    auto flush = [&] {
        if (!literal.isEmpty())
            out += QLatin1Char('\'') + literal.replace(QLatin1Char('\''), QStringLiteral("\'\'")) + QLatin1Char('\'');
        literal.clear();
    };
    for (int i = 0; i < pieces.size(); ++i) {
        Piece p = pieces[i];
        if (p.field) {
            flush();
            out += p.text;
            continue;
        }
        // Text that was quoted in the format keeps its blanks and brackets; only unquoted text is
        // tidied.
        if (!p.quoted) {
            p.text.remove(emptyBrackets).replace(blanks, QStringLiteral(" "));
            // At either end of the format a blank separates nothing: "t HH:mm:ss" leaves a leading
            // blank once t is gone, and it is trimmed away here.
            if (i == 0) p.text = p.text.trimmed();
            if (i == pieces.size() - 1) p.text = p.text.trimmed();
        }
        literal += p.text;
    }
    // Literal text at the end has no field after it to trigger the flush, so it would be lost
    // without this call.
    flush();
    return locale.toString(time, out).trimmed();
}

QString Main::clockCaption(const QTime& time)
{
    return QString(70, ' ') + QStringLiteral("سسيتم Darvik ") + QString(30, ' ') + QStringLiteral("زمان")
        + timeText(time);
}

void Main::tick() { setCaption(clockCaption(QTime::currentTime())); }

// Returns false for either answer. Yes opens the backup window and leaves this one in place, so
// the clerk has to close it again afterwards and is asked again; any other answer ends the
// program.
bool Main::queryUnload()
{
    const int answer = forms::MsgBox(QStringLiteral("ايا ميخواهيد از اطلاعات نسخه پشتيبان تهيه کنيد؟"), forms::vbYesNo);
    if (answer == forms::vbYes) {
        forms::openFromMenu(QStringLiteral("Form14"));
        return false;
    }
    forms::endProgram();
    return false;  // the program is ending; no window's closing steps run
}

Abuat::Abuat() : Form(QStringLiteral("Abuat"))
{
    setCaption(QStringLiteral("درباره نرم افزار"));
    setTwipsSize(5490, 2265);

    auto* frame = forms::addFrame(this, QStringLiteral("Frame1"), QString(), 120, 0, 5295, 2175);
    const QFont titr = forms::vbFont(QStringLiteral("B Titr"), 9.75, true);
    // The colour values carry red in the lowest byte: 0x000080FF is red 255, green 128, blue 0.
    auto orangeOnWhite = [](QWidget* w) {
        forms::setForeColor(w, 0x000080FF);
        forms::setBackColor(w, 0x00FFFFFF);
    };
    auto* text1 = forms::addTextBox(frame, QStringLiteral("Text1"), 960, 240, 3615, 375, titr);
    text1->setText(QStringLiteral("پروژه Darvik با بانک اطلاعاتي رابطه اي"));
    auto* text2 = forms::addTextBox(frame, QStringLiteral("Text2"), 1320, 840, 2895, 375, titr);
    text2->setText(QStringLiteral("برنامه نويسي و طراحي: ") + QStringLiteral("تیم Darvik"));
    for (QLineEdit* t : {text1, text2}) {
        t->setFrame(false);
        t->setReadOnly(true);
        // Setting the text leaves the cursor at its end; moving it to 0 makes the box show the
        // beginning if the text is wider than the box.
        t->setCursorPosition(0);
        orangeOnWhite(t);
        forms::setAccessibleCaption(t, t->text());
    }
    auto* text3 = new QTextEdit(frame);
    text3->setObjectName(QStringLiteral("Text3"));
    text3->setFont(forms::vbFont(QStringLiteral("Tahoma"), 8.25));
    text3->setFrameShape(QFrame::NoFrame);
    text3->setReadOnly(true);
    text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text3->setPlainText(QStringLiteral("support@example.org\n021-00000000"));
    // Each line of the plain text is a paragraph of its own, and alignment belongs to the
    // paragraph. The text must therefore be in place first, and the whole document selected, for
    // both lines to be centred.
    QTextCursor all(text3->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);
    orangeOnWhite(text3);
    forms::setAccessibleCaption(text3, QStringLiteral("نشانی تماس"));
    forms::placeTwips(text3, 1680, 1320, 1935, 495);

    auto* ok = forms::addButton(frame, QStringLiteral("Command1"), QStringLiteral("&Ok"), 120, 1560, 1095, 495);
    connect(ok, &QPushButton::clicked, this, [this] { unloadForm(); });
}

// The main window is disabled while this one is open, so it has to be enabled again here or the
// clerk could not go on.
void Abuat::unloaded() { forms::setMainEnabled(true); }

// Must run before a Main is constructed, since the menu enables its "Abuat" command only if that
// name is already registered.
void registerShellWindows()
{
    forms::registerForm(QStringLiteral("main"), [] { return new Main; });
    forms::registerForm(QStringLiteral("Abuat"), [] { return new Abuat; });
}

}  // namespace app
