#include "reports/change_history.h"

#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "forms/controls.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "forms/twips.h"

#include <QCalendar>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimeZone>

namespace reports {

namespace history {

namespace {

const QString kArrow = QStringLiteral(" → ");

// Persian (and Arabic-Indic) digits as Latin ones, the rest as it is.
QString latinDigits(QString text)
{
    for (QChar& c : text) {
        const ushort u = c.unicode();
        if (u >= 0x06F0 && u <= 0x06F9) c = QChar('0' + (u - 0x06F0));
        if (u >= 0x0660 && u <= 0x0669) c = QChar('0' + (u - 0x0660));
    }
    return text.trimmed();
}

// The names the windows give the columns.
QString columnWords(const QString& table, const QString& column)
{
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
    return words.value(table + QLatin1Char('.') + column, column);
}

// What a row is, in the windows' words.
QString subject(const QString& table, const QString& rowKey)
{
    const QStringList key = rowKey.split(QLatin1Char('|'));
    const QString first = key.value(0), second = key.value(1);
    if (table == QLatin1String("Tbl_no")) return QStringLiteral("نمره درس %1 دانش آموز %2").arg(second, first);
    if (table == QLatin1String("Tbl_select")) return QStringLiteral("انتخاب درس %1 دانش آموز %2").arg(second, first);
    if (table == QLatin1String("Tbl_student")) return QStringLiteral("دانش آموز %1").arg(first);
    if (table == QLatin1String("Tbl_lessen")) return QStringLiteral("درس %1").arg(first);
    if (table == QLatin1String("Tbl_techer")) return QStringLiteral("معلم %1").arg(first);
    if (table == QLatin1String("Tbl_base")) return QStringLiteral("پايه %1").arg(first);
    return table + QLatin1Char(' ') + rowKey;
}

// A value as the list shows it: a photo by its size, nothing as a dash.
QString valueWords(const QString& value, bool isNull)
{
    if (isNull) return QStringLiteral("—");
    static const QRegularExpression photo(QStringLiteral("^(\\d+) bytes sha256:([0-9a-f]{64})$"));
    const QRegularExpressionMatch m = photo.match(value);
    if (m.hasMatch()) return QStringLiteral("عکس %1 بايتي (%2)").arg(m.captured(1), m.captured(2).left(12));
    return value;
}

}  // namespace

std::optional<QDateTime> solarDayStart(const QString& date)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2})$"));
    const QRegularExpressionMatch m = form.match(latinDigits(date));
    if (!m.hasMatch()) return std::nullopt;
    const QCalendar jalali(QCalendar::System::Jalali);
    const QDate day = jalali.dateFromParts(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!day.isValid()) return std::nullopt;
    return day.startOfDay().toUTC();
}

QString solarText(const QString& at)
{
    QDateTime when = QDateTime::fromString(at, Qt::ISODate);
    if (!when.isValid()) return at;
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
    return words.value(action, action);
}

QString describe(const QString& action, const QString& table, const QString& rowKey, const QString& column,
                 const QString& oldValue, const QString& newValue)
{
    if (action == QLatin1String("restore")) return QStringLiteral("بازيابي نسخه پشتيبان %1").arg(newValue);
    if (action == QLatin1String("import")) return QStringLiteral("ورود اطلاعات از %1").arg(newValue);
    if (action == QLatin1String("upgrade"))
        return QStringLiteral("ارتقاي بانک اطلاعات: نسخه %1%2%3").arg(oldValue, kArrow, newValue);
    const QString change = valueWords(oldValue, oldValue.isNull()) + kArrow + valueWords(newValue, newValue.isNull());
    // A grade is said by its course and student alone.
    if (table == QLatin1String("Tbl_no") && column == QLatin1String("No"))
        return subject(table, rowKey) + QStringLiteral(": ") + change;
    return subject(table, rowKey) + QStringLiteral("، ") + columnWords(table, column) + QStringLiteral(": ") + change;
}

std::optional<engine::RowSet> changes(const Filter& filter, QString* why)
{
    QString where;
    QVariantList params;
    auto add = [&](const QString& condition) {
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + condition;
    };
    const QString student = latinDigits(filter.student), course = latinDigits(filter.course);
    bool ok = true;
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
        add(QStringLiteral("TableName IN ('Tbl_no', 'Tbl_select') AND RowKey = ?"));
        params << student + QLatin1Char('|') + course;
    } else if (!student.isEmpty()) {
        add(QStringLiteral("((TableName = 'Tbl_student' AND RowKey = ?) OR "
                           "(TableName IN ('Tbl_no', 'Tbl_select') AND RowKey LIKE ?))"));
        params << student << student + QStringLiteral("|%");
    } else if (!course.isEmpty()) {
        add(QStringLiteral("((TableName = 'Tbl_lessen' AND RowKey = ?) OR "
                           "(TableName IN ('Tbl_no', 'Tbl_select') AND RowKey LIKE ?))"));
        params << course << QStringLiteral("%|") + course;
    }
    for (const auto& [text, last] : {std::pair {filter.from, false}, std::pair {filter.to, true}}) {
        if (latinDigits(text).isEmpty()) continue;
        std::optional<QDateTime> start = solarDayStart(text);
        if (!start) {
            *why = QStringLiteral("تاريخ را به شکل 1405/10/11 وارد کنيد");
            return std::nullopt;
        }
        if (last) start = history::solarDayStart(text)->addDays(1);
        add(last ? QStringLiteral("At < ?") : QStringLiteral("At >= ?"));
        params << start->toString(Qt::ISODate);
    }
    data::Statement q(QStringLiteral("SELECT At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, "
                                     "NewValue FROM Tbl_history")
                          + where + QStringLiteral(" ORDER BY Hid DESC"),
                      params);
    engine::RowSet rows({QStringLiteral("At"), QStringLiteral("Clerk"), QStringLiteral("Workstation"),
                         QStringLiteral("Action"), QStringLiteral("What")});
    while (q.next()) {
        auto text = [&](int i) { return q.cell(i).isNull() ? QString() : q.cell(i).text(); };
        rows.append({solarText(text(0)), text(1), text(2), actionText(text(3)),
                     describe(text(3), text(4), text(5), text(6), text(7), text(8))});
    }
    return rows;
}

}  // namespace history

using namespace engine;

std::shared_ptr<const ReportLayout> DataReport4::layout()
{
    static const std::shared_ptr<const ReportLayout> built = [] {
        auto r = newLayout(QStringLiteral("DataReport4"), QStringLiteral("سابقه تغييرات"), 10800);
        const FontChoice tahoma {QStringLiteral("Tahoma"), 8.25, false};
        const FontChoice heading {QStringLiteral("Tahoma"), 9, true};
        r->reportHeader = {
            SectionKind::ReportHeader,
            QStringLiteral("Section4"),
            1134,
            {
                label("Label7", QStringLiteral("سابقه تغييرات"), 2268, 0, 6236, 570, Align::Center, heading),
                label("Label11", QStringLiteral("تاريخ گزارش:"), 1701, 567, 1134, 567, Align::Right, tahoma),
                label("Label10", QStringLiteral("%D"), 0, 567, 1701, 240, Align::Right, tahoma),
            }};
        r->pageHeader = {
            SectionKind::PageHeader,
            QStringLiteral("Section2"),
            450,
            {
                label("Label1", QStringLiteral("تاريخ و ساعت"), 8900, 100, 1900, 240, Align::Center, heading),
                label("Label2", QStringLiteral("کاربر"), 7700, 100, 1200, 240, Align::Center, heading),
                label("Label3", QStringLiteral("رايانه"), 6500, 100, 1200, 240, Align::Center, heading),
                label("Label4", QStringLiteral("کار"), 5600, 100, 900, 240, Align::Center, heading),
                label("Label5", QStringLiteral("شرح"), 0, 100, 5600, 240, Align::Center, heading),
                line("Line2", 0, 420, 10800),
            }};
        r->detail = {SectionKind::Detail,
                     QStringLiteral("Section1"),
                     330,
                     {
                         textBox("txtAt", "At", 8900, 0, 1900, 330, Align::Center, tahoma),
                         textBox("txtClerk", "Clerk", 7700, 0, 1200, 330, Align::Center, tahoma),
                         textBox("txtWorkstation", "Workstation", 6500, 0, 1200, 330, Align::Center, tahoma),
                         textBox("txtAction", "Action", 5600, 0, 900, 330, Align::Center, tahoma),
                         textBox("txtWhat", "What", 0, 0, 5600, 330, Align::Right, tahoma),
                     }};
        r->pageFooter = {SectionKind::PageFooter,
                         QStringLiteral("Section3"),
                         567,
                         {label("Label9", QStringLiteral("%p"), 4680, 200, 1440, 240, Align::Right, tahoma)}};
        r->reportFooter = {
            SectionKind::ReportFooter,
            QStringLiteral("Section5"),
            800,
            {
                line("Line1", 0, 0, 10800),
                label("Label8", QStringLiteral("تعداد تغييرات :"), 8900, 200, 1900, 570, Align::Right, tahoma),
                function("Function1", FunctionKind::Count, QString(), 8000, 200, 900, 570, Align::Right, tahoma),
            }};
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
    const ReportLayout& r = *layout();
    SheetLayout sheetLayout;
    sheetLayout.name = r.control("Section4", "Label7")->caption;
    sheetLayout.header =
        sheetLayout.name + QStringLiteral("   ") + r.control("Section4", "Label11")->caption + QLatin1Char(' ') + reportDate();
    sheetLayout.footer = r.control("Section5", "Label8")->caption + QLatin1Char(' ')
        + QString::number(document() ? document()->rows()->size() : 0);
    const std::pair<const char*, const char*> columns[] = {
        {"Label1", "At"}, {"Label2", "Clerk"}, {"Label3", "Workstation"}, {"Label4", "Action"}, {"Label5", "What"},
    };
    for (const auto& [heading, field] : columns)
        sheetLayout.columns.append({r.control("Section2", heading)->caption, QString::fromLatin1(field)});
    return sheetLayout;
}

HistoryWindow::HistoryWindow() : forms::Form(QStringLiteral("Frm_History")), m_rows(std::make_shared<RowSet>())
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

    Grid1 = new QTableWidget(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setLayoutDirection(Qt::RightToLeft);
    Grid1->setFont(vbFont(QStringLiteral("Tahoma"), 8.25));
    Grid1->setColumnCount(5);
    Grid1->setHorizontalHeaderLabels({QStringLiteral("تاريخ و ساعت"), QStringLiteral("کاربر"), QStringLiteral("رايانه"),
                                      QStringLiteral("کار"), QStringLiteral("شرح")});
    Grid1->horizontalHeader()->setStretchLastSection(true);
    Grid1->verticalHeader()->setVisible(false);
    Grid1->verticalHeader()->setDefaultSectionSize(22);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    placeTwips(Grid1, 240, 1575, 11400, 5800);
    setAccessibleCaption(Grid1, QStringLiteral("سابقه تغييرات"));
    lblCount = addLabel(this, QStringLiteral("lblCount"), QString(), 240, 7455, 11400, 300, 0x80000012,
                        vbFont(QStringLiteral("Tahoma"), 8.25));
    lblCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    connect(cmdShow, &QPushButton::clicked, this, [this] { guarded([this] { showChanges(); }); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (showChanges()) openReport();
        });
    });
    connect(cmdExcel, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (!showChanges()) return;
            // The spreadsheet is the printed list's, saved as every report saves one, on the
            // report's worker; the report lives until its export has ended, and the button
            // waits for it.
            auto report = std::make_unique<DataReport4>(m_rows);
            if (!report->exportExcel()) return;
            DataReport4* running = report.release();
            connect(running, &engine::ReportPreview::jobFinished, running, &QObject::deleteLater);
            cmdExcel->setEnabled(false);
            connect(running, &QObject::destroyed, this, [this] { cmdExcel->setEnabled(true); });
        });
    });
    connect(cmdExit, &QPushButton::clicked, this, [this] { unloadForm(); });
    for (QLineEdit* box : {txtSid, txtCid, txtFrom, txtTo})
        connect(box, &QLineEdit::returnPressed, this, [this] { guarded([this] { showChanges(); }); });
    silently([this] { showChanges(); });
}

void HistoryWindow::activated() {}

bool HistoryWindow::showChanges()
{
    QString why;
    std::optional<RowSet> found =
        history::changes({txtSid->text(), txtCid->text(), txtFrom->text(), txtTo->text()}, &why);
    if (!found) {
        forms::MsgBox(why, forms::vbExclamation);
        return false;
    }
    m_rows = std::make_shared<const RowSet>(std::move(*found));
    Grid1->setRowCount(m_rows->size());
    for (int row = 0; row < m_rows->size(); ++row) {
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(m_rows->text(row, column));
            item->setTextAlignment(column == 4 ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
            Grid1->setItem(row, column, item);
        }
    }
    Grid1->resizeColumnsToContents();
    Grid1->horizontalHeader()->setStretchLastSection(true);
    lblCount->setText(QStringLiteral("تعداد تغييرات: %1").arg(m_rows->size()));
    return true;
}

DataReport4* HistoryWindow::openReport()
{
    forms::unload(QStringLiteral("DataReport4"));
    auto* report = new DataReport4(m_rows);
    report->showModeless();
    return report;
}

}  // namespace reports
