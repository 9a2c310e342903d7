#pragma once
// Statement: the one door into the records. Every read and write of the program (record
// cursors, grid sources, reports) runs through it, on the shared connection unless another
// is named:
//
//   Statement q("SELECT lname FROM Tbl_student WHERE Sid = ?", {sid});
//   while (q.next()) names << q.cell(0).text();
//
//   Statement w("UPDATE Tbl_no SET No = ? WHERE Sid = ? AND Cid = ?", {no, sid, cid});
//   w.run();   // rowsChanged(), lastInsertId() afterwards
//
// Values are always bound ('?' placeholders); typed text never becomes SQL. The statement is
// finished when it goes out of scope or reaches its end, so nothing stays open between events.
// Errors are StoreErrors, translated by the engine from its own codes.
#include "data_access/engine.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace data {

class Statement {
public:
    Statement(const QString& sql, const QVariantList& params = {});
    Statement(Connection& connection, const QString& sql, const QVariantList& params = {});
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    // Moves to the next row; false at the end (and ever after: a finished statement never
    // runs again).
    bool next() { return m_impl->step(); }
    // Runs to the end (a write); returns rowsChanged().
    qint64 run();
    // Runs a write that must change exactly one row; none (or more) is a StoreError of
    // kind NothingChanged with the given sentence, or the standard one.
    void runChangingOneRow(const QString& message = {});

    int columnCount() const { return m_impl->columnCount(); }
    QString columnName(int column) const { return m_impl->columnName(column); }
    // The current row's cell (valid until next()), and the same as a QVariant.
    Cell cell(int column) const { return m_impl->cell(column); }
    // The whole current row, out holding columnCount() cells.
    void cells(Cell* out) const { m_impl->cells(out); }
    template <class Visitor> decltype(auto) visit(int column, Visitor&& visitor) const
    {
        return data::visit(m_impl->cell(column), std::forward<Visitor>(visitor));
    }
    QVariant value(int column) const { return m_impl->cell(column).toVariant(); }

    qint64 rowsChanged() const { return m_impl->rowsChanged(); }
    qint64 lastInsertId() const { return m_impl->lastInsertId(); }

private:
    std::unique_ptr<PreparedStatement> m_impl;
};

// A write transaction on a connection: rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    Transaction();  // on the shared connection
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& m_connection;
    bool m_open = true;
};

}  // namespace data
