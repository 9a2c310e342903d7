#include "forms/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPushButton>

namespace forms {

namespace {

class RealMessageBoxes : public MessageBoxService {
public:
    int show(const MessageBoxRequest& r) override
    {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(r.title);
        box.setText(r.text);
        box.setLayoutDirection(Qt::RightToLeft);
        switch (r.icon) {
        case vbCritical: box.setIcon(QMessageBox::Critical); break;
        case vbQuestion: box.setIcon(QMessageBox::Question); break;
        case vbExclamation: box.setIcon(QMessageBox::Warning); break;
        case vbInformation: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        switch (r.buttons) {
        case vbOKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case vbYesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
        case vbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        default: box.setStandardButtons(QMessageBox::Ok); break;
        }
        // The Persian captions carry a mnemonic; its underline would break the letters'
        // joining ("بله" drawn as "ب" + "له"), so the buttons show plain words.
        for (QAbstractButton* b : box.buttons()) b->setText(b->text().remove(QLatin1Char('&')));
        switch (box.exec()) {
        case QMessageBox::Yes: return vbYes;
        case QMessageBox::No: return vbNo;
        case QMessageBox::Cancel: return vbCancel;
        default: return r.buttons == vbYesNo ? vbNo : vbOK;
        }
    }
};

MessageBoxService* g_service = nullptr;

} // namespace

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

void setMessageBoxService(MessageBoxService* service)
{
    g_service = service;
}

} // namespace forms
