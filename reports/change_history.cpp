/*
 * Turns the change records kept in Tbl_history into Persian sentences and offers them as a
 * scrolling grid, a printed list and a spreadsheet. The search boxes become a Filter, queryOf
 * checks it and builds SQL conditions with bound values, and the same conditions serve the grid,
 * the count and the full list. ChangesModel reads newest first, a page at a time, and words a row
 * only when it is asked for, while changes() reads the whole selection at once for DataReport4.
 * HistoryWindow must run showChanges before printing or exporting, because both work from the
 * filter it stores. The count arrives later than the rows, and a generation number keeps an
 * outdated one off the label.
 */
#include "reports/change_history.h"

#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "forms/controls.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "reports/engine/report_columns.h"

#include <QCalendar>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QFile>
#include <QFontMetrics>
#include <QTimeZone>

namespace reports {

namespace history {

namespace {

const QString kArrow = QStringLiteral(" → ");

// Persian (and Arabic-Indic) digits as Latin ones, the rest as it is.
QString latinDigits(QString text)
{
    // The code is taken once before both tests, so a replaced digit is not examined again: U+06F5
    // gives 0x30 + 5, the Latin 5. Other characters pass through unchanged.
    for (QChar& c : text) {
        const ushort u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9) c = QChar('0' + (u - 0x06F0));
        if (u >= 0x0660 && u <= 0x0669) c = QChar('0' + (u - 0x0660));
    }
    // Trimming makes a box holding only spaces read as empty, which queryOf takes as no condition.
    return text.trimmed();
}

// The names the windows give the columns.
QString columnWords(const QString& table, const QString& column)
{
    // Keyed by table and column together, because one column name has different words in different
    // tables: Bid is a code in Tbl_base and the grade level in Tbl_lessen.
    static const QHash<QString, QString> words = {
        {"Tbl_base.Bid", QStringLiteral("کد پايه")},
        {"Tbl_base.basename", QStringLiteral("نام پايه")},
        {"Tbl_lessen.Cid", QStringLiteral("کد درس")},
        {"Tbl_lessen.booknam", QStringLiteral("نام درس")},
        {"Tbl_lessen.Bid", QStringLiteral("پايه تحصيلي")},
        {"Tbl_lessen.vahed", QStringLiteral("تعداد واحد")},
        {"Tbl_techer.Tid", QStringLiteral("کد معلم")},
        {"Tbl_techer.name", QStringLiteral("نام و نام خانوادگي")},
        {"Tbl_techer.madrak", QStringLiteral("مدرک تحصيلي")},
        {"Tbl_techer.tel", QStringLiteral("تلفن")},
        {"Tbl_techer.cid", QStringLiteral("کد درس")},
        {"Tbl_techer.addres", QStringLiteral("آدرس")},
        {"Tbl_student.Sid", QStringLiteral("شماره دانش آموز")},
        {"Tbl_student.lname", QStringLiteral("نام")},
        {"Tbl_student.fname", QStringLiteral("نام خانوادگي")},
        {"Tbl_student.fader", QStringLiteral("نام پدر")},
        {"Tbl_student.brithdate", QStringLiteral("تاريخ تولد")},
        {"Tbl_student.code", QStringLiteral("کد ملي")},
        {"Tbl_student.jabfader", QStringLiteral("شغل پدر")},
        {"Tbl_student.telfader", QStringLiteral("تلفن پدر")},
        {"Tbl_student.telhome", QStringLiteral("تلفن منزل")},
        {"Tbl_student.adres", QStringLiteral("آدرس")},
        {"Tbl_student.Bid", QStringLiteral("پايه تحصيلي")},
        {"Tbl_student.vdate", QStringLiteral("تاريخ ورود")},
        {"Tbl_student.Picture", QStringLiteral("عکس")},
        {"Tbl_select.Sid", QStringLiteral("شماره دانش آموز")},
        {"Tbl_select.Cid", QStringLiteral("کد درس")},
        {"Tbl_select.Tid", QStringLiteral("معلم")},
        {"Tbl_no.Sid", QStringLiteral("شماره دانش آموز")},
        {"Tbl_no.Cid", QStringLiteral("کد درس")},
        {"Tbl_no.No", QStringLiteral("نمره")},
    };
    // A column missing from the table above is shown under its stored name.
    return words.value(table + QLatin1Char('.') + column, column);
}

// What a row is, in the windows' words.
QString subject(const QString& table, const QString& rowKey)
{
    // Grades and course choices carry a two-part key, student first: "12|5" is student 12 and
    // course 5. The sentences name the course first, hence the swapped arguments below.
    const QStringList key = rowKey.split(QLatin1Char('|'));
    // value() gives an empty string for a part that is not there, so a key without a bar does not
    // run past the list.
    const QString first = key.value(0), second = key.value(1);
    if (table == QLatin1String("Tbl_no")) return QStringLiteral("نمره درس %1 دانش آموز %2").arg(second, first);
    if (table == QLatin1String("Tbl_select")) return QStringLiteral("انتخاب درس %1 دانش آموز %2").arg(second, first);
    if (table == QLatin1String("Tbl_student")) return QStringLiteral("دانش آموز %1").arg(first);
    if (table == QLatin1String("Tbl_lessen")) return QStringLiteral("درس %1").arg(first);
    if (table == QLatin1String("Tbl_techer")) return QStringLiteral("معلم %1").arg(first);
    if (table == QLatin1String("Tbl_base")) return QStringLiteral("پايه %1").arg(first);
    // A table without words of its own still gives a readable line, its name followed by the whole
    // key.
    return table + QLatin1Char(' ') + rowKey;
}

// A value as the list shows it: a photo by its size, nothing as a dash.
QString valueWords(const QString& value, bool isNull)
{
    // Null is tested apart from the text, so a value that was absent shows a dash while one that
    // was merely empty shows nothing.
    if (isNull) return QStringLiteral("—");
    // A photo's history holds its size and hash rather than the picture. The whole text must have
    // this form; the list then shows the byte count and the first 12 of the 64 hash digits, enough
    // to tell two photos apart by eye.
    static const QRegularExpression photo(QStringLiteral("^(\\d+) bytes sha256:([0-9a-f]{64})$"));
    const QRegularExpressionMatch m = photo.match(value);
    if (m.hasMatch()) return QStringLiteral("عکس %1 بايتي (%2)").arg(m.captured(1), m.captured(2).left(12));
    return value;
}

}  // namespace

// Reads a solar date, in Persian or Latin digits, and gives the moment that day begins on this
// computer's clock, expressed in UTC. A text of another shape, or a day the calendar lacks such as
// month 13, gives nullopt.
std::optional<QDateTime> solarDayStart(const QString& date)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(latinDigits(date));
    if (!m.hasMatch()) return std::nullopt;
    const QCalendar jalali(QCalendar::System::Jalali);
    const QDate day = jalali.dateFromParts(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!day.isValid()) return std::nullopt;
    // startOfDay is used rather than a fixed 00:00 because a clock change can skip midnight in
    // some time zones.
    return day.startOfDay().toUTC();
}

// The inverse direction for display: a stored UTC moment as local solar date and time. A text that
// is no ISO date is returned untouched, so the row still shows what was stored.
QString solarText(const QString& at)
{
    QDateTime when = QDateTime::fromString(at, Qt::ISODate);
    if (!when.isValid()) return at;
    // This keeps the clock reading and only declares it to be UTC; without it a text with no zone
    // mark would count as local already and toLocalTime would shift nothing.
    when.setTimeZone(QTimeZone::utc());
    return when.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"), QCalendar(QCalendar::System::Jalali));
}

QString actionText(const QString& action)
{
    static const QHash<QString, QString> words = {
        {"insert", QStringLiteral("ثبت")},          {"update", QStringLiteral("تغيير")},
        {"delete", QStringLiteral("حذف")},          {"restore", QStringLiteral("بازيابي")},
        {"import", QStringLiteral("ورود اطلاعات")}, {"upgrade", QStringLiteral("ارتقاي بانک")},
    };
    // An action without a translation appears under its stored name.
    return words.value(action, action);
}

// Builds the sentence of the last column. Restore, import and upgrade concern the database as a
// whole, so they are settled first and from the values alone; the other actions name the row, then
// the column, then old and new value.
QString describe(const QString& action, const QString& table, const QString& rowKey, const QString& column,
                 const QString& oldValue, const QString& newValue)
{
    if (action == QLatin1String("restore")) return QStringLiteral("بازيابي نسخه پشتيبان %1").arg(newValue);
    if (action == QLatin1String("import")) return QStringLiteral("ورود اطلاعات از %1").arg(newValue);
    if (action == QLatin1String("upgrade"))
        return QStringLiteral("ارتقاي بانک اطلاعات: نسخه %1%2%3").arg(oldValue, kArrow, newValue);
    // Null must still be recognisable here: an insert whose old value is null reads as a dash, the
    // arrow and the new value.
    const QString change = valueWords(oldValue, oldValue.isNull()) + kArrow + valueWords(newValue, newValue.isNull());
    // A grade is said by its course and student alone.
    if (table == QLatin1String("Tbl_no") && column == QLatin1String("No"))
        return subject(table, rowKey) + QStringLiteral(": ") + change;
    // For example, Tbl_lessen with key 5, column vahed and values 2 and 3 reads as lesson 5,
    // number of units: 2 → 3.
    return subject(table, rowKey) + QStringLiteral("، ") + columnWords(table, column) + QStringLiteral(": ") + change;
}

// The leading space lets the result follow a table name directly, and no conditions gives an empty
// string, that is, all rows. Conditions are joined with AND, so one that contains OR must bring
// its own brackets.
QString Query::where() const
{
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// Parameters are appended in the same order as the question marks in the conditions, and a new
// condition must keep to that. On nullopt, why holds the message for the user; otherwise it is
// left alone.
std::optional<Query> queryOf(const Filter& filter, QString* why)
{
    Query query;
    const QString student = latinDigits(filter.student), course = latinDigits(filter.course);
    bool ok = true;
    // The conversion runs only for its ok flag, and the text itself is what gets bound. Insisting
    // on a number also keeps the LIKE wildcards % and _ out of the patterns made below.
    if (!student.isEmpty() && (student.toLongLong(&ok), !ok)) {
        *why = QStringLiteral("شماره دانش آموز بايد عدد باشد");
        return std::nullopt;
    }
    if (!course.isEmpty() && (course.toLongLong(&ok), !ok)) {
        *why = QStringLiteral("کد درس بايد عدد باشد");
        return std::nullopt;
    }
    // A student's rows: the student, their course choices and grades; a course's: the course,
    // its teachers' rows are the teachers' own and stay out.
    if (!student.isEmpty() && !course.isEmpty()) {
        // With both given, only the rows about that pair remain, so the key is compared whole:
        // student 12 and course 5 look for "12|5". Changes to the student's or the course's own
        // record are left out.
        query.conditions << QStringLiteral("TableName IN ('Tbl_no', 'Tbl_select') AND RowKey = ?");
        query.params << student + QLatin1Char('|') + course;
    } else if (!student.isEmpty()) {
        query.conditions << QStringLiteral("((TableName = 'Tbl_student' AND RowKey = ?) OR "
                                           "(TableName IN ('Tbl_no', 'Tbl_select') AND RowKey LIKE ?))");
        // The bar belongs to the pattern: "12|%" finds the rows of student 12 but not those of
        // student 123.
        query.params << student << student + QStringLiteral("|%");
    } else if (!course.isEmpty()) {
        query.conditions << QStringLiteral("((TableName = 'Tbl_lessen' AND RowKey = ?) OR "
                                           "(TableName IN ('Tbl_no', 'Tbl_select') AND RowKey LIKE ?))");
        // Here the bar guards the other side: "%|5" finds "12|5" but not "12|15".
        query.params << course << QStringLiteral("%|") + course;
    }
    // Both dates take the same path, and last marks the closing one. An empty box sets no bound on
    // its side.
    for (const auto& [text, last] : {std::pair {filter.from, false}, std::pair {filter.to, true}}) {
        if (latinDigits(text).isEmpty()) continue;
        std::optional<QDateTime> start = solarDayStart(text);
        if (!start) {
            *why = QStringLiteral("تاريخ را به شکل 1405/10/11 وارد کنيد");
            return std::nullopt;
        }
        // The closing day is included by stopping before the next one begins. On a computer set to
        // UTC, 1405/10/11 starts at 2027-01-01T00:00:00Z, so the bound becomes At <
        // 2027-01-02T00:00:00Z.
        if (last) start = start->addDays(1);
        query.conditions << (last ? QStringLiteral("At < ?") : QStringLiteral("At >= ?"));
        query.params << start->toString(Qt::ISODate);
    }
    return query;
}

namespace {

// The order is relied on by position: cell 0 is the Hid used for paging, and cells 1 to 9 become
// stored cells 0 to 8, which putInWords reads by index. A column added or moved here must be
// followed in both readers.
const char* const kColumns = "Hid, At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue";

// Database null becomes a null QString, which is what describe later tests to show a dash.
QString cellText(const data::Statement& q, int column)
{
    const data::Cell c = q.cell(column);
    return c.isNull() ? QString() : c.text();
}

// A change's shown cells from its stored ones (At, Clerk, Workstation, Action, TableName,
// RowKey, ColumnName, OldValue, NewValue).
void putInWords(const QString* stored, QString* shown)
{
    // The caller supplies nine stored cells and room for five shown ones. The last shown cell
    // draws on six stored ones, from the action to the new value, so table, key and column have no
    // columns of their own.
    shown[0] = solarText(stored[0]);
    shown[1] = stored[1];
    shown[2] = stored[2];
    shown[3] = actionText(stored[3]);
    shown[4] = describe(stored[3], stored[4], stored[5], stored[6], stored[7], stored[8]);
}

}  // namespace

// Reads the whole selection into memory, without the paging of ChangesModel, since a printed or
// saved list needs all its rows. An invalid filter gives nullopt with the reason in why.
std::optional<engine::RowSet> changes(const Filter& filter, QString* why)
{
    const std::optional<Query> query = queryOf(filter, why);
    if (!query) return std::nullopt;
    data::Statement q(
        QStringLiteral("SELECT %1 FROM Tbl_history%2 ORDER BY Hid DESC").arg(QLatin1String(kColumns), query->where()),
        query->params);
    // These names are the ones kChangeColumns gives for its text boxes, and the cells appended
    // below follow the same order.
    engine::RowSet rows({QStringLiteral("At"), QStringLiteral("Clerk"), QStringLiteral("Workstation"),
                         QStringLiteral("Action"), QStringLiteral("What")});
    QString stored[9], shown[5];
    while (q.next()) {
        for (int i = 0; i < 9; ++i) stored[i] = cellText(q, i + 1);
        putInWords(stored, shown);
        rows.append({shown[0], shown[1], shown[2], shown[3], shown[4]});
    }
    return rows;
}

ChangesModel::ChangesModel(QObject* parent) : QAbstractTableModel(parent) {}

// Pages continue from the Hid of the last row held instead of skipping a number of rows. With 900
// as the last Hid, the next page asks for Hid < 900, so changes recorded in the meantime neither
// repeat rows nor shift them.
std::vector<ChangesModel::Change> ChangesModel::readPage(const Query& query, const Change* last)
{
    // The paging condition goes into a copy; the query kept by the model must stay as the filter
    // made it, or the conditions would pile up page after page.
    Query page = query;
    if (last) {
        page.conditions << QStringLiteral("Hid < ?");
        page.params << last->hid;
    }
    // LIMIT holds the last question mark of the statement, so its value has to be appended after
    // all the others.
    page.params << kPage;
    data::Statement q(QStringLiteral("SELECT %1 FROM Tbl_history%2 ORDER BY Hid DESC LIMIT ?")
                          .arg(QLatin1String(kColumns), page.where()),
                      page.params);
    std::vector<Change> read;
    read.reserve(kPage);
    while (q.next()) {
        Change c;
        c.hid = q.cell(0).integer;
        for (int i = 0; i < 9; ++i) c.cells[i] = cellText(q, i + 1);
        read.push_back(std::move(c));
    }
    return read;
}

void ChangesModel::setQuery(const Query& query)
{
    std::vector<Change> first = readPage(query, nullptr);  // a failure leaves the rows shown as they were
    beginResetModel();
    m_query = query;
    // A short page proves there is nothing more. A selection that ends exactly on a full page is
    // found out by one further read that comes back empty.
    m_atEnd = first.size() < size_t(kPage);
    m_changes = std::move(first);
    // Clearing before resizing matters: resize alone would keep the sentences of the previous rows
    // under the same row numbers.
    m_words.clear();
    m_words.resize(m_changes.size());
    endResetModel();
}

int ChangesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_changes.size()); }

int ChangesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

// Words a row on first demand and keeps the result, so long lists cost only the rows looked at.
// The row must exist, which text() checks, and m_words must be as long as m_changes. The pointer
// holds until setQuery replaces the rows.
const QString* ChangesModel::shown(int row) const
{
    std::unique_ptr<QString[]>& words = m_words[size_t(row)];
    if (!words) {
        words = std::make_unique<QString[]>(5);
        putInWords(m_changes[size_t(row)].cells, words.get());
    }
    return words.get();
}

QString ChangesModel::text(int row, int column) const
{
    // A position outside the rows or the five columns gives an empty text.
    if (row < 0 || size_t(row) >= m_changes.size() || column < 0 || column >= 5) return QString();
    const QString* stored = m_changes[size_t(row)].cells;
    // The clerk, the workstation and the action as they are stored; the moment and the
    // change are put in words once the row is shown.
    switch (column) {
    // Answering columns 1 to 3 from the stored cells lets fitColumns go through whole pages
    // without converting dates or building sentences.
    case 1:
    case 2: return stored[column];
    case 3: return actionText(stored[3]);
    default: return shown(row)[column];
    }
}

QVariant ChangesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    if (role == Qt::TextAlignmentRole)
        return int(index.column() == 4 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
    // The tooltip repeats the cell's text, so a sentence cut off by the column's width can still
    // be read in full.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    return text(index.row(), index.column());
}

QVariant ChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QString headings[5] = {QStringLiteral("تاريخ و ساعت"), QStringLiteral("کاربر"),
                                        QStringLiteral("رايانه"), QStringLiteral("کار"), QStringLiteral("شرح")};
    return section >= 0 && section < 5 ? headings[section] : QVariant();
}

// The view asks this as it nears the end of the rows; saying no at the end is what stops the calls
// to fetchMore.
bool ChangesModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !m_atEnd; }

void ChangesModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_atEnd) return;
    std::vector<Change> more;
    m_atEnd = true;  // a failure ends the list here rather than asking again at every scroll
    // The last row held marks where the next page starts; with no rows held the read starts at the
    // newest change.
    if (!forms::guarded([&] { more = readPage(m_query, m_changes.empty() ? nullptr : &m_changes.back()); })) return;
    m_atEnd = more.size() < size_t(kPage);
    if (more.empty()) return;
    const int first = int(m_changes.size());
    // The range given to the view includes its last row: 50 rows added to 200 are announced as 200
    // to 249. An empty page has to return before this, as it has no such range.
    beginInsertRows({}, first, first + int(more.size()) - 1);
    for (Change& c : more) m_changes.push_back(std::move(c));
    // The words must have their new length before endInsertRows, since the view and fitColumns may
    // read the new rows as soon as that signals them.
    m_words.resize(m_changes.size());
    endInsertRows();
}

}  // namespace history

using namespace engine;

namespace {

// The changes' columns, right to left: headings in the page header, one change a line.
const Column kChangeColumns[] = {
    {"Label1", QStringLiteral("تاريخ و ساعت"), {8900, 100, 1900, 240}, "txtAt", "At", {8900, 0, 1900, 330}},
    {"Label2", QStringLiteral("کاربر"), {7700, 100, 1200, 240}, "txtClerk", "Clerk", {7700, 0, 1200, 330}},
    {"Label3", QStringLiteral("رايانه"), {6500, 100, 1200, 240}, "txtWorkstation", "Workstation", {6500, 0, 1200, 330}},
    {"Label4", QStringLiteral("کار"), {5600, 100, 900, 240}, "txtAction", "Action", {5600, 0, 900, 330}},
    {"Label5", QStringLiteral("شرح"), {0, 100, 5600, 240}, "txtWhat", "What", {0, 0, 5600, 330}, Align::Right},
};

}  // namespace

std::shared_ptr<const ReportLayout> DataReport4::layout()
{
    // Built at the first call and shared, read-only, by the reports that follow.
    static const std::shared_ptr<const ReportLayout> built = [] {
        auto r = newLayout(QStringLiteral("DataReport4"), QStringLiteral("سابقه تغييرات"), 10800);
        const FontChoice tahoma {QStringLiteral("Tahoma"), 8.25, false};
        const FontChoice heading {QStringLiteral("Tahoma"), 9, true};
        r->reportHeader = {SectionKind::ReportHeader, QStringLiteral("Section4"), 1134,
                           listTitle(QStringLiteral("سابقه تغييرات"), {2268, 0, 6236, 570}, heading, tahoma)};
        // The five columns fill the width without gaps, from 0 + 5600 for the sentence up to 8900
        // + 1900 = 10800 for the moment, and the line below the headings spans the same 10800.
        // Changing one width means moving its neighbours.
        r->pageHeader = {SectionKind::PageHeader, QStringLiteral("Section2"), 450,
                         headings(kChangeColumns, heading) << line("Line2", 0, 420, 10800)};
        r->detail = {SectionKind::Detail, QStringLiteral("Section1"), 330, textBoxes(kChangeColumns, tahoma)};
        r->pageFooter = {SectionKind::PageFooter,
                         QStringLiteral("Section3"),
                         567,
                         {label("Label9", QStringLiteral("%p"), 4680, 200, 1440, 240, Align::Right, tahoma)}};
        r->reportFooter = {SectionKind::ReportFooter, QStringLiteral("Section5"), 800,
                           countFooter(10800, QStringLiteral("تعداد تغييرات :"), {8900, 200, 1900, 570},
                                       {8000, 200, 900, 570}, tahoma)};
        return std::shared_ptr<const ReportLayout>(std::move(r));
    }();
    return built;
}

DataReport4::DataReport4(std::shared_ptr<const RowSet> rows, const PrintContext& context)
    : ReportPreview(QStringLiteral("DataReport4"), layout()->caption)
{
    setDocument(std::make_shared<const ReportDocument>(layout(), std::move(rows), context));
}

SheetLayout DataReport4::sheet() const
{
    // The count falls back to 0 while the report has no document.
    return listSheet(*layout(), kChangeColumns, reportDate(), document() ? document()->rows()->size() : 0);
}

// Builds the controls, connects them and ends by listing with empty boxes, which means the newest
// page without any condition. The model is a child of the window and goes with it.
HistoryWindow::HistoryWindow() : forms::Form(QStringLiteral("Frm_History")), m_model(new history::ChangesModel(this))
{
    using namespace forms;
    setLayoutDirection(Qt::RightToLeft);
    setTwipsSize(12000, 8400);
    setCaption(QStringLiteral("سابقه تغييرات"));
    const QFont tahoma = vbFont(QStringLiteral("Tahoma"), 9);

    Frame1 = addFrame(this, QStringLiteral("Frame1"), QStringLiteral("جستجو"), 240, 120, 11400, 1335);
    txtSid = addLabelledBox(Frame1, QStringLiteral("Label1"), QStringLiteral("شماره دانش آموز"),
                            QStringLiteral("txtSid"), 9840, 1400, 8040, 1700, 360);
    txtCid = addLabelledBox(Frame1, QStringLiteral("Label2"), QStringLiteral("کد درس"), QStringLiteral("txtCid"), 6840,
                            1100, 5040, 1700, 360);
    txtFrom = addLabelledBox(Frame1, QStringLiteral("Label3"), QStringLiteral("از تاريخ"), QStringLiteral("txtFrom"),
                             9840, 1400, 8040, 1700, 840);
    txtTo = addLabelledBox(Frame1, QStringLiteral("Label4"), QStringLiteral("تا تاريخ"), QStringLiteral("txtTo"), 6840,
                           1100, 5040, 1700, 840);
    for (QLineEdit* box : {txtFrom, txtTo}) box->setPlaceholderText(QStringLiteral("1405/10/11"));
    cmdShow = addButton(Frame1, QStringLiteral("cmdShow"), QStringLiteral("نمايش"), 2760, 360, 1695, 375, tahoma);
    cmdPrint = addButton(Frame1, QStringLiteral("cmdPrint"), QStringLiteral("چاپ"), 2760, 840, 1695, 375, tahoma);
    cmdExcel =
        addButton(Frame1, QStringLiteral("cmdExcel"), QStringLiteral("ذخيره در اکسل"), 840, 360, 1695, 375, tahoma);
    cmdExit = addButton(Frame1, QStringLiteral("cmdExit"), QStringLiteral("بازگشت"), 840, 840, 1695, 375, tahoma);

    Grid1 = new QTableView(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setLayoutDirection(Qt::RightToLeft);
    Grid1->setFont(vbFont(QStringLiteral("Tahoma"), 8.25));
    Grid1->setModel(m_model);
    // The moment as wide as its text is; the clerk, the workstation and the action as the
    // rows read (showChanges); the change itself takes the rest.
    const QFontMetrics metrics(Grid1->font());
    // The width comes from a sample moment in the grid's own font plus four spaces and 8 pixels,
    // so this column needs no measuring when rows arrive.
    Grid1->setColumnWidth(0,
                          metrics.horizontalAdvance(QStringLiteral("1405/10/11 22:51:35"))
                              + 4 * metrics.horizontalAdvance(QLatin1Char(' ')) + 8);
    Grid1->horizontalHeader()->setStretchLastSection(true);
    Grid1->verticalHeader()->setVisible(false);
    Grid1->verticalHeader()->setDefaultSectionSize(22);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setWordWrap(false);
    placeTwips(Grid1, 240, 1575, 11400, 5800);
    setAccessibleCaption(Grid1, QStringLiteral("سابقه تغييرات"));
    lblCount = addLabel(this, QStringLiteral("lblCount"), QString(), 240, 7455, 11400, 300, 0x80000012,
                        vbFont(QStringLiteral("Tahoma"), 8.25));
    lblCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Each page read as the grid scrolls widens the columns its names need.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { fitColumns(first, last + 1, false); });
    connect(cmdShow, &QPushButton::clicked, this, [this] { guarded([this] { showChanges(); }); });
    // Listing first makes the print follow what the boxes say now, and a rejected filter, already
    // reported by showChanges, opens no report.
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (showChanges()) openReport();
        });
    });
    connect(cmdExcel, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (!showChanges()) return;
            // The spreadsheet is the printed list's, every change the filter picks, saved as
            // every report saves one, on the report's worker; the report lives until its
            // export has ended, and the button waits for it.
            QString why;
            std::optional<RowSet> all = history::changes(m_filter, &why);
            if (!all) return;
            auto report = std::make_unique<DataReport4>(std::make_shared<const RowSet>(std::move(*all)));
            // If the export does not start, the report is destroyed on return and the button stays
            // enabled.
            if (!report->exportExcel()) return;
            // From here no smart pointer owns the report; the end of its job deletes it.
            DataReport4* running = report.release();
            connect(running, &engine::ReportPreview::jobFinished, running, &QObject::deleteLater);
            cmdExcel->setEnabled(false);
            // The window is the context of this connection, so if it closes before the export
            // ends, the button that went with it is not touched.
            connect(running, &QObject::destroyed, this, [this] { cmdExcel->setEnabled(true); });
        });
    });
    connect(cmdExit, &QPushButton::clicked, this, [this] { unloadForm(); });
    for (QLineEdit* box : {txtSid, txtCid, txtFrom, txtTo})
        connect(box, &QLineEdit::returnPressed, this, [this] { guarded([this] { showChanges(); }); });
    silently([this] { showChanges(); });
}

// The counting thread must have ended before the members go: it uses this window to post its
// result, and destroying a std::thread that is still joinable terminates the program.
HistoryWindow::~HistoryWindow() { stopCounting(); }

// Covers the rows from first up to but not including end. Afresh starts from the heading's own
// width, so columns may shrink for a new search; otherwise it starts from the current width, and a
// later page can only widen them.
void HistoryWindow::fitColumns(int first, int end, bool afresh)
{
    // The clerk, the workstation and the action: as wide as their widest text among these
    // rows and the heading. They are few different names, each measured once.
    const QFontMetrics metrics(Grid1->font());
    // Room on both sides as the style asks, plus 6 pixels: a focus margin of 2 gives 2 * (2 + 1) +
    // 6 = 12.
    const int margin = 2 * (Grid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grid1) + 1) + 6;
    for (int column = 1; column < 4; ++column) {
        int widest = afresh ? Grid1->horizontalHeader()->sectionSizeHint(column) : Grid1->columnWidth(column);
        QString last;
        for (int row = first; row < end; ++row) {
            const QString text = m_model->text(row, column);
            // Neighbouring rows often carry the same name, and a run of equal texts costs one
            // lookup.
            if (text == last) continue;
            last = text;
            // Widths are kept by text alone, margin included, and shared by the three columns;
            // they hold as long as the grid's font and style do.
            auto known = m_widths.constFind(text);
            if (known == m_widths.constEnd()) known = m_widths.insert(text, metrics.horizontalAdvance(text) + margin);
            widest = std::max(widest, *known);
        }
        Grid1->setColumnWidth(column, widest);
    }
}

void HistoryWindow::activated() {}

// Returns true only when the grid shows what the boxes ask for. A rejected filter is reported and
// leaves rows, count and stored filter as they were.
bool HistoryWindow::showChanges()
{
    QString why;
    const history::Filter filter {txtSid->text(), txtCid->text(), txtFrom->text(), txtTo->text()};
    const std::optional<history::Query> query = history::queryOf(filter, &why);
    if (!query) {
        forms::MsgBox(why, forms::vbExclamation);
        return false;
    }
    m_model->setQuery(*query);
    // Stored only after the model has taken the query, so a failed read leaves m_filter describing
    // the rows still on view, which is what printing and saving read again.
    m_filter = filter;
    Grid1->scrollToTop();
    fitColumns(0, m_model->rowCount(), true);
    countChanges(*query);
    return true;
}

void HistoryWindow::stopCounting()
{
    // The order counts: joining without first asking the count to stop would hold the window until
    // it had finished, and the counter may be let go only after the thread has ended. With no
    // count running, nothing happens.
    if (m_count) m_count->stop();
    if (m_counter.joinable()) m_counter.join();
    m_count.reset();
}

void HistoryWindow::countChanges(const history::Query& query)
{
    stopCounting();
    // Each count gets a new number; results carrying an older one are ignored. The label is
    // emptied so that an old total does not stand beside new rows.
    const quint64 generation = ++m_countGeneration;
    lblCount->clear();
    const QString sql = QStringLiteral("SELECT count(*) FROM Tbl_history") + query.where();
    if (data::Database::onServer()) {
        // The server counts while the grid already shows the newest changes.
        QTimer::singleShot(0, this, [this, sql, params = query.params, generation] {
            // When a second search starts before this timer fires, the earlier count is not sent
            // to the server at all.
            if (generation != m_countGeneration) return;
            forms::silently([&] {
                data::Statement q(sql, params);
                if (q.next()) showCount(generation, q.cell(0).integer);
            });
        });
        return;
    }
    // The file is counted over a read-only connection of its own, apart: a count of
    // millions of changes never holds the window.
    m_count = std::make_shared<data::SideCount>();
    // The statement, its values and the counter are captured by copy, since the thread outlives
    // this call.
    m_counter = std::thread([this, count = m_count, sql, params = query.params, generation] {
        const qint64 n = count->run(sql, params);
        // A negative result posts nothing and the label stays empty. The rest is queued to the
        // window's own thread, where widgets must be touched; queuing also lets stopCounting join
        // without the two waiting for each other.
        if (n >= 0)
            QMetaObject::invokeMethod(
                this, [this, generation, n] { showCount(generation, n); }, Qt::QueuedConnection);
    });
}

void HistoryWindow::showCount(quint64 generation, qint64 count)
{
    // Stopping a count cannot recall a result already queued: if number 3 is waiting when a new
    // search makes it 4, it is dropped here.
    if (generation != m_countGeneration) return;
    lblCount->setText(QStringLiteral("تعداد تغييرات: %1").arg(count));
}

// Reads the full selection anew from the stored filter, not from the boxes, so it may include
// changes recorded since the grid was filled.
DataReport4* HistoryWindow::openReport()
{
    QString why;
    std::optional<RowSet> all = history::changes(m_filter, &why);
    if (!all) {
        forms::MsgBox(why, forms::vbExclamation);
        return nullptr;
    }
    // The earlier preview of this name is unloaded only once the new rows are read, so a failed
    // read does not cost the user the one that is open.
    forms::unload(QStringLiteral("DataReport4"));
    auto* report = new DataReport4(std::make_shared<const RowSet>(std::move(*all)));
    report->showModeless();
    return report;
}

}  // namespace reports
