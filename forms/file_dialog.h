#pragma once
// The file-dialog service (the layouts' CommonDialog). An empty result means the clerk
// cancelled. Filters are written as the layouts write them: "bmp|*.bmp|jpg|*.jpg".
#include <QString>

class QFileDialog;
class QFileInfo;
class QWidget;

namespace forms {

struct FileDialogRequest {
    enum Kind { Open, Save };
    Kind kind = Open;
    QString title;
    QString filter;  // "description|pattern|description|pattern"
    QString fileName;  // proposed name
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    virtual QString run(QWidget* parent, const FileDialogRequest& request) = 0;
};

QString ShowOpen(QWidget* parent, const QString& filter = {}, const QString& fileName = {}, const QString& title = {});
QString ShowSave(QWidget* parent, const QString& filter = {}, const QString& fileName = {}, const QString& title = {});

// "bmp|*.bmp|jpg|*.jpg" -> "bmp (*.bmp);;jpg (*.jpg)"
QString toQtFilter(const QString& filter);

void setFileDialogService(FileDialogService* service);

// Sets a real dialog up as the program shows it: the request's kind, filter and proposed
// name; a save onto an existing file replaces it without a question.
void prepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// What the dialog's detail list shows for a file in a column (1 size, 2 kind, 3 date).
QString fileListText(const QFileInfo& info, int column);

}  // namespace forms
