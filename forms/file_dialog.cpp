#include "forms/file_dialog.h"

#include <QCalendar>
#include <QDateTime>
#include <QEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTreeView>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QStyledItemDelegate>
#include <QStringList>

namespace forms {

namespace {

// How the file lists of a right-to-left dialog show what the file system model gives them:
// sizes and dates in Persian and reading left to right, folders and files named in Persian,
// and each name in its own direction.
class PersianFileItems : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QString sizeText(qint64 bytes)
    {
        static const char16_t* const units[] = {u"بایت", u"کیلوبایت", u"مگابایت", u"گیگابایت", u"ترابایت"};
        double value = double(bytes);
        int unit = 0;
        while (value >= 1024 && unit < 4) {
            value /= 1024;
            ++unit;
        }
        const QString number = unit == 0 ? QString::number(bytes) : QString::number(value, 'f', value < 10 ? 1 : 0);
        return isolatedLeftToRight(number) + QLatin1Char(' ') + QString::fromUtf16(units[unit]);
    }

    static QString dateText(const QDateTime& when)
    {
        const QCalendar jalali(QCalendar::System::Jalali);
        const QString text = jalali.isValid() ? when.toString(QStringLiteral("yyyy/MM/dd HH:mm"), jalali)
                                              : when.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        return isolatedLeftToRight(text);
    }

    static QString typeText(const QFileInfo& info)
    {
        if (info.isDir()) return QStringLiteral("پوشه");
        const QString suffix = info.suffix();
        if (suffix.isEmpty()) return QStringLiteral("پرونده");
        return QStringLiteral("پرونده ") + isolatedLeftToRight(suffix.toUpper());
    }

    // Text that reads left to right inside right-to-left text (a path, a number, a date).
    static QString isolatedLeftToRight(const QString& text) { return QChar(0x202A) + text + QChar(0x202C); }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
        if (!model) return;
        const int column = index.column();
        if (column == 0) {
            // A Latin name reads left to right, a Persian one right to left.
            option->text = option->text.isRightToLeft() ? QChar(0x202B) + option->text + QChar(0x202C)
                                                        : isolatedLeftToRight(option->text);
        } else if (column <= 3) {
            option->text = fileListText(model->fileInfo(index), column);
        }
    }
};

// Paints the dialog's folder box left to right: the painter takes the program's reading
// direction otherwise, and a path would show its first slash at the wrong end.
class LeftToRightFolderBox : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* combo = qobject_cast<QComboBox*>(watched);
        if (!combo || event->type() != QEvent::Paint) return false;
        QStylePainter painter(combo);
        painter.setLayoutDirection(Qt::LeftToRight);
        painter.setPen(combo->palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.direction = Qt::LeftToRight;
        option.currentText = combo->currentText();
        option.currentIcon = combo->itemIcon(combo->currentIndex());
        option.iconSize = combo->iconSize();
        option.frame = true;
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideMiddle,
                                                           field.width() - option.iconSize.width() - 4);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }
};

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

}  // namespace

void prepareFileDialog(QFileDialog& dialog, const FileDialogRequest& r)
{
    // Our own dialog on every desktop, so that it reads right to left and speaks Persian.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Saving onto a file that is there replaces it without asking.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setLayoutDirection(Qt::RightToLeft);
    // No filter given: every file, named, rather than an empty file-type box.
    dialog.setNameFilter(r.filter.isEmpty() ? QStringLiteral("همه فايل‌ها (*)") : toQtFilter(r.filter));
    dialog.setAcceptMode(r.kind == FileDialogRequest::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.kind == FileDialogRequest::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.fileName.isEmpty()) dialog.selectFile(r.fileName);
    // The lists (names and details) show sizes, kinds and dates in Persian.
    dialog.setItemDelegate(new PersianFileItems(&dialog));
    // Paths read left to right inside the right-to-left dialog. The dialog has no call for
    // the direction of its folder box and name field, nor for its detail list's columns: these
    // are set on its widgets of those names.
    for (const char* name : {"lookInCombo", "fileNameEdit"})
        if (auto* w = dialog.findChild<QWidget*>(QLatin1String(name))) w->setLayoutDirection(Qt::LeftToRight);
    if (auto* folders = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo")))
        folders->installEventFilter(new LeftToRightFolderBox(folders));
    // Size, kind and date as wide as they are; the names take the rest.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int column = 1; column <= 3; ++column)
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

QString fileListText(const QFileInfo& info, int column)
{
    switch (column) {
    case 1: return info.isDir() ? QString() : PersianFileItems::sizeText(info.size());
    case 2: return PersianFileItems::typeText(info);
    case 3: return PersianFileItems::dateText(info.lastModified());
    default: return info.fileName();
    }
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

void setFileDialogService(FileDialogService* service) { g_service = service; }

}  // namespace forms
