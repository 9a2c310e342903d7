/*
 * Installs itself as the forms' message-box or file-dialog service, records each request and
 * replies from a queue the test fills beforehand.
 */
#include "tests/support/scripted_services.h"

namespace forms {

ScriptedMessageBoxes::ScriptedMessageBoxes() { setMessageBoxService(this); }
ScriptedMessageBoxes::~ScriptedMessageBoxes() { setMessageBoxService(nullptr); }

void ScriptedMessageBoxes::answer(std::initializer_list<int> results)
{
    for (int r : results) m_answers.append(r);
}

QStringList ScriptedMessageBoxes::texts() const
{
    QStringList out;
    for (const MessageBoxRequest& r : shown) out << r.text;
    return out;
}

int ScriptedMessageBoxes::show(const MessageBoxRequest& request)
{
    shown.append(request);
    // Scripted answers come first whatever the buttons are, so a plain OK box uses one up too.
    if (!m_answers.isEmpty()) return m_answers.takeFirst();
    if (request.buttons == vbOKOnly) return vbOK;
    ++unanswered;
    // An unscripted OK/Cancel box gets vbCancel; any other question gets vbNo.
    return request.buttons == vbOKCancel ? vbCancel : vbNo;
}

ScriptedFileDialogs::ScriptedFileDialogs() { setFileDialogService(this); }
ScriptedFileDialogs::~ScriptedFileDialogs() { setFileDialogService(nullptr); }

QString ScriptedFileDialogs::run(QWidget*, const FileDialogRequest& request)
{
    requests.append(request);
    return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
}

}  // namespace forms
