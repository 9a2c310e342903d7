#include "forms/file_dialog.h"

#include <QFileDialog>
#include <QStringList>

namespace forms {

namespace {

class RealFileDialogs : public FileDialogService {
public:
    QString run(QWidget* parent, const FileDialogRequest& r) override
    {
        QFileDialog dialog(parent, r.title);
        prepareFileDialog(dialog, r);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().first();
    }
};

FileDialogService* g_service = nullptr;

QString runDialog(QWidget* parent, FileDialogRequest::Kind kind, const QString& filter, const QString& fileName,
                  const QString& title)
{
    static RealFileDialogs real;
    FileDialogRequest r;
    r.kind = kind;
    r.filter = filter;
    r.fileName = fileName;
    r.title = title;
    return (g_service ? g_service : &real)->run(parent, r);
}

} // namespace

void prepareFileDialog(QFileDialog& dialog, const FileDialogRequest& r)
{
    // Our own dialog on every desktop, so that it reads right to left and speaks Persian.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Saving onto a file that is there replaces it without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setNameFilter(toQtFilter(r.filter));
    dialog.setAcceptMode(r.kind == FileDialogRequest::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.kind == FileDialogRequest::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.fileName.isEmpty()) dialog.selectFile(r.fileName);
}

QString toQtFilter(const QString& filter)
{
    if (filter.isEmpty()) return QString();
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    return out.join(QStringLiteral(";;"));
}

QString ShowOpen(QWidget* parent, const QString& filter, const QString& fileName, const QString& title)
{
    return runDialog(parent, FileDialogRequest::Open, filter, fileName, title);
}

QString ShowSave(QWidget* parent, const QString& filter, const QString& fileName, const QString& title)
{
    return runDialog(parent, FileDialogRequest::Save, filter, fileName, title);
}

void setFileDialogService(FileDialogService* service)
{
    g_service = service;
}

} // namespace forms
