#pragma once
// Frm_History, "سابقه تغييرات": the history of the changes to the records (Tbl_history),
// newest first, filtered by a student's number, a course's code and a Solar Hijri date
// range; each change in the program's words ("نمره درس 11 دانش آموز 512: 15 → 18"), with
// its date and time in Solar Hijri, its clerk and workstation. It prints the list through
// the report engine (DataReport4: preview, print, PDF) and saves it as a spreadsheet.
#include "reports/engine/preview_window.h"
#include "reports/engine/row_set.h"

#include "forms/form.h"

#include <QDateTime>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace reports {

namespace history {

// The filter of the window; an empty field does not filter.
struct Filter {
    QString student;  // a student's number
    QString course;  // a course's code
    QString from;  // Solar Hijri dates, yyyy/MM/dd, both ends included
    QString to;
};

// A Solar Hijri date (yyyy/MM/dd, Persian or Latin digits) as the start of that day in UTC;
// nullopt when it is no such date.
std::optional<QDateTime> solarDayStart(const QString& date);
// A stored moment ("2027-01-01T19:21:35Z") in Solar Hijri at the machine's local time:
// "1405/10/11 22:51:35".
QString solarText(const QString& at);
// One change in the program's words.
QString describe(const QString& action, const QString& table, const QString& rowKey, const QString& column,
                 const QString& oldValue, const QString& newValue);
// The action in Persian ("ثبت", "تغيير", ...).
QString actionText(const QString& action);

// The changes the filter picks, newest first: columns At (Solar Hijri), Clerk, Workstation,
// Action, What. Throws data::StoreError; a filter field that is not a number or a date is
// refused with *why set (nothing read).
std::optional<engine::RowSet> changes(const Filter& filter, QString* why);

}  // namespace history

// The printed list of the changes the window shows.
class DataReport4 : public engine::ReportPreview {
    Q_OBJECT
public:
    explicit DataReport4(std::shared_ptr<const engine::RowSet> rows, const engine::PrintContext& context = {});
    static std::shared_ptr<const engine::ReportLayout> layout();
    engine::SheetLayout sheet() const override;
};

class HistoryWindow : public forms::Form {
    Q_OBJECT
public:
    HistoryWindow();

    QGroupBox* Frame1;
    QLineEdit* txtSid;
    QLineEdit* txtCid;
    QLineEdit* txtFrom;
    QLineEdit* txtTo;
    QPushButton* cmdShow;
    QPushButton* cmdPrint;
    QPushButton* cmdExcel;
    QPushButton* cmdExit;
    QTableWidget* Grid1;
    QLabel* lblCount;

    // The rows shown now.
    const engine::RowSet& rows() const { return *m_rows; }
    // Reads the changes the filter boxes name and shows them; false when a box is refused.
    bool showChanges();
    // The report of the rows shown, opened as the print button opens it.
    DataReport4* openReport();

protected:
    void activated() override;

private:
    std::shared_ptr<const engine::RowSet> m_rows;
};

}  // namespace reports
