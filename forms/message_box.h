#pragma once
// The message-box service. Every message of the program goes through MsgBox with its text,
// buttons and icon, and title; a box given no title shows the application title "Vorlan1".
// Tests install ScriptedMessageBoxes (tests/support/scripted_services.h) to record and answer
// boxes.
#include <QString>

namespace forms {

// Buttons and icon, combined with '|' as the window layouts write them (vbYesNo | vbQuestion).
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
};
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7 };

inline constexpr const char* kAppTitle = "Vorlan1";

struct MessageBoxRequest {
    QString text;
    int buttons = vbOKOnly;  // the button part of the style (0, 1, 3, 4)
    int icon = 0;  // the icon part (0, 16, 32, 48, 64)
    QString title;  // already resolved: "Vorlan1" when none was given
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int show(const MessageBoxRequest& request) = 0;
};

// Shows a modal message box and returns the button pressed (vbOK, vbYes, vbNo, ...).
int MsgBox(const QString& text, int style = vbOKOnly, const QString& title = QString());

// Replaces the service (nullptr: the real message boxes). The caller keeps ownership.
void setMessageBoxService(MessageBoxService* service);

}  // namespace forms
