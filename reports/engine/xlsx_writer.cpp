#include "reports/engine/xlsx_writer.h"

#include "reports/engine/sheet_check.h"
#include "reports/engine/side_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>

#include <xlsxwriter.h>

#include <algorithm>

namespace reports::engine {

QString sheetName(const QString& wanted)
{
    QString name = wanted.trimmed();
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    // The cut can end on a blank, hence the second trim.
    name = name.left(31).trimmed();
    while (name.startsWith(QLatin1Char('\''))) name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\''))) name.chop(1);
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

namespace {

// Header and footer text: '&' starts a code there, so a literal one is doubled.
QByteArray headerText(const QString& text)
{
    QString escaped = text.left(200);
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // "&C" opens the centred section, so "A & B" becomes "&CA && B".
    return (QStringLiteral("&C") + escaped).toUtf8();
}

// The letters of a column's longest value, as a count of characters.
int longestText(const RowSet& rows, int field)
{
    int longest = 0;
    for (int r = 0; r < rows.size(); ++r) {
        switch (rows.type(r, field)) {
        case RowSet::Type::Text: {
            qsizetype size = 0;
            const char* text = rows.utf8(r, field, &size);
            int letters = 0;
            for (qsizetype i = 0; i < size; ++i)
                if (text[i] && (uchar(text[i]) & 0xC0) != 0x80) ++letters;  // not a continuation byte
            longest = std::max(longest, letters);
            break;
        }
        case RowSet::Type::Integer:
        case RowSet::Type::Real: {
            bool ok = false;
            longest = std::max(longest, int(QString::number(rows.number(r, field, &ok)).size()));
            break;
        }
        case RowSet::Type::Null:
        case RowSet::Type::Bytes: break;
        }
    }
    return longest;
}

// A column's width, in the sheet's character widths, for its heading and its longest value.
double columnWidth(qsizetype heading, int content)
{
    return std::clamp(double(std::max<qsizetype>(heading, content)) * 1.2 + 2, 8.0, 80.0);
}

class Workbook {
public:
    // Its temporary files (the rows, in the constant-memory mode) are written in `folder`.
    Workbook(const QString& path, const QString& folder)
    {
#ifdef Q_OS_WIN
        // The library opens names in UTF-8 there.
        const QByteArray file = QDir::toNativeSeparators(path).toUtf8();
        m_folder = QDir::toNativeSeparators(folder).toUtf8();
#else
        const QByteArray file = QFile::encodeName(path);
        m_folder = QFile::encodeName(folder);
#endif
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        options.tmpdir = m_folder.data();
        m_book = workbook_new_opt(file.constData(), &options);
    }
    ~Workbook()
    {
        if (m_book) lxw_workbook_free(m_book);  // abandoned: nothing is written
    }
    lxw_workbook* get() const { return m_book; }
    // Writes the file; false on failure, with *diskFull telling whether the disk had no room.
    bool close(bool* diskFull)
    {
        lxw_workbook* book = m_book;
        m_book = nullptr;
        errno = 0;
        const bool written = book && workbook_close(book) == LXW_NO_ERROR;
        *diskFull = !written && (errno == ENOSPC || errno == EDQUOT);
        return written;
    }

private:
    lxw_workbook* m_book = nullptr;
    QByteArray m_folder;
};

}  // namespace

XlsxResult writeXlsx(const SheetLayout& sheetLayout, const RowSet& rows, const QString& path, std::atomic<int>* done,
                     const std::atomic<bool>* cancel)
{
    return writeXlsx(
        sheetLayout, rows.size(), [&rows](const std::function<bool(const RowSet&)>& each) { return each(rows); }, path,
        done, cancel);
}

XlsxResult writeXlsx(const SheetLayout& sheetLayout, qint64 lines, const LineBlocks& blocks, const QString& path,
                     std::atomic<int>* done, const std::atomic<bool>* cancel)
{
    const int extraRows = 1 + (sheetLayout.totals.isEmpty() ? 0 : 3);
    if (lines + extraRows > kSheetRowLimit) return XlsxResult::TooManyRows;
    if (sheetLayout.columns.isEmpty()) return XlsxResult::Failed;
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };

    // Each column's field in a block of lines (-1: a text of its own on every line).
    const int columnCount = int(sheetLayout.columns.size());
    const auto fieldsOf = [&sheetLayout, columnCount](const RowSet& block) {
        std::vector<int> fields(std::size_t(columnCount), -1);
        for (int c = 0; c < columnCount; ++c) {
            const SheetColumn& column = sheetLayout.columns[c];
            fields[std::size_t(c)] = column.field.isEmpty() ? -1 : block.columnIndex(column.field);
        }
        return fields;
    };

    // The columns' longest values, over every line.
    std::vector<int> longest(std::size_t(columnCount), 0);
    if (!blocks([&](const RowSet& block) {
            const std::vector<int> fields = fieldsOf(block);
            for (int c = 0; c < columnCount; ++c)
                if (fields[std::size_t(c)] >= 0)
                    longest[std::size_t(c)] =
                        std::max(longest[std::size_t(c)], longestText(block, fields[std::size_t(c)]));
            return !cancelled();
        })
        || cancelled())
        return XlsxResult::Cancelled;

    SideFile file(path);
    if (!file.create()) return file.diskFull() ? XlsxResult::DiskFull : XlsxResult::Failed;
    Workbook book(file.path(), file.folder());
    if (!book.get()) return XlsxResult::Failed;
    const QByteArray name = sheetName(sheetLayout.name).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), name.constData());
    if (!sheet) return XlsxResult::Failed;
    worksheet_right_to_left(sheet);
    if (!sheetLayout.header.isEmpty()) worksheet_set_header(sheet, headerText(sheetLayout.header).constData());
    if (!sheetLayout.footer.isEmpty()) worksheet_set_footer(sheet, headerText(sheetLayout.footer).constData());

    const QByteArray face = sheetLayout.font.toUtf8();
    lxw_format* plain = workbook_add_format(book.get());
    format_set_font_name(plain, face.constData());
    lxw_format* bold = workbook_add_format(book.get());
    format_set_font_name(bold, face.constData());
    format_set_bold(bold);

    // Headings, frozen above the lines, with a filter over them.
    std::vector<QByteArray> texts(static_cast<std::size_t>(columnCount));
    for (int c = 0; c < columnCount; ++c) {
        const SheetColumn& column = sheetLayout.columns[c];
        const bool ownText = column.field.isEmpty();
        if (ownText) texts[std::size_t(c)] = column.text.toUtf8();
        const double width = columnWidth(std::max(column.heading.trimmed().size(), column.text.size()),
                                         ownText ? 0 : longest[std::size_t(c)]);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, plain);
        worksheet_write_string(sheet, 0, lxw_col_t(c), column.heading.toUtf8().constData(), bold);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, lxw_row_t(std::max<qint64>(lines, 1)), lxw_col_t(columnCount - 1));

    // The last row that holds a cell (the library writes no element for a row without one):
    // the headings' at first.
    qint64 lastRow = 0;
    qint64 written = 0;
    XlsxResult failure = XlsxResult::Done;
    const bool whole = blocks([&](const RowSet& block) {
        const std::vector<int> fields = fieldsOf(block);
        for (int r = 0; r < block.size(); ++r) {
            if (cancelled()) {
                failure = XlsxResult::Cancelled;
                return false;
            }
            // More lines than counted would run past the sheet's last row.
            if (written + extraRows >= kSheetRowLimit) {
                failure = XlsxResult::TooManyRows;
                return false;
            }
            const lxw_row_t sheetRow = lxw_row_t(written + 1);
            for (int c = 0; c < columnCount; ++c) {
                const int field = fields[std::size_t(c)];
                lxw_error error = LXW_NO_ERROR;
                if (field < 0) {
                    const QByteArray& text = texts[std::size_t(c)];
                    if (!text.isEmpty()) {
                        error = worksheet_write_string(sheet, sheetRow, lxw_col_t(c), text.constData(), plain);
                        lastRow = sheetRow;
                    }
                } else {
                    switch (block.type(r, field)) {
                    case RowSet::Type::Integer:
                    case RowSet::Type::Real: {
                        bool ok = false;
                        error =
                            worksheet_write_number(sheet, sheetRow, lxw_col_t(c), block.number(r, field, &ok), plain);
                        lastRow = sheetRow;
                        break;
                    }
                    case RowSet::Type::Text: {
                        // Texts are kept as UTF-8 with a NUL after each: written as they stand.
                        qsizetype size = 0;
                        const char* text = block.utf8(r, field, &size);
                        if (size > 0) {
                            error = worksheet_write_string(sheet, sheetRow, lxw_col_t(c), text, plain);
                            lastRow = sheetRow;
                        }
                        break;
                    }
                    case RowSet::Type::Null:
                    case RowSet::Type::Bytes: break;
                    }
                }
                if (error != LXW_NO_ERROR) {
                    failure = XlsxResult::Failed;
                    return false;
                }
            }
            ++written;
            if (done) done->store(int(written), std::memory_order_relaxed);
        }
        return true;
    });
    if (!whole) return failure == XlsxResult::Done ? XlsxResult::Cancelled : failure;

    if (!sheetLayout.totals.isEmpty()) {
        // A blank row, the captions, and the values under them (row by row: in the
        // constant-memory mode a row is final once a later one is written).
        const lxw_row_t captions = lxw_row_t(written + 2);
        for (int t = 0; t < sheetLayout.totals.size(); ++t)
            worksheet_write_string(sheet, captions, lxw_col_t(t), sheetLayout.totals[t].caption.toUtf8().constData(),
                                   bold);
        for (int t = 0; t < sheetLayout.totals.size(); ++t)
            worksheet_write_number(sheet, captions + 1, lxw_col_t(t), sheetLayout.totals[t].value, plain);
        lastRow = captions + 1;
    }
    if (cancelled()) return XlsxResult::Cancelled;
    bool diskFull = false;
    if (!book.close(&diskFull)) return diskFull ? XlsxResult::DiskFull : XlsxResult::Failed;
    // The library's writes of its temporary rows are not checked by it: a sheet short of its
    // last row lost rows for want of room.
    if (!sheetEndsWithRow(file.path(), lastRow + 1)) return XlsxResult::DiskFull;
    if (file.commit()) return XlsxResult::Done;
    return file.diskFull() ? XlsxResult::DiskFull : XlsxResult::Failed;
}

}  // namespace reports::engine
