// Every window of the program, as the clerk first sees it: each named control lies inside its
// window or frame, every caption fits its box, and the window reads right to left.
#include "app/backup_windows.h"
#include "app/main_window.h"
#include "forms/app_setup.h"
#include "forms/form.h"
#include "reports/register.h"
#include "screens/grades/register.h"
#include "screens/reference/register.h"
#include "screens/students/register.h"
#include "tests/support/layout_check.h"
#include "tests/support/school.h"
#include "tests/support/test_database.h"

#include "forms/data_grid.h"
#include "forms/layout_fit.h"
#include "forms/twips.h"

#include <QComboBox>
#include <QGroupBox>
#include <QStyle>
#include <QImage>
#include <QLabel>
#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <limits>

namespace {

const char* const kWindows[] = {"main",  "Abuat",      "Form14",       "Form15",      "Form1",
                                "Frm_f", "Frm_base",   "Frm_listBook", "Frm_Student", "Frm_Archiv",
                                "Form2", "Frm_Select", "Form3",        "Frm_regNO"};

// A text far past the toolkit's usual 32,767-character limit, ending in a mark of its own.
QString longText(QChar letter) { return QString(99'999, letter) + QStringLiteral("پ"); }

// Writes text into a box of a window as typing or pasting does (a combo box: its edit line).
void fill(forms::Form* window, const QString& name, const QString& text)
{
    if (auto* combo = window->findChild<QComboBox*>(name)) {
        combo->lineEdit()->setText(text);
        return;
    }
    auto* box = window->findChild<QLineEdit*>(name);
    QVERIFY2(box, qPrintable(name));
    box->setText(text);
}

QString boxText(forms::Form* window, const QString& name)
{
    if (auto* combo = window->findChild<QComboBox*>(name)) return combo->currentText();
    auto* box = window->findChild<QLineEdit*>(name);
    return box ? box->text() : QStringLiteral("<no box %1>").arg(name);
}

// Where a glyph's ink lies: its columns, the height of its last and first columns, and the
// column of its centre of mass.
struct Ink {
    int left = 0, right = -1;
    int leftHeight = 0, rightHeight = 0, height = 0;
    double centre = 0;
};

Ink inkOf(QWidget* button)
{
    const QImage image = button->grab().toImage();
    const int face = image.pixelColor(3, image.height() / 2).lightness();
    QList<int> column(image.width(), 0);
    int top = image.height(), bottom = -1;
    double mass = 0, moment = 0;
    for (int x = 3; x < image.width() - 3; ++x)
        for (int y = 3; y < image.height() - 3; ++y)
            if (face - image.pixelColor(x, y).lightness() > 80) {
                ++column[x];
                mass += 1;
                moment += x;
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    Ink ink;
    ink.left = image.width();
    for (int x = 0; x < image.width(); ++x)
        if (column[x]) {
            ink.left = qMin(ink.left, x);
            ink.right = qMax(ink.right, x);
        }
    if (ink.right < 0) return ink;
    ink.leftHeight = column[ink.left];
    ink.rightHeight = column[ink.right];
    ink.height = bottom - top + 1;
    ink.centre = moment / mass;
    return ink;
}

}  // namespace

class TestAllWindows : public testing_support::WindowTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        app::registerShellWindows();
        app::registerBackupWindows();
        registerReferenceWindows();
        registerStudentWindows();
        registerGradeWindows();
        registerReports();
    }

    void layoutFits_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : kWindows) QTest::newRow(name) << QString::fromLatin1(name);
    }

    void layoutFits()
    {
        QFETCH(QString, name);
        forms::Form* window = forms::form(name);
        QVERIFY2(window, qPrintable(name + " is not part of the program"));
        QCOMPARE(window->layoutDirection(), Qt::RightToLeft);
        const QString fault = testing_support::layoutFault(window);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY2(m_ui->boxes.shown.isEmpty(), qPrintable(m_ui->boxes.texts().join(" | ")));
    }

    // What the toolkit would do on its own and the windows must not: cut long text, complete
    // a typed degree from the list, read a name as markup.
    void toolkitDefaults_data() { layoutFits_data(); }
    void toolkitDefaults()
    {
        QFETCH(QString, name);
        forms::Form* window = forms::form(name);
        QVERIFY(window);
        for (QLineEdit* box : window->findChildren<QLineEdit*>())
            QVERIFY2(box->maxLength() == std::numeric_limits<int>::max(),
                     qPrintable(box->objectName() + " cuts text at " + QString::number(box->maxLength())));
        for (QComboBox* combo : window->findChildren<QComboBox*>())
            QVERIFY2(!combo->isEditable() || !combo->completer(), qPrintable(combo->objectName() + " completes"));
        for (QLabel* label : window->findChildren<QLabel*>())
            QVERIFY2(label->text().isEmpty() || label->textFormat() == Qt::PlainText,
                     qPrintable(label->objectName() + " reads its text as markup"));
    }

    // The layouts' sizes are outer sizes: inside a window manager's frame every window keeps
    // them, and its controls still lie inside it.
    void outerSizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("twips");
        const QList<QPair<const char*, QSize>> sizes = {
            {"Abuat", {5490, 2265}},        {"Form14", {5730, 3165}},      {"Form15", {5805, 3000}},
            {"Form1", {8850, 7095}},        {"Frm_f", {8850, 7290}},       {"Frm_base", {3600, 4890}},
            {"Frm_listBook", {5670, 5700}}, {"Frm_Student", {9750, 5865}}, {"Frm_Archiv", {10560, 8340}},
            {"Form2", {10605, 5565}},       {"Frm_Select", {9750, 8700}},  {"Form3", {9570, 8370}},
            {"Frm_regNO", {9810, 3960}}};
        for (const auto& [name, size] : sizes) QTest::newRow(name) << QString::fromLatin1(name) << size;
    }
    void outerSizes()
    {
        QFETCH(QString, name);
        QFETCH(QSize, twips);
        const QMargins frame(1, 22, 1, 5);  // openbox's frame
        forms::setWindowFrame(frame);
        forms::Form* window = forms::show(name);
        QVERIFY(window);
        testing_support::processEvents();
        const QSize outer(window->twipsWidth(), window->twipsHeight());
        const QSize inner = window->size();
        const QRect controls = window->childrenRect();
        const QString fault = testing_support::layoutFault(window);
        forms::setWindowFrame(std::nullopt);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The layout's outer size, unless the layout's controls need more: then only as much
        // more as shows them whole.
        QVERIFY2(outer.width() == twips.width()
                     || (outer.width() > twips.width() && inner.width() <= controls.right() + 1 + 6),
                 qPrintable(QString::number(outer.width())));
        QVERIFY2(outer.height() == twips.height()
                     || (outer.height() > twips.height() && inner.height() <= controls.bottom() + 1 + 6),
                 qPrintable(QString::number(outer.height())));
    }

    // A frame's children lie below the frame's line as it is drawn (found by its pixels at the
    // frame's left edge, away from the caption at the right).
    void childrenInsideTheirFrameLine_data() { layoutFits_data(); }
    void childrenInsideTheirFrameLine()
    {
        QFETCH(QString, name);
        forms::Form* window = forms::form(name);
        window->show();
        QStringList faults;
        for (QGroupBox* frame : window->findChildren<QGroupBox*>()) {
            if (!frame->isVisible()) continue;
            const QImage image = frame->grab().toImage();
            const QColor background = frame->palette().color(QPalette::Window);
            int lineTop = -1;
            for (int y = 0; y < image.height() && lineTop < 0; ++y)
                for (int x = 0; x < 3 && lineTop < 0; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (qAbs(c.lightness() - background.lightness()) > 30) lineTop = y;
                }
            if (lineTop < 0) {
                faults << frame->objectName() + ": no line";
                continue;
            }
            for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child->isVisibleTo(frame) && child->y() <= lineTop)
                    faults << QStringLiteral("%1 at %2 px, above %3's line at %4 px")
                                  .arg(child->objectName())
                                  .arg(child->y())
                                  .arg(frame->objectName())
                                  .arg(lineTop);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(" | ")));
    }

    // A label's text stands clear of the box it names (at its left in a right-to-left
    // window): the layout's label width leaves the gap.
    void labelsStandByTheirBoxes_data() { layoutFits_data(); }
    void labelsStandByTheirBoxes()
    {
        QFETCH(QString, name);
        forms::Form* window = forms::show(name);
        QStringList faults, nearer;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            QWidget* box = label->buddy();
            if (!box || box->parentWidget() != label->parentWidget() || label->text().trimmed().isEmpty()) continue;
            const QRect text = forms::labelTextRect(label);
            const int own = text.left() - box->geometry().right();
            if (own < 3) faults << QStringLiteral("%1 touches its box (%2 px)").arg(label->objectName()).arg(own);
            // Nor does it stand nearer another box or button on its row than the box it names.
            const int nearest = forms::gapToNextControl(label, text, box);
            if (nearest <= own)
                nearer << QStringLiteral("%1 stands nearer the control on its right (%2 px) than its own box (%3 px)")
                              .arg(label->objectName())
                              .arg(nearest)
                              .arg(own);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(" | ")));
        QVERIFY2(nearer.isEmpty(), qPrintable(nearer.join(" | ")));
    }

    // The record navigation bar in a right-to-left window: first at the right with its glyph
    // pointing right against its bar, last at the left pointing left.
    void navigationBarRunsFromTheRight_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("bar");
        QTest::newRow("course selection") << "Frm_Select"
                                          << "Data1";
        QTest::newRow("grade sheet") << "Form3"
                                     << "Data2";
        QTest::newRow("grade entry") << "Frm_regNO"
                                     << "Data1";
    }
    void navigationBarRunsFromTheRight()
    {
        QFETCH(QString, window);
        QFETCH(QString, bar);
        forms::Form* form = forms::show(window);
        QWidget* nav = form->findChild<QWidget*>(bar);
        QVERIFY(nav);
        auto x = [&](const char* name) {
            QWidget* b = nav->findChild<QWidget*>(name);
            return b ? b->mapTo(nav, QPoint(0, 0)).x() : -1;
        };
        QVERIFY(x("first") > x("previous"));
        QVERIFY(x("previous") > x("next"));
        QVERIFY(x("next") > x("last"));
        const Ink first = inkOf(nav->findChild<QWidget*>("first"));
        const Ink last = inkOf(nav->findChild<QWidget*>("last"));
        QVERIFY(first.right > first.left && last.right > last.left);
        // Pointing right: the triangle's mass lies toward its base at the left; the bar stands
        // at the right end, most of the triangle's height (a tip is a pixel or two).
        QVERIFY2(first.centre < (first.left + first.right) / 2.0, "first points left");
        QVERIFY2(first.rightHeight * 2 > first.height, "first has no bar at its right end");
        QVERIFY2(last.centre > (last.left + last.right) / 2.0, "last points right");
        QVERIFY2(last.leftHeight * 2 > last.height, "last has no bar at its left end");
    }

    // A long text goes into the store whole, and comes back whole into the box.
    void longTextsStoredWhole_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("fields");  // box, text, box, text, ...
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("longBoxes");
        QTest::addColumn<QString>("readBackWindow");  // the window whose grid brings the row back
        QTest::newRow("course name") << "Form1" << QStringList {"txtid",   "7", "txtnam",   longText(u'ر'),
                                                                "txtbase", "1", "txtvahed", "2"}
                                     << "cmdnew"
                                     << "SELECT booknam FROM Tbl_lessen WHERE Cid = 7" << QStringList {"txtnam"}
                                     << "Form1";
        QTest::newRow("teacher degree and address")
            << "Frm_f" << QStringList {"txtid",  "101", "txtnam",   "مریم احمدی",   "txtmadrak", longText(u'م'),
                                       "txttel", "021", "txtadres", longText(u'آ'), "txtcid",    "1"}
            << "cmdnew"
            << "SELECT madrak || '|' || addres FROM Tbl_techer WHERE Tid = 101" << QStringList {"txtmadrak", "txtadres"}
            << "Frm_f";
        QTest::newRow("student name and address")
            << "Frm_Student"
            << QStringList {"txtid",   "12",     "txtlnam",  longText(u'ن'), "txtfnam",    "کریمی",    "txtfader",
                            "رضا",     "txtcod", "001",      "txtdate",      "1386/05/30", "txtvdate", "1399",
                            "txtbase", "1",      "txtadres", longText(u'ش')}
            << "Command5"
            << "SELECT lname || '|' || adres FROM Tbl_student WHERE Sid = 12" << QStringList {"txtlnam", "txtadres"}
            << "Frm_Archiv";
    }

    void longTextsStoredWhole()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, fields);
        QFETCH(QString, save);
        QFETCH(QString, query);
        QFETCH(QStringList, longBoxes);
        QFETCH(QString, readBackWindow);
        m_ui->boxes.answer(forms::vbYes);
        forms::Form* form = forms::show(window);
        QVERIFY(form);
        QHash<QString, QString> typed;
        for (int i = 0; i + 1 < fields.size(); i += 2) {
            fill(form, fields[i], fields[i + 1]);
            typed.insert(fields[i], fields[i + 1]);
        }
        for (const QString& box : longBoxes) QCOMPARE(boxText(form, box).size(), 100'000);
        form->findChild<QPushButton*>(save)->click();

        QStringList expected;
        for (const QString& box : longBoxes) expected << typed.value(box);
        const QString stored = m_db->scalar(query).toString();
        QCOMPARE(stored.size(), expected.join('|').size());
        QVERIFY(stored == expected.join('|'));

        // Read back: a row pick in the window's list fills the boxes with the stored text.
        forms::Form* reader = forms::show(readBackWindow);
        auto* grid = reader->findChild<forms::DataGrid*>(QStringLiteral("DataGrid1"));
        QVERIFY(grid);
        QVERIFY(grid->rowCount() > 0);
        grid->pickRow(grid->rowCount() - 1);
        for (const QString& box : longBoxes) {
            const QString back = boxText(reader, box);
            QCOMPARE(back.size(), 100'000);
            QVERIFY2(back == typed.value(box), qPrintable(box));
        }
    }
};

QTEST_MAIN(TestAllWindows)
#include "tst_all_windows.moc"
