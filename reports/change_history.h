#pragma once
// Frm_History, "سابقه تغييرات": the history of the changes to the records (Tbl_history),
// newest first, filtered by a student's number, a course's code and a Solar Hijri date
// range; each change in the program's words ("نمره درس 11 دانش آموز 512: 15 → 18"), with
// its date and time in Solar Hijri, its clerk and workstation. It prints the list through
// the report engine (DataReport4: preview, print, PDF) and saves it as a spreadsheet.
#include "data_access/database.h"
#include "reports/engine/preview_window.h"
#include "reports/engine/row_set.h"

#include "forms/form.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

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

// The condition a filter puts on Tbl_history (SQL with '?' placeholders, empty: every row)
// and its values; nullopt when a field is not a number or a date (*why says which).
struct Query {
    QStringList conditions;
    QVariantList params;
    QString where() const;  // " WHERE a AND b", or empty
};
std::optional<Query> queryOf(const Filter& filter, QString* why);

// Every change the filter picks, newest first: columns At (Solar Hijri), Clerk, Workstation,
// Action, What (the printed list and the spreadsheet hold them all). Throws data::StoreError;
// a filter field that is not a number or a date is refused with *why set (nothing read).
std::optional<engine::RowSet> changes(const Filter& filter, QString* why);

// The changes of a query for the window's grid, read a page at a time as the grid scrolls
// (newest first, each page the next older ones by Hid), so that a school with millions of
// changes sees the newest at once. Each row is put in words only when the grid shows it.
class ChangesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPage = 200;
    explicit ChangesModel(QObject* parent = nullptr);
    // Shows the first page of the query's changes. Throws data::StoreError (the rows shown
    // stay as they were).
    void setQuery(const Query& query);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // Reads the next page; a store failure is said to the clerk once, and the list ends there.
    void fetchMore(const QModelIndex& parent) override;
    // One shown cell in words (At, Clerk, Workstation, Action, What).
    QString text(int row, int column) const;

private:
    struct Change {
        qint64 hid = 0;
        QString cells[9];  // At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue
    };
    // The page of the query's changes after `last` (null: the newest); throws data::StoreError.
    static std::vector<Change> readPage(const Query& query, const Change* last);
    const QString* shown(int row) const;

    Query m_query;
    std::vector<Change> m_changes;
    // The rows' words, made when first shown.
    mutable std::vector<std::unique_ptr<QString[]>> m_words;
    bool m_atEnd = true;
};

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
    ~HistoryWindow() override;

    QGroupBox* Frame1;
    QLineEdit* txtSid;
    QLineEdit* txtCid;
    QLineEdit* txtFrom;
    QLineEdit* txtTo;
    QPushButton* cmdShow;
    QPushButton* cmdPrint;
    QPushButton* cmdExcel;
    QPushButton* cmdExit;
    QTableView* Grid1;
    QLabel* lblCount;

    // The changes the grid shows, read as it scrolls.
    history::ChangesModel* changesShown() const { return m_model; }
    // Shows the changes the filter boxes name, the newest first, at once; their count
    // follows when it is counted (apart, on the file). False when a box is refused.
    bool showChanges();
    // The report of every change the shown filter picks, opened as the print button opens it.
    DataReport4* openReport();

protected:
    void activated() override;

private:
    void fitColumns(int first, int end, bool afresh);
    void countChanges(const history::Query& query);
    void stopCounting();
    void showCount(quint64 generation, qint64 count);

    history::ChangesModel* m_model;
    history::Filter m_filter;  // the one the grid shows
    QHash<QString, int> m_widths;  // of the names measured for fitColumns
    // The count of the changes shown: on the file in a thread of its own, over a read-only
    // connection that a new filter or the window's closing interrupts.
    std::thread m_counter;
    std::shared_ptr<data::SideCount> m_count;  // the counter's read, which stopCounting() stops
    quint64 m_countGeneration = 0;
};

}  // namespace reports
