// Our window layer: the message-box service, the single-instance registry and the window
// convention, twips, and the DataGrid.
#include "data_access/grid_source.h"
#include "forms/app_setup.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/file_dialog.h"
#include "forms/form.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QComboBox>
#include <QCalendar>
#include <QLocale>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace forms;
using testing_support::ScriptedUi;
using testing_support::TestDatabase;

namespace {

// A child window that can refuse to unload and re-enables the main window when it does.
class Child : public Form {
public:
    explicit Child(const QString& name) : Form(name) { new QLineEdit(this); }
    bool refuse = false;
    int activations = 0;
    int unloads = 0;

protected:
    void activated() override { ++activations; }
    bool queryUnload() override { return !refuse; }
    void unloaded() override
    {
        ++unloads;
        setMainEnabled(true);
    }
};

// Runs step on the next modal window of type W once it shows, from inside its own event
// loop, as the clerk would act on it. The returned timer stops when it has run.
template <class W> QTimer* whenShown(std::function<void(W*)> step)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w) return;
        poll->stop();
        step(w);
    });
    poll->start();
    return poll;
}

// The ink of a button's caption, left and right, inside its bevel.
QPair<int, int> inkSpan(QPushButton* button)
{
    const QImage image = button->grab().toImage();
    const QColor face = image.pixelColor(image.width() / 2, 5);
    int left = image.width(), right = -1;
    for (int y = 5; y < image.height() - 5; ++y)
        for (int x = 5; x < image.width() - 5; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.lightness() - face.lightness()) > 60) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    return {left, right};
}

}  // namespace

class TestForms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setupApplication(*qApp); }
    void messageBoxesRecordTextButtonsIconAndTitle();
    void fileDialogFilterAndCancel();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void messageTextIsNotMarkup();
    void saveDialogReplacesWithoutAsking();
    void fileDialogReadsRightToLeftInPersian();
    void registryBuildsOneInstanceAndUnloads();
    void unloadCanBeCancelled();
    void menuWindowDisablesMainUntilItUnloads();
    void activationOnlyWhenComingFromAnotherWindow();
    void twipsAreFifteenPerPixel();
    void captionShowsAsGiven();
    void layoutSizesAreOuterSizes();
    void storeErrorAtAHandlersEdge();
    void gridShowsItsColumnsAndRaisesOnePick();
    void labelsNameTheirBoxes();
    void facesByLetter_data();
    void facesByLetter();
    void digitsDrawnInTheirPersianShape_data();
    void digitsDrawnInTheirPersianShape();
    void theProgramSpeaksPersianWhateverTheMachine();
    void labelsEndACutTextWithAnEllipsis();
    void persianCaptionsWithoutMnemonics_data();
    void persianCaptionsWithoutMnemonics();
    void gridMarksTheCurrentRowWithoutNumbers();
    void gridColumnsShareTheWidthByContent();
    void gridWidthsSeeTheLongestTextOfEveryRow();
    void tabLeavesTheGrid();
};

void TestForms::messageBoxesRecordTextButtonsIconAndTitle()
{
    ScriptedUi ui;
    ui.boxes.answer(vbYes);
    QCOMPARE(MsgBox(QStringLiteral("حذف شود؟"), vbYesNo | vbQuestion), int(vbYes));
    QCOMPARE(MsgBox(QStringLiteral("ثبت شد"), vbOKOnly, QStringLiteral("save")), int(vbOK));
    QCOMPARE(MsgBox(QStringLiteral("بدون پاسخ"), vbYesNo), int(vbNo));
    QCOMPARE(ui.boxes.shown.size(), 3);
    QCOMPARE(ui.boxes.shown[0].buttons, int(vbYesNo));
    QCOMPARE(ui.boxes.shown[0].icon, int(vbQuestion));
    QCOMPARE(ui.boxes.shown[0].title, QStringLiteral("Vorlan1"));
    QCOMPARE(ui.boxes.shown[1].title, QStringLiteral("save"));
    QCOMPARE(ui.boxes.shown[1].icon, 0);
    QCOMPARE(ui.boxes.unanswered, 1);
}

void TestForms::fileDialogFilterAndCancel()
{
    QCOMPARE(toQtFilter("bmp|*.bmp|jpg|*.jpg"), QStringLiteral("bmp (*.bmp);;jpg (*.jpg)"));
    ScriptedUi ui;
    ui.files.answer("/tmp/a.bmp");
    QCOMPARE(ShowOpen(nullptr, "bmp|*.bmp|jpg|*.jpg"), QStringLiteral("/tmp/a.bmp"));
    QCOMPARE(ShowSave(nullptr, {}, "DataBase.mdb"), QString());  // cancelled
    QCOMPARE(ui.files.requests.size(), 2);
    QCOMPARE(ui.files.requests[0].kind, FileDialogRequest::Open);
    QCOMPARE(ui.files.requests[1].kind, FileDialogRequest::Save);
    QCOMPARE(ui.files.requests[1].fileName, QStringLiteral("DataBase.mdb"));
}

void TestForms::realMessageBoxes_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("onEscape");  // 0: Esc and closing leave the box open
    QTest::addColumn<int>("onEnter");
    QTest::newRow("yes-no question") << int(vbYesNo | vbQuestion) << QStringList {"بله", "خیر"} << 0 << int(vbYes);
    QTest::newRow("ok") << int(vbOKOnly) << QStringList {"تأیید"} << int(vbOK) << int(vbOK);
    QTest::newRow("ok-cancel") << int(vbOKCancel | vbCritical) << QStringList {"تأیید", "لغو"} << int(vbCancel)
                               << int(vbOK);
    QTest::newRow("yes-no-cancel") << int(vbYesNoCancel) << QStringList {"بله", "خیر", "لغو"} << int(vbCancel)
                                   << int(vbYes);
}

void TestForms::realMessageBoxes()
{
    QFETCH(int, style);
    QFETCH(QStringList, words);
    QFETCH(int, onEscape);
    QFETCH(int, onEnter);
    for (const bool escape : {true, false}) {
        QStringList shownWords;
        QStringList unfit;
        bool openAfterEscape = false;
        int width = 0;
        QScopedPointer<QTimer> poll(whenShown<QMessageBox>([&](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons()) {
                shownWords << b->text();
                auto* button = static_cast<QPushButton*>(b);
                // Whole and centred: no icon beside the word, the ink in the middle.
                const auto [left, right] = inkSpan(button);
                const int room = button->width() - 12;
                if (!b->icon().isNull() || right < left || right - left > room
                    || qAbs((left + right) / 2 - button->width() / 2) > 3)
                    unfit << QStringLiteral("%1: ink %2..%3 in %4 px")
                                 .arg(b->text())
                                 .arg(left)
                                 .arg(right)
                                 .arg(button->width());
            }
            width = box->width();
            if (escape) {
                QTest::keyClick(box, Qt::Key_Escape);
                if (box->isVisible()) box->close();
                openAfterEscape = box->isVisible();
            }
            if (box->isVisible()) QTest::keyClick(box, Qt::Key_Return);
        }));
        const int answer = MsgBox(QStringLiteral("ثبت شد"), style);
        // The buttons read right to left in the order a Persian desktop gives them.
        QCOMPARE(shownWords.size(), words.size());
        for (const QString& w : words) QVERIFY2(shownWords.contains(w), qPrintable(shownWords.join(',')));
        QVERIFY2(unfit.isEmpty(), qPrintable(unfit.join(" | ")));
        // Wide enough for the title in a bold face beside the title bar's icon and buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(kAppTitle) + 4 * 24, qPrintable(QString::number(width)));
        if (escape && onEscape == 0) {
            QVERIFY(openAfterEscape);
            QCOMPARE(answer, onEnter);
        } else {
            QCOMPARE(answer, escape ? onEscape : onEnter);
        }
    }
}

void TestForms::messageTextIsNotMarkup()
{
    const QString text = QStringLiteral("<b>درس</b> با مشخصه <12> ثبت شد.");
    QString shown;
    QScopedPointer<QTimer> poll(whenShown<QMessageBox>([&](QMessageBox* box) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label && label->textFormat() == Qt::PlainText) shown = label->text();
        box->button(QMessageBox::Ok)->click();
    }));
    MsgBox(text);
    QCOMPARE(shown, text);
}

void TestForms::saveDialogReplacesWithoutAsking()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("DataBase.mdb"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old backup");
    file.close();

    bool asked = false;
    bool nativeOff = false;
    QScopedPointer<QTimer> question;
    QScopedPointer<QTimer> poll(whenShown<QFileDialog>([&](QFileDialog* dialog) {
        nativeOff = dialog->testOption(QFileDialog::DontUseNativeDialog);
        question.reset(whenShown<QMessageBox>([&](QMessageBox* box) {
            asked = true;
            box->done(QMessageBox::No);
        }));
        dialog->selectFile(existing);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        if (dialog->isVisible()) dialog->reject();
    }));
    const QString chosen = ShowSave(nullptr, {}, QStringLiteral("DataBase.mdb"));
    QVERIFY(!asked);
    QCOMPARE(chosen, existing);
    QVERIFY(nativeOff);
}

void TestForms::fileDialogReadsRightToLeftInPersian()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("پشتیبان"));
    QFile file(dir.filePath(QStringLiteral("DataBase.mdb")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3'670'016, 'x'));  // 3.5 MiB
    file.flush();
    QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 21), QTime(12, 2)), QFileDevice::FileModificationTime));
    file.close();

    // The detail list: Persian words; numbers and dates kept left to right.
    const QFileInfo info(file.fileName());
    const QFileInfo folder(dir.filePath(QStringLiteral("پشتیبان")));
    const QChar lre(0x202A), pdf(0x202C);
    QCOMPARE(fileListText(info, 1), lre + QStringLiteral("3.5") + pdf + QStringLiteral(" مگابایت"));
    QCOMPARE(fileListText(folder, 2), QStringLiteral("پوشه"));
    QCOMPARE(fileListText(info, 2), QStringLiteral("پرونده ") + lre + QStringLiteral("MDB") + pdf);
    QCOMPARE(fileListText(info, 3), lre + QStringLiteral("1405/09/30 12:02") + pdf);

    QFileDialog dialog;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.fileName = QStringLiteral("DataBase.mdb");
    prepareFileDialog(dialog, request);
    dialog.setDirectory(dir.path());
    dialog.show();
    testing_support::processEvents();
    QCOMPARE(dialog.layoutDirection(), Qt::RightToLeft);
    // Paths read left to right: the folder box and the file name.
    for (const char* name : {"lookInCombo", "fileNameEdit"}) {
        auto* w = dialog.findChild<QWidget*>(name);
        QVERIFY2(w, name);
        QCOMPARE(w->layoutDirection(), Qt::LeftToRight);
    }
    // Given no filter, the file-type box names every file rather than nothing.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QCOMPARE(types->currentText(), QStringLiteral("همه فايل‌ها (*)"));
    // Buttons: Persian captions without mnemonic marks (they break the letters' joining),
    // and no icons pushing the caption to the edge.
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    QVERIFY(!buttons.isEmpty());
    for (QPushButton* button : buttons) {
        if (!button->isVisible()) continue;
        QVERIFY2(!button->text().contains(QLatin1Char('&')), qPrintable(button->text()));
        QVERIFY2(button->icon().isNull() || button->text().isEmpty(), qPrintable(button->text()));
    }
    dialog.reject();
}

void TestForms::persianCaptionsWithoutMnemonics_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("marked letter") << QStringLiteral("&باز کردن") << QStringLiteral("باز کردن");
    QTest::newRow("inside a word") << QStringLiteral("ویژ&گی‌ها") << QStringLiteral("ویژگی‌ها");
    QTest::newRow("a real ampersand") << QStringLiteral("چاپ && ذخیره") << QStringLiteral("چاپ & ذخیره");
    QTest::newRow("Latin keeps its mark") << QStringLiteral("&Open") << QStringLiteral("&Open");
}

void TestForms::persianCaptionsWithoutMnemonics()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(withoutMnemonics(text), shown);
    // The standard dialogs' own captions, as the toolkit's Persian translation gives them.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("بازکردن"));
    const QString properties = QCoreApplication::translate("QPrintWidget", "P&roperties");
    QCOMPARE(properties, QStringLiteral("ویژگی‌ها"));
}

void TestForms::registryBuildsOneInstanceAndUnloads()
{
    int built = 0;
    registerForm("Child", [&] {
        ++built;
        return new Child("Child");
    });
    QVERIFY(isRegistered("Child"));
    QVERIFY(!isRegistered("Nothing"));
    QCOMPARE(form("Nothing"), nullptr);
    QCOMPARE(findForm("Child"), nullptr);

    Form* first = form("Child");
    QVERIFY(first);
    QCOMPARE(form("Child"), first);
    QCOMPARE(built, 1);
    QCOMPARE(first->layoutDirection(), Qt::RightToLeft);

    // A hidden window stays loaded; its controls are reachable by name.
    first->hide();
    QCOMPARE(findForm("Child"), first);
    first->findChild<QLineEdit*>()->setObjectName("txtid");
    control<QLineEdit>("Child", "txtid")->setText("typed");

    // Unloading discards it: nothing typed survives.
    QVERIFY(unload("Child"));
    QCOMPARE(findForm("Child"), nullptr);
    QCOMPARE(control<QLineEdit>("Child", "txtid"), nullptr);
    testing_support::processEvents();
    Form* second = show("Child");
    QCOMPARE(built, 2);
    QCOMPARE(second->findChild<QLineEdit*>()->text(), QString());
    QVERIFY(second->isVisible());
    unloadAll();
    QCOMPARE(findForm("Child"), nullptr);
}

void TestForms::unloadCanBeCancelled()
{
    auto* child = new Child("Stubborn");
    child->show();
    child->refuse = true;
    QVERIFY(!child->unloadForm());
    QCOMPARE(findForm("Stubborn"), child);
    QCOMPARE(child->unloads, 0);
    child->refuse = false;
    QVERIFY(child->unloadForm());
    QCOMPARE(child->unloads, 1);
    QCOMPARE(findForm("Stubborn"), nullptr);
    testing_support::processEvents();
}

void TestForms::menuWindowDisablesMainUntilItUnloads()
{
    Form main("main");
    setMainWindow(&main);
    main.show();
    registerForm("Menu", [] { return new Child("Menu"); });
    Form* child = openFromMenu("Menu");
    QVERIFY(child);
    QVERIFY(!main.isEnabled());
    // The child is a window of its own, not disabled with the main window.
    QVERIFY(child->isEnabled());
    QVERIFY(child->isWindow());
    child->activate();
    QCOMPARE(static_cast<Child*>(child)->activations >= 1, true);
    QVERIFY(child->unloadForm());
    QVERIFY(main.isEnabled());
    setMainWindow(nullptr);
    testing_support::processEvents();
}

void TestForms::activationOnlyWhenComingFromAnotherWindow()
{
    Child a("A");
    Child b("B");
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&a, &activate);
    QCOMPARE(a.activations, 1);
    // Back from a message box or another program: the same window again, no activation.
    QCoreApplication::sendEvent(&a, &activate);
    QCOMPARE(a.activations, 1);
    // Back from another window of the program: its activation steps run again.
    QCoreApplication::sendEvent(&b, &activate);
    QCoreApplication::sendEvent(&a, &activate);
    QCOMPARE(a.activations, 2);
    QCOMPARE(b.activations, 1);
}

void TestForms::twipsAreFifteenPerPixel()
{
    QCOMPARE(twips(15), 1);
    QCOMPARE(twips(8850), 590);
    QCOMPARE(twips(7095), 473);
    QCOMPARE(twipsRect(240, 120, 8415, 2295), QRect(16, 8, 561, 153));
    Form f("Sized");
    f.setTwipsSize(9750, 5865);
    QCOMPARE(f.size(), QSize(650, 391));
    QCOMPARE(f.twipsWidth(), 9750);
}

void TestForms::captionShowsAsGiven()
{
    // A name typed with "[*]" stays in the caption: the toolkit would take it for its
    // unsaved-changes mark and drop it.
    Form f("Captioned");
    const QString caption = QString(40, ' ') + QStringLiteral("ثبت نمره دانش آموز علی[*] رضايي");
    f.setCaption(caption);
    f.show();
    QCOMPARE(f.caption(), caption);
    QVERIFY(f.windowHandle());
    QCOMPARE(f.windowHandle()->title(), caption);
}

void TestForms::layoutSizesAreOuterSizes()
{
    // A window manager's frame of 1 px at the sides, a 22 px title bar and a 5 px bottom
    // border: the layout's 8850 by 7095 twips (590 by 473 px) hold all of it.
    setWindowFrame(QMargins(1, 22, 1, 5));
    Form f("Framed");
    f.setTwipsSize(8850, 7095);
    QCOMPARE(f.size(), QSize(588, 446));
    QCOMPARE(f.twipsWidth(), 8850);
    QCOMPARE(f.twipsHeight(), 7095);
    // A window without a frame has the whole size for itself.
    Form bare("Bare");
    bare.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    bare.setTwipsSize(8850, 7095);
    QCOMPARE(bare.size(), QSize(590, 473));
    setWindowFrame(std::nullopt);
    Form unframed("Unframed");
    unframed.setTwipsSize(8850, 7095);
    QCOMPARE(unframed.size(), QSize(590, 473));  // the offscreen platform draws no frame
}

void TestForms::storeErrorAtAHandlersEdge()
{
    ScriptedUi ui;
    bool after = false;
    QVERIFY(!guarded([&] {
        data::GridSource s;
        s.setRecordSource("SELECT * FROM Tbl_student WHERE Sid = ?", {"12abc"});
        after = true;
    }));
    QVERIFY(!after);
    QCOMPARE(ui.boxes.shown.size(), 1);
    QCOMPARE(ui.boxes.shown[0].icon, int(vbCritical));
    QVERIFY(ui.boxes.shown[0].text.contains(QStringLiteral("عدد")));
    QVERIFY(silently([] { throw data::StoreError(data::StoreError::Kind::Refused, "x"); }) == false);
    QCOMPARE(ui.boxes.shown.size(), 1);
}

void TestForms::gridShowsItsColumnsAndRaisesOnePick()
{
    TestDatabase db;
    db.exec("INSERT INTO Tbl_lessen VALUES (10, 'ریاضی', 1, 3), (11, 'علوم', 2, 2.5)");
    Form window("GridWindow");
    data::GridSource source;
    source.setRecordSource("select *from Tbl_lessen");
    DataGrid grid(&window, "DataGrid1", {{QStringLiteral("کد درس "), "Cid"}, {QStringLiteral("تعداد واحد"), "vahed"}});
    grid.setDataSource(&source);
    source.refresh();

    QCOMPARE(grid.model()->columnCount(), 2);
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("کد درس "));
    QCOMPARE(source.columns(), QStringList({"Cid", "vahed"}));  // only its own columns were fetched
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.cellText(1, 1), QStringLiteral("2.5"));
    QCOMPARE(grid.cellText(0, 1), QStringLiteral("3"));
    QCOMPARE(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    QSignalSpy picks(&grid, &DataGrid::rowPicked);
    grid.setGeometry(0, 0, 400, 200);
    window.resize(420, 220);
    window.show();
    testing_support::processEvents();
    const QRect cell = grid.visualRect(grid.model()->index(1, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(picks.count(), 0);  // a single click only selects
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(picks.count(), 1);
    QCOMPARE(grid.columnText(0), QStringLiteral("11"));
    QCOMPARE(source.fieldText("Cid"), QStringLiteral("11"));

    grid.setCurrentRowIndex(0);
    QTest::keyClick(&grid, Qt::Key_Return);
    QCOMPARE(picks.count(), 2);
    QCOMPARE(grid.columnText(0), QStringLiteral("10"));

    // A refresh shows new rows.
    db.exec("INSERT INTO Tbl_lessen VALUES (12, 'ادبیات', 1, 1)");
    source.refresh();
    QCOMPARE(grid.rowCount(), 3);
}

void TestForms::labelsNameTheirBoxes()
{
    Form window("Labelled");
    QLineEdit* box = addTextBox(&window, "txtid", 4920, 360, 2295, 375);
    QLabel* label = addLabel(&window, "Label1", QStringLiteral("کد درس"), 7680, 360);
    labelFor(label, box);
    QCOMPARE(label->buddy(), box);
    QCOMPARE(box->accessibleName(), QStringLiteral("کد درس"));
    QCOMPARE(box->geometry(), QRect(328, 24, 153, 25));
    QVERIFY(box->alignment() & Qt::AlignRight);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(label->x(), 512);
}

void TestForms::facesByLetter_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("persianFace");
    QTest::newRow("Tahoma") << "Tahoma" << false << "Nazli";
    QTest::newRow("Tahoma bold") << "Tahoma" << true << "Nazli";
    QTest::newRow("B Titr") << "B Titr" << true << "Titr";
    QTest::newRow("MS Sans Serif") << "MS Sans Serif" << false << "Nazli";
}

namespace {

// The faces that draw a text, as the text engine picks them letter by letter.
QStringList facesOf(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName().toLower();
    faces.removeDuplicates();
    return faces;
}

// What a widget draws, as pixels.
QImage drawn(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

void TestForms::facesByLetter()
{
    QFETCH(QString, face);
    QFETCH(bool, bold);
    QFETCH(QString, persianFace);
    const QFont font = vbFont(face, 8.25, bold);
    // Names in Latin letters: a sans face, not the Persian face's serif Latin.
    QCOMPARE(facesOf(QStringLiteral("Darvik"), font), QStringList {"liberation sans"});
    // Every digit, typed on either keyboard, in the one digit face.
    const QString digits = digitFamily().toLower();
    QCOMPARE(facesOf(QStringLiteral("0123456789"), font), QStringList {digits});
    QCOMPARE(facesOf(QStringLiteral("۰۱۲۳۴۵۶۷۸۹"), font), QStringList {digits});
    QCOMPARE(facesOf(QStringLiteral("پروژه‌اطلاعاتي"), font), QStringList {persianFace.toLower()});
}

void TestForms::digitsDrawnInTheirPersianShape_data()
{
    QTest::addColumn<QString>("latin");
    QTest::addColumn<QString>("persian");
    QTest::addColumn<bool>("bold");
    QTest::newRow("code") << "1003"
                          << "۱۰۰۳" << false;
    QTest::newRow("date") << "1391/05/02"
                          << "۱۳۹۱/۰۵/۰۲" << false;
    QTest::newRow("grade") << "18.5"
                           << "۱۸.۵" << false;
    QTest::newRow("bold label") << "صفحه 1 از 3"
                                << "صفحه ۱ از ۳" << true;
}

void TestForms::digitsDrawnInTheirPersianShape()
{
    QFETCH(QString, latin);
    QFETCH(QString, persian);
    QFETCH(bool, bold);
    Form window("Digits");
    window.resize(400, 200);
    QLabel* a = addLabel(&window, "A", latin, 120, 120, 3000, 300, kRed, vbFont("Tahoma", 8.25, bold));
    QLabel* b = addLabel(&window, "B", persian, 120, 600, 3000, 300, kRed, vbFont("Tahoma", 8.25, bold));
    QLineEdit* boxA = addTextBox(&window, "BoxA", 120, 1200, 3000, 315);
    QLineEdit* boxB = addTextBox(&window, "BoxB", 120, 1600, 3000, 315);
    boxA->setText(latin);
    boxB->setText(persian);
    // The focus (and its blinking cursor) in neither box.
    QLineEdit* other = addTextBox(&window, "Other", 120, 2000, 3000, 315);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    other->setFocus();
    // The same pixels, in a label and in a box...
    QCOMPARE(drawn(a), drawn(b));
    QCOMPARE(drawn(boxA), drawn(boxB));
    // ... while the text keeps the digits it holds.
    QCOMPARE(boxA->text(), latin);
    QCOMPARE(a->text(), latin);
}

void TestForms::labelsEndACutTextWithAnEllipsis()
{
    Form window("Cut");
    window.resize(400, 200);
    const QString name = QStringLiteral("مطالعات اجتماعی و تاریخ معاصر ایران");
    QLabel* cut = addLabel(&window, "Cut", name, 120, 120, 1575, 255);
    QLabel* whole = addLabel(&window, "Whole", QStringLiteral("ریاضی"), 120, 600, 1575, 255);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The long name ends in «…» within the label's width; its text stays whole.
    const QString shown = shownText(cut);
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    // Cut between words.
    QVERIFY(name.startsWith(shown.chopped(1) + QLatin1Char(' ')));
    QVERIFY(cut->fontMetrics().horizontalAdvance(shown) <= cut->width());
    QCOMPARE(cut->text(), name);
    QCOMPARE(cut->toolTip().isEmpty(), false);
    // What is drawn is the cut text: the same pixels as a label that holds it.
    QLabel* holding = addLabel(&window, "Holding", shown, 120, 1200, 1575, 255);
    holding->show();
    QCOMPARE(drawn(cut), drawn(holding));
    // A text that fits is drawn as it is.
    QCOMPARE(shownText(whole), whole->text());
}

void TestForms::theProgramSpeaksPersianWhateverTheMachine()
{
    // The tests run under LANG=C.UTF-8: the program's locale is Persian (Iran) all the same.
    const QLocale locale;
    QCOMPARE(locale.language(), QLocale::Persian);
    QCOMPARE(locale.territory(), QLocale::Iran);
    QCOMPARE(locale.toString(1391), QStringLiteral("۱٬۳۹۱"));
    QCOMPARE(locale.toString(QDate(2027, 1, 1), QStringLiteral("yyyy/MM/dd"), QCalendar(QCalendar::System::Jalali)),
             QStringLiteral("۱۴۰۵/۱۰/۱۱"));
}

namespace {

// A window with a grid over three courses, one of them with a long name, and a box after it.
struct CourseGrid {
    TestDatabase db;
    Form window {"GridLook"};
    data::GridSource source;
    DataGrid* grid = nullptr;
    QLineEdit* after = nullptr;
    static inline const QString kLongName = QStringLiteral("مطالعات اجتماعی و تاریخ معاصر ایران");

    explicit CourseGrid(int width)
    {
        db.exec("INSERT INTO Tbl_lessen VALUES (1, ?, 1, 2), (2, 'ریاضی', 1, 4), (13, 'علوم', 1, 3)", {kLongName});
        window.resize(width + 40, 300);
        grid = new DataGrid(&window, "DataGrid1",
                            {{QStringLiteral("کد درس "), "Cid"},
                             {QStringLiteral("نام درس"), "booknam"},
                             {QStringLiteral("تعداد واحد"), "vahed"}});
        grid->setGeometry(20, 20, width, 200);
        after = new QLineEdit(&window);
        after->setGeometry(20, 240, 100, 24);
        source.setRecordSource("select *from Tbl_lessen");
        grid->setDataSource(&source);
        source.refresh();
        window.show();
        testing_support::processEvents();
    }
    int width(int column) const { return grid->horizontalHeader()->sectionSize(column); }
};

// Dark pixels in the record selector's section of a row.
int selectorInk(DataGrid* grid, int row)
{
    QHeaderView* selector = grid->verticalHeader();
    const QImage image = selector->viewport()->grab().toImage();
    const int top = selector->sectionViewportPosition(row);
    int ink = 0;
    for (int y = top + 2; y < top + selector->sectionSize(row) - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (image.pixelColor(x, y).lightness() < 80) ++ink;
    return ink;
}

}  // namespace

void TestForms::gridMarksTheCurrentRowWithoutNumbers()
{
    CourseGrid f(400);
    // No numbers beside the rows, where they would read as part of the first column.
    for (int row = 0; row < 3; ++row) QCOMPARE(f.grid->model()->headerData(row, Qt::Vertical).toString(), QString());
    QVERIFY(!f.grid->verticalHeader()->isHidden());
    QVERIFY(f.grid->verticalHeader()->width() <= 16);
    // The selector is at the right, beside the first column, in a right-to-left window.
    QVERIFY(f.grid->verticalHeader()->x() > f.grid->viewport()->x());
    f.grid->setCurrentRowIndex(1);
    testing_support::processEvents();
    QCOMPARE(selectorInk(f.grid, 0), 0);
    QVERIFY(selectorInk(f.grid, 1) > 4);
    QCOMPARE(selectorInk(f.grid, 2), 0);
}

void TestForms::gridColumnsShareTheWidthByContent()
{
    {
        // Room enough: every text whole, the long name the widest column, and the columns
        // together exactly as wide as the rows' area.
        CourseGrid f(500);
        const int nameWidth = f.grid->fontMetrics().horizontalAdvance(CourseGrid::kLongName);
        QVERIFY2(f.width(1) > nameWidth, qPrintable(QString::number(f.width(1))));
        QVERIFY(f.width(1) > f.width(0) && f.width(1) > f.width(2));
        for (int c = 0; c < 3; ++c) QVERIFY(f.width(c) >= f.grid->horizontalHeader()->sectionSizeHint(c));
        QCOMPARE(f.width(0) + f.width(1) + f.width(2), f.grid->viewport()->width());
    }
    {
        // Too narrow for all: the code and units keep their headings' width, the name gives way.
        CourseGrid f(200);
        QHeaderView* header = f.grid->horizontalHeader();
        QCOMPARE(f.width(0), header->sectionSizeHint(0));
        QCOMPARE(f.width(2), header->sectionSizeHint(2));
        QCOMPARE(f.width(0) + f.width(1) + f.width(2), f.grid->viewport()->width());
        // Wider again: the name gets its room back.
        f.grid->resize(500, 200);
        testing_support::processEvents();
        QVERIFY(f.width(1) > f.grid->fontMetrics().horizontalAdvance(CourseGrid::kLongName));
    }
    {
        // A search that finds only short names, then none, then a longer one: the columns keep
        // their widths until a text no longer fits.
        CourseGrid f(700);
        const QList<int> widths = {f.width(0), f.width(1), f.width(2)};
        for (const char* query : {"select * from Tbl_lessen where Cid = 2", "select * from Tbl_lessen where Cid = 99",
                                  "select * from Tbl_lessen"}) {
            f.source.setRecordSource(QString::fromLatin1(query));
            f.source.refresh();
            testing_support::processEvents();
            QCOMPARE(QList<int>({f.width(0), f.width(1), f.width(2)}), widths);
        }
        f.db.exec("UPDATE Tbl_lessen SET booknam = ? WHERE Cid = 2", {CourseGrid::kLongName + CourseGrid::kLongName});
        f.source.refresh();
        testing_support::processEvents();
        QVERIFY(f.width(1) > widths[1]);
    }
}

void TestForms::gridWidthsSeeTheLongestTextOfEveryRow()
{
    // One long name among 5,000 short ones, far from the first rows and between evenly
    // spread ones: it still gets its room, and a larger font widens the column again.
    TestDatabase db;
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
            "INSERT INTO Tbl_lessen SELECT i, 'ریاضی ' || i, 1, i % 4 + 1 FROM n");
    db.exec("UPDATE Tbl_lessen SET booknam = ? WHERE Cid = 3537", {CourseGrid::kLongName});
    Form window {"GridLook"};
    window.resize(900, 300);
    auto* grid = new DataGrid(&window, "DataGrid1",
                              {{QStringLiteral("کد درس "), "Cid"}, {QStringLiteral("نام درس"), "booknam"}});
    grid->setGeometry(20, 20, 200, 200);
    data::GridSource source;
    source.setRecordSource("Tbl_lessen");
    grid->setDataSource(&source);
    source.refresh();
    window.show();
    testing_support::processEvents();
    grid->resize(800, 200);  // ample room: the name column's share follows its natural width
    testing_support::processEvents();
    QHeaderView* header = grid->horizontalHeader();
    const int before = header->sectionSize(1);
    QVERIFY2(before > grid->fontMetrics().horizontalAdvance(CourseGrid::kLongName),
             qPrintable(QStringLiteral("name column %1 px").arg(before)));
    // Too narrow: the code keeps its heading's width only if the name is measured whole.
    grid->resize(grid->fontMetrics().horizontalAdvance(CourseGrid::kLongName) / 2 + 60, 200);
    testing_support::processEvents();
    QCOMPARE(header->sectionSize(0), header->sectionSizeHint(0));
    QFont big = grid->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    grid->setFont(big);
    grid->resize(1600, 200);
    testing_support::processEvents();
    QVERIFY2(header->sectionSize(1) > grid->fontMetrics().horizontalAdvance(CourseGrid::kLongName),
             qPrintable(QStringLiteral("name column %1 px at the larger font").arg(header->sectionSize(1))));
}

void TestForms::tabLeavesTheGrid()
{
    CourseGrid f(400);
    f.window.activateWindow();
    f.grid->setFocus();
    f.grid->setCurrentRowIndex(0);
    QTest::keyClick(f.grid, Qt::Key_Down);
    QCOMPARE(f.grid->currentRowIndex(), 1);
    QCOMPARE(f.source.currentRow(), 1);
    QTest::keyClick(f.grid, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.after);
}

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
