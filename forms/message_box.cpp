#include "forms/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

namespace forms {

namespace {

// The words a Persian desktop puts on the buttons of a message box.
QString buttonWord(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes: return QStringLiteral("بله");
    case QMessageBox::No: return QStringLiteral("خیر");
    case QMessageBox::Cancel: return QStringLiteral("لغو");
    default: return QStringLiteral("تأیید");
    }
}

// A box that may have no escape answer: a Yes/No question must be answered with Yes or No,
// so Esc and the window's close request do nothing there.
class Box : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool hasEscapeAnswer = true;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!hasEscapeAnswer && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (!hasEscapeAnswer) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

class RealMessageBoxes : public MessageBoxService {
public:
    int show(const MessageBoxRequest& r) override
    {
        Box box(QApplication::activeWindow());
        box.setWindowTitle(r.title);
        // Messages carry names and codes as the clerk typed them: never read them as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(r.text);
        box.setLayoutDirection(Qt::RightToLeft);
        switch (r.icon) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        QList<QMessageBox::StandardButton> buttons;
        switch (r.buttons) {
        case vbOKCancel: buttons = {QMessageBox::Ok, QMessageBox::Cancel}; break;
        case vbYesNoCancel: buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
        case vbYesNo: buttons = {QMessageBox::Yes, QMessageBox::No}; break;
        default: buttons = {QMessageBox::Ok}; break;
        }
        for (QMessageBox::StandardButton b : buttons) {
            QPushButton* button = box.addButton(b);
            // Plain words, centred: a style icon beside them pushes them against one edge,
            // and a mnemonic underline would break the letters' joining.
            button->setText(buttonWord(b));
            button->setIcon(QIcon());
        }
        // The first button answers Enter, as on every desktop.
        box.setDefaultButton(buttons.first());
        // The buttons stand in the middle, as on a Persian desktop's message boxes.
        if (auto* row = box.findChild<QDialogButtonBox*>()) row->setCenterButtons(true);
        // A title bar with the title and, where Esc has an answer, a close button; a box
        // cannot be minimized or maximized.
        box.hasEscapeAnswer = r.buttons != vbYesNo;
        box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | (box.hasEscapeAnswer ? Qt::WindowCloseButtonHint : Qt::WindowType(0)));
        keepTitleWhole(box, r.title);

        box.exec();
        switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes: return vbYes;
        case QMessageBox::No: return vbNo;
        case QMessageBox::Cancel: return vbCancel;
        default: return vbOK;
        }
    }

private:
    // The window manager draws the title in a bold face beside the window's icon and its
    // buttons; the box is made wide enough for all of them, so the title is never cut.
    static void keepTitleWhole(QMessageBox& box, const QString& title)
    {
        auto* grid = qobject_cast<QGridLayout*>(box.layout());
        if (!grid) return;
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        const int titleBar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
        // The icon and three buttons, each about as wide as the bar is high, and margins.
        const int width = QFontMetrics(font).horizontalAdvance(title) + 4 * qMax(titleBar, 24) + 32;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
};

MessageBoxService* g_service = nullptr;

}  // namespace

int MsgBox(const QString& text, int style, const QString& title)
{
    static RealMessageBoxes real;
    MessageBoxRequest r;
    r.text = text;
    r.buttons = style & 0x0F;
    r.icon = style & 0x70;
    r.title = title.isEmpty() ? QString::fromLatin1(kAppTitle) : title;
    return (g_service ? g_service : &real)->show(r);
}

void setMessageBoxService(MessageBoxService* service) { g_service = service; }

}  // namespace forms
