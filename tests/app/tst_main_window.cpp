// The main window: its menu, the clock caption, the exit question and the About window.
#include "app/main_window.h"
#include "forms/app_setup.h"
#include "forms/form.h"
#include "forms/form_internal.h"
#include "reports/register.h"
#include "screens/grades/register.h"
#include "screens/reference/register.h"
#include "screens/students/register.h"
#include "tests/support/test_database.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

using testing_support::ScriptedUi;
using testing_support::TestDatabase;

namespace {

// Drives the main window through its QActions, close() and key events, then reads the outcome back
// from the forms registry by name. The windows are registered once for the run, and init() puts a
// counting handler where the program would end, so a test can pass through an exit and go on
// checking. Tests that open a window create their TestDatabase first, and cleanup() unloads the
// forms so that the next test finds none by name. Message boxes are answered in advance through
// ScriptedUi, except in the Esc test, which works on the real box.
struct Item {
    QString name;
    QString caption;
};

// Flattens the menu into display order: a top entry first, then the actions of its own menu, one
// level deep. A separator becomes "-" whatever text it carries, which is how "a5" appears in the
// expected list.
QList<Item> itemsOf(QMenuBar* bar)
{
    QList<Item> out;
    for (QAction* top : bar->actions()) {
        out.append({top->objectName(), top->text()});
        // A top entry without a menu returns null here and adds a single row.
        if (QMenu* m = top->menu())
            for (QAction* a : m->actions()) out.append({a->objectName(), a->isSeparator() ? "-" : a->text()});
    }
    return out;
}

}  // namespace

// QtTest runs initTestCase() once, and init() and cleanup() around each test and each data row, so
// the rows of a data-driven test share no open windows.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        app::registerShellWindows();
    }
    void init()
    {
        m_ended = 0;
        // Counting instead of quitting keeps the main window alive after an exit, which lets one
        // test ask the exit question twice.
        forms::setEndProgramHandler([this] { ++m_ended; });
    }
    void cleanup()
    {
        forms::unloadAll();
        testing_support::processEvents();
    }

    void menuNamesCaptionsAndOrder();
    void commandsOpenTheirWindows();
    void moreCommandsOpenTheirWindows_data();
    void moreCommandsOpenTheirWindows();
    void clockCaption_data();
    void clockCaption();
    void clockCaptionInEveryLocale();
    void clockTicks();
    void exitQuestionNoEndsTheProgram();
    void exitQuestionYesOpensTheBackupWindow();
    void escapeOnTheExitQuestionDoesNothing();
    void aboutWindow();
    void menuFocusShows();

private:
    // How often the program was told to end since init().
    int m_ended = 0;
};

void TestMainWindow::menuNamesCaptionsAndOrder()
{
    TestDatabase db;
    auto* main = forms::form<app::Main>("main");
    QVERIFY(main);
    QCOMPARE(main->layoutDirection(), Qt::RightToLeft);
    // The title bar offers no close button or system menu, but close() must still work: the exit
    // tests send it as the system's request.
    QVERIFY(!(main->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(main->windowFlags() & Qt::WindowSystemMenuHint));
    // Captions are compared character by character, so blanks count: "g" ends in a space and "g1"
    // does not. The spelling of the Persian text must match in the same way.
    const QList<Item> expected = {
        {"a1", "اطلاعات پايه"},
        {"a2", "ثبت دانش آموزان"},
        {"a3", "ثبت معلمين"},
        {"a4", "ثبت دروس"},
        {"a5", "-"},
        {"a6", "بايگاني دانش اموزان"},
        {"b", "ثبت وحذف نمرات"},
        {"b3", "انتخاب دورس"},
        {"b1", "ثبت نمره دانش اموزان"},
        {"d", "گزارشات"},
        {"d1", "ليست دانش اموزان"},
        {"d2", "کارنامه"},
        {"c", "امکانات"},
        {"c1", "تهيه نسخه پشتيبان"},
        {"c2", "بازيابي نسخه پشتيبان"},
        {"c3", "ورود دانش آموزان از Excel..."},
        {"c4", "سابقه تغييرات"},
        {"g", "درباره ما "},
        {"g1", "درباره ما"},
        {"f", "خروج"},
    };
    const QList<Item> actual = itemsOf(main->menuBar());
    // A failed QCOMPARE leaves the function, so the loop below can index both lists with the same
    // i.
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(actual[i].name, expected[i].name);
        QCOMPARE(actual[i].caption, expected[i].caption);
    }
}

void TestMainWindow::commandsOpenTheirWindows()
{
    TestDatabase db;
    // Stand-ins for the windows of other parts of the program.
    for (const char* name : {"Frm_Student", "Form1", "DataReport1"})
        if (!forms::isRegistered(name)) forms::registerForm(name, [name] { return new forms::Form(name); });
    auto* main = forms::form<app::Main>("main");
    main->show();
    // Finds the action by object name and triggers it without opening its menu. The name must be
    // one from the menu list, as the result is used unchecked.
    auto action = [&](const char* name) { return main->menuBar()->findChild<QAction*>(name); };

    action("a2")->trigger();
    QVERIFY(forms::findForm("Frm_Student"));
    QVERIFY(!main->isEnabled());
    forms::unload("Frm_Student");
    main->setEnabled(true);

    action("a4")->trigger();
    QVERIFY(forms::findForm("Form1"));
    QVERIFY(!main->isEnabled());
    forms::unload("Form1");
    main->setEnabled(true);

    // A report leaves the main window usable.
    action("d1")->trigger();
    QVERIFY(forms::findForm("DataReport1"));
    QVERIFY(main->isEnabled());

    // The About window re-enables the main window however it closes.
    action("g1")->trigger();
    QVERIFY(!main->isEnabled());
    QVERIFY(forms::unload("Abuat"));
    QVERIFY(main->isEnabled());
}

void TestMainWindow::moreCommandsOpenTheirWindows_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("window");
    // The class name as Qt's meta-object gives it, namespace included, as in
    // "reports::DataReport2". It tells the real window from a plain forms::Form registered under
    // the same name.
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("disablesMain");
    QTest::newRow("a3 teachers") << "a3"
                                 << "Frm_f"
                                 << "Frm_f" << true;
    QTest::newRow("a6 archive") << "a6"
                                << "Frm_Archiv"
                                << "Frm_Archiv" << true;
    QTest::newRow("b3 course selection") << "b3"
                                         << "Frm_Select"
                                         << "Frm_Select" << true;
    QTest::newRow("b1 grade sheet") << "b1"
                                    << "Form3"
                                    << "Form3" << true;
    QTest::newRow("d2 class report card") << "d2"
                                          << "DataReport2"
                                          << "reports::DataReport2" << false;
}

void TestMainWindow::moreCommandsOpenTheirWindows()
{
    QFETCH(QString, command);
    QFETCH(QString, window);
    QFETCH(QString, type);
    QFETCH(bool, disablesMain);
    TestDatabase db;
    ScriptedUi ui;
    registerReferenceWindows();
    registerStudentWindows();
    registerGradeWindows();
    registerReports();
    auto* main = forms::form<app::Main>("main");
    main->show();
    // A known start: the check after the trigger then shows the command's own effect. For "d2",
    // disablesMain is false, so main must still be enabled.
    main->setEnabled(true);
    QVERIFY(!forms::findForm(window));
    main->menuBar()->findChild<QAction*>(command)->trigger();
    testing_support::processEvents();
    forms::Form* opened = forms::findForm(window);
    QVERIFY(opened);
    QCOMPARE(QString(opened->metaObject()->className()), type);
    QVERIFY(opened->isVisible());
    QCOMPARE(main->isEnabled(), !disablesMain);
    // Opening a window must not raise a message box; ui would have recorded it.
    QVERIFY(ui.boxes.shown.isEmpty());
    QVERIFY(forms::unload(window));
    // Holds for both kinds of row: a window that disabled main gives it back on unloading, and a
    // report never took it.
    QVERIFY(main->isEnabled());
}

void TestMainWindow::clockCaption_data()
{
    // The expected times are written out by hand, as each locale shows 14:05:09.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("time");
    QTest::newRow("fa_IR") << "fa_IR" << QStringLiteral("۱۴:۰۵:۰۹");
    QTest::newRow("en_US") << "en_US" << QStringLiteral("2:05:09 PM");
    QTest::newRow("C") << "C" << QStringLiteral("14:05:09");
    QTest::newRow("zh_CN") << "zh_CN" << QStringLiteral("14:05:09");
    QTest::newRow("fr_CA") << "fr_CA" << QStringLiteral("14 h 05 min 09 s");
}

void TestMainWindow::clockCaption()
{
    QFETCH(QString, locale);
    QFETCH(QString, time);
    // timeText() is given its locale, so the rows do not depend on the machine; clockCaption()
    // takes only the time and chooses the locale itself.
    QCOMPARE(app::Main::timeText(QTime(14, 5, 9), QLocale(locale)), time);
    const QString caption = app::Main::clockCaption(QTime(14, 5, 9));
    // The fixed part is 70 blanks, 13 characters of program name with its trailing space, 30
    // blanks and the 4 letters of the word for time. The clock therefore starts at index 117 and
    // runs to the end of the caption.
    QVERIFY(caption.startsWith(QString(70, ' ') + QStringLiteral("سسيتم Darvik ") + QString(30, ' ')
                               + QStringLiteral("زمان")));
    // The clock speaks the program's locale (Persian), not the machine's (LANG=C here).
    QCOMPARE(caption.mid(70 + 13 + 30 + 4), QStringLiteral("۱۴:۰۵:۰۹"));
}

void TestMainWindow::clockCaptionInEveryLocale()
{
    // No locale leaves a bracket, a blank or a zone name that stood for the time zone.
    const QTime t(14, 5, 9);
    // Catches what a removed zone could leave: "14:05:09 ()" by the empty bracket, "14:05:09 " by
    // the trailing blank, and two blanks in a row. Single blanks inside, as in "14 h 05 min 09 s",
    // pass.
    const QRegularExpression stray(QStringLiteral("\\(\\s*\\)|\\[\\s*\\]|\\s\\s|^\\s|\\s$|UTC|GMT"));
    // Faults are gathered over all locales before the test fails, and the message shows the first
    // ten with the format each came from.
    QStringList faults;
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString text = app::Main::timeText(t, locale);
        if (text.isEmpty() || stray.match(text).hasMatch())
            faults << locale.name() + ": [" + text + "] from " + locale.timeFormat(QLocale::LongFormat);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 10).join('\n')));
}

void TestMainWindow::clockTicks()
{
    TestDatabase db;
    auto* main = forms::form<app::Main>("main");
    // Right before the first tick the caption already shows the clock.
    QVERIFY(main->caption().startsWith(QString(70, ' ') + QStringLiteral("سسيتم Darvik ")));
    QCOMPARE(main->timer()->interval(), 1000);
    QVERIFY(main->timer()->isActive());
    // It keeps ticking while the window is disabled.
    main->setEnabled(false);
    // Wipes the clock, so the word found below can only come from the tick. Calling tick()
    // directly spares the test a second's wait.
    main->setCaption("x");
    main->tick();
    QVERIFY(main->caption().contains(QStringLiteral("زمان")));
}

void TestMainWindow::exitQuestionNoEndsTheProgram()
{
    TestDatabase db;
    ScriptedUi ui;
    auto* main = forms::form<app::Main>("main");
    main->show();
    // The answer must be queued before the trigger, because the question is asked and answered
    // inside that call.
    ui.boxes.answer(forms::vbNo);
    main->menuBar()->findChild<QAction*>("f")->trigger();
    QCOMPARE(ui.boxes.shown.size(), 1);
    QCOMPARE(ui.boxes.shown[0].text, QStringLiteral("ايا ميخواهيد از اطلاعات نسخه پشتيبان تهيه کنيد؟"));
    QCOMPARE(ui.boxes.shown[0].buttons, int(forms::vbYesNo));
    QCOMPARE(ui.boxes.shown[0].icon, 0);
    QCOMPARE(ui.boxes.shown[0].title, QStringLiteral("Vorlan1"));
    QCOMPARE(m_ended, 1);

    // A close request of the system asks the same.
    ui.boxes.answer(forms::vbNo);
    main->close();
    QCOMPARE(ui.boxes.shown.size(), 2);
    QCOMPARE(m_ended, 2);
}

void TestMainWindow::exitQuestionYesOpensTheBackupWindow()
{
    TestDatabase db;
    ScriptedUi ui;
    if (!forms::isRegistered("Form14")) forms::registerForm("Form14", [] { return new forms::Form("Form14"); });
    auto* main = forms::form<app::Main>("main");
    main->show();
    ui.boxes.answer(forms::vbYes);
    // Yes refuses the close: close() returns false, the end handler is not called, and main stays
    // registered but disabled behind the backup window.
    QVERIFY(!main->close());
    QCOMPARE(m_ended, 0);
    QVERIFY(forms::findForm("Form14"));
    QVERIFY(forms::findForm("Form14")->isVisible());
    QVERIFY(!main->isEnabled());
    QCOMPARE(forms::findForm("main"), main);
}

void TestMainWindow::escapeOnTheExitQuestionDoesNothing()
{
    // The real message box: Esc and a close request leave the question open; only an
    // answer ends it.
    TestDatabase db;
    auto* main = forms::form<app::Main>("main");
    main->show();
    bool openAfterEscape = false;
    // Stays -1 if the box never appears, so the comparison with 0 below fails instead of passing
    // by chance.
    int endedWhileAsking = -1;
    // close() does not return while the question is open, so the test has to act from a timer that
    // fires within the box's own event loop.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // Stopped first, so that a later timeout cannot run these steps a second time.
        poll.stop();
        QTest::keyClick(box, Qt::Key_Escape);
        box->close();
        openAfterEscape = box->isVisible();
        endedWhileAsking = m_ended;
        // The answer ends the box's loop and lets main->close() return; m_ended was read before
        // it, to show that Esc and close() alone ended nothing.
        box->button(QMessageBox::No)->click();
    });
    poll.start();
    main->close();
    QVERIFY(openAfterEscape);
    QCOMPARE(endedWhileAsking, 0);
    QCOMPARE(m_ended, 1);
}

void TestMainWindow::aboutWindow()
{
    TestDatabase db;
    auto* about = forms::form("Abuat");
    QCOMPARE(about->caption(), QStringLiteral("درباره نرم افزار"));
    QCOMPARE(about->size(), QSize(366, 151));
    // Finds line edits only; Text3 is a QTextEdit and is looked up separately.
    auto text = [&](const char* name) { return about->findChild<QLineEdit*>(name); };
    QCOMPARE(text("Text1")->text(), QStringLiteral("پروژه Darvik با بانک اطلاعاتي رابطه اي"));
    QVERIFY(text("Text2")->text().startsWith(QStringLiteral("برنامه نويسي و طراحي: ")));
    QCOMPARE(text("Text1")->geometry(), QRect(64, 16, 241, 25));
    QCOMPARE(text("Text1")->font().family(), QStringLiteral("B Titr"));
    QVERIFY(text("Text1")->font().bold());
    auto* contact = about->findChild<QTextEdit*>("Text3");
    QCOMPARE(contact->toPlainText().split('\n').size(), 2);
    // Masked, because the alignment may carry other bits besides the horizontal centre.
    QCOMPARE(contact->document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // The credit line fits its box.
    QVERIFY(text("Text2")->fontMetrics().horizontalAdvance(text("Text2")->text()) < text("Text2")->width());
    auto* ok = about->findChild<QPushButton*>("Command1");
    QCOMPARE(ok->text(), QStringLiteral("&Ok"));
    forms::setMainEnabled(false);
    auto* main = forms::form<app::Main>("main");
    // Disabled directly as well, so that the enabled state checked below must come from the click
    // on Ok.
    main->setEnabled(false);
    ok->click();
    QCOMPARE(forms::findForm("Abuat"), nullptr);
    QVERIFY(main->isEnabled());
}

// Supplies main() with the QApplication that initTestCase() reaches as qApp. The class is complete
// at this point, so a member may still be defined after it.
QTEST_MAIN(TestMainWindow)
void TestMainWindow::menuFocusShows()
{
    // Alt, then an arrow: the item with the keyboard focus stands out from the bar, and the
    // bar from the window's background, in the system's menu colours.
    TestDatabase db;
    auto* main = forms::form<app::Main>("main");
    QVERIFY(main);
    main->resize(800, 400);
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    QMenuBar* bar = main->menuBar();
    // Alt pressed and released with no key between is what puts the bar into keyboard mode; the
    // arrow then moves the active item. The window must be active for this, hence the waits above.
    QTest::keyPress(main, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(main, Qt::Key_Alt);
    QTest::keyClick(bar, Qt::Key_Left);
    testing_support::processEvents();
    QAction* focused = bar->activeAction();
    QVERIFY(focused);
    QAction* other = bar->findChild<QMenu*>("d")->menuAction();
    // The item compared must not be the focused one: "d" is used unless the focus landed there,
    // then "c".
    if (other == focused) other = bar->findChild<QMenu*>("c")->menuAction();
    const QImage image = bar->grab().toImage();
    // The commonest colour of an item's place: its fill, not its letters.
    auto fill = [&](QAction* action) {
        // Two pixels are cut from each side to keep borders and neighbouring items out of the
        // count.
        const QRect place = bar->actionGeometry(action).adjusted(2, 2, -2, -2);
        QHash<QRgb, int> count;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x) ++count[image.pixel(x, y)];
        // A colour not in the table counts as 0, so the first entry replaces this start value;
        // after that only a strictly higher count does.
        QRgb best = 0;
        for (auto it = count.cbegin(); it != count.cend(); ++it)
            if (it.value() > count.value(best)) best = it.key();
        return QColor(best);
    };
    const QColor background = main->palette().color(QPalette::Window);
    QVERIFY2(fill(focused) != fill(other), qPrintable(fill(focused).name()));
    QVERIFY2(fill(other) != background, qPrintable(background.name()));
    // The bar must use the palette the application gives to menu bars, not a background colour set
    // on this one.
    QCOMPARE(bar->palette().color(QPalette::Window), QApplication::palette(bar).color(QPalette::Window));
}

#include "tst_main_window.moc"
