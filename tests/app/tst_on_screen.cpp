// Every window opens wholly on the screen's available area, also at twice the scale, where a
// 1280 x 1024 screen is 640 x 512 and a 1024 x 768 one 512 x 384: centred where it fits, moved
// in (and made smaller) where it does not, title bar and buttons in reach.
#include "app/backup_windows.h"
#include "app/main_window.h"
#include "app/splash.h"
#include "forms/app_setup.h"
#include "forms/form.h"
#include "reports/register.h"
#include "screens/grades/register.h"
#include "screens/reference/register.h"
#include "screens/students/register.h"
#include "tests/support/school.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char* const kWindows[] = {"Abuat",        "Form14",      "Form15",      "Form1", "Frm_f",      "Frm_base",
                                "Frm_listBook", "Frm_Student", "Frm_Archiv",  "Form2", "Frm_Select", "Form3",
                                "Frm_regNO",    "DataReport1", "DataReport3", "Fo"};

const QMargins kFrame(1, 22, 1, 5);  // a window manager's frame: title bar above

}  // namespace

class TestOnScreen : public testing_support::WindowTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        app::registerShellWindows();
        app::registerBackupWindows();
        app::registerSplash();
        registerReferenceWindows();
        registerStudentWindows();
        registerGradeWindows();
        registerReports();
        QCOMPARE(qApp->primaryScreen()->devicePixelRatio(), 2.0);
    }

    void windowsOpenWhollyOnTheScreen_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : kWindows) QTest::newRow(name) << QString::fromLatin1(name);
    }
    void windowsOpenWhollyOnTheScreen()
    {
        QFETCH(QString, name);
        const QRect area = qApp->primaryScreen()->availableGeometry();
        forms::setWindowFrame(kFrame);
        forms::Form* window = forms::show(name);
        QVERIFY(window);
        testing_support::processEvents();
        const bool framed = !(window->windowFlags() & Qt::FramelessWindowHint);
        const QRect outer(window->pos(), window->size().grownBy(framed ? kFrame : QMargins()));
        forms::setWindowFrame(std::nullopt);
        QVERIFY2(area.contains(outer),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 on %6x%7")
                                .arg(name)
                                .arg(outer.x())
                                .arg(outer.y())
                                .arg(outer.width())
                                .arg(outer.height())
                                .arg(area.width())
                                .arg(area.height())));
        // A window that fits is centred.
        if (window->size().grownBy(kFrame).width() < area.width() - 2 && name != "Fo")
            QVERIFY(qAbs(outer.center().x() - area.center().x()) <= 1);
    }

    void controlsKeepToTheRightEdge()
    {
        // A window made narrower than its layout (a small screen, or the clerk's hand) shows
        // its right side, where reading starts, and cuts the left; wider, it keeps the right
        // margin its layout gives.
        forms::Form* window = forms::show(QStringLiteral("Form1"));
        QVERIFY(window);
        testing_support::processEvents();
        QWidget* frame = window->findChild<QWidget*>(QStringLiteral("Frame1"));
        QVERIFY(frame);
        const int margin = window->width() - frame->geometry().right();
        for (const int change : {-80, 120, 0}) {
            window->resize(window->width() + change, window->height());
            testing_support::processEvents();
            QCOMPARE(window->width() - frame->geometry().right(), margin);
        }
    }
};

int main(int argc, char** argv)
{
    // An offscreen 1280 x 1024 screen at twice the scale.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": 1280, "height": 1024,
                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestOnScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_on_screen.moc"
