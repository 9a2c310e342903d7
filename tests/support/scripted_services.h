#pragma once
// Test doubles for the message-box and file-dialog services: they record every request
// and answer from a script. Installed for their lifetime.
#include "forms/file_dialog.h"
#include "forms/message_box.h"

#include <QList>
#include <QStringList>

namespace forms {

class ScriptedMessageBoxes : public MessageBoxService {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes() override;

    // Answers for the coming boxes, in order. A box with no scripted answer gets vbOK for
    // an OK box and vbNo for a question, and is counted in unanswered.
    void answer(int result) { m_answers.append(result); }
    void answer(std::initializer_list<int> results);

    QList<MessageBoxRequest> shown;
    int unanswered = 0;
    QStringList texts() const;
    void clear()
    {
        shown.clear();
        m_answers.clear();
        unanswered = 0;
    }

    int show(const MessageBoxRequest& request) override;

private:
    QList<int> m_answers;
};

class ScriptedFileDialogs : public FileDialogService {
public:
    ScriptedFileDialogs();
    ~ScriptedFileDialogs() override;

    // The path the next dialog returns; an empty string cancels.
    void answer(const QString& path) { m_answers.append(path); }
    QList<FileDialogRequest> requests;

    QString run(QWidget* parent, const FileDialogRequest& request) override;

private:
    QStringList m_answers;
};

}  // namespace forms
