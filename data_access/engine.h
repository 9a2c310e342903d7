#pragma once
// The engine behind the one door into the records: an abstract connection and statement,
// with one implementation per engine (sqlite_engine.* for the database file). Nothing above
// data_access/ sees this header's implementations; windows, reports and the backup's records
// step use data::Statement, RecordCursor and GridSource, which run on Database::shared().
//
// A second engine is a second pair of classes behind these two interfaces:
//   - Connection::prepare() compiles SQL with bound values ('?' placeholders, numbered in
//     order) and returns a PreparedStatement; nothing is ever spliced into the SQL text.
//   - PreparedStatement::step() moves to the next row; cell() gives typed access to the
//     current row's columns (valid until the next step); rowsChanged() and lastInsertId()
//     report on a write once step() has returned false.
//   - tableInfo() is the schema introspection the record cursor needs: the table's name as
//     the engine spells it, its columns with their declared types, the expressions that
//     identify one row and the table's natural order.
//   - Every failure is thrown as a StoreError, translated once, inside the implementation,
//     from the engine's own error codes (never from its message text) into a Kind; the clerk's
//     sentence for each Kind comes from store_messages.cpp.
// Which engine the program uses is decided in one place, Database::shared() (database.cpp).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace data {

enum class CellType : quint8 { Null, Integer, Real, Text, Blob };

// One cell of the current row. Text is UTF-8; text and bytes point into the engine's own
// buffer and stay valid until the statement moves on.
struct Cell {
    CellType type = CellType::Null;
    qsizetype size = 0;  // of text and bytes
    union {
        qint64 integer = 0;
        double real;
        const char* data;  // text and bytes
    };

    bool isNull() const { return type == CellType::Null; }
    QString text() const;  // text as stored; numbers in their shortest form; "" for Null and bytes
    QByteArray bytes() const;  // the bytes of a text or blob cell
    QVariant toVariant() const;  // qint64, double, QString, QByteArray or a null QVariant
};

// Calls the visitor with what the cell holds: nullptr for Null, a qint64, a double, or one
// of the two views below (text stays UTF-8, as the engine keeps it).
struct TextView {
    const char* data;
    qsizetype size;
};
struct BlobView {
    const char* data;
    qsizetype size;
};
template <class Visitor> decltype(auto) visit(const Cell& cell, Visitor&& visitor)
{
    switch (cell.type) {
    case CellType::Integer: return visitor(cell.integer);
    case CellType::Real: return visitor(cell.real);
    case CellType::Text: return visitor(TextView {cell.data, cell.size});
    case CellType::Blob: return visitor(BlobView {cell.data, cell.size});
    case CellType::Null: break;
    }
    return visitor(nullptr);
}

// The type a column was declared with, as the record cursor converts typed text for it.
enum class ColumnType : quint8 { Integer, Real, Text, Blob };

struct ColumnInfo {
    QString name;  // as the engine spells it
    ColumnType type = ColumnType::Text;
};

struct TableInfo {
    QString name;  // as the engine spells it; empty when there is no such table
    QList<ColumnInfo> columns;  // in declared order
    // SQL expressions whose values identify one row (a key column, or the engine's own row
    // number). An expression that is also a column name takes the new value when that
    // column is written; any other keeps its value, and after an insert takes lastInsertId().
    QStringList rowKey;
    QString order;  // ORDER BY text for the table's natural order
};

// A table or column name as SQL text: in double quotes, a quote inside it doubled.
QString quotedName(const QString& name);

class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;
    virtual bool step() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual Cell cell(int column) const = 0;
    // Every cell of the current row into out[0 .. columnCount()), in one call (lists).
    virtual void cells(Cell* out) const
    {
        for (int i = 0, n = columnCount(); i < n; ++i) out[i] = cell(i);
    }
    virtual qint64 rowsChanged() const = 0;
    virtual qint64 lastInsertId() const = 0;
};

// What the records were at one moment, as far as an engine can tell without reading them:
// two equal stamps of one connection mean that nothing was written in between, by this
// connection or any other. known is false where the engine cannot tell (a server).
struct WriteStamp {
    bool known = false;
    quint64 connection = 0;  // which opening of the connection: another opening, another count
    qint64 othersVersion = 0;  // moves when another connection commits
    qint64 ownChanges = 0;  // rows this connection has changed since it opened
    bool operator==(const WriteStamp& o) const
    {
        return known && o.known && connection == o.connection && othersVersion == o.othersVersion
            && ownChanges == o.ownChanges;
    }
    bool operator!=(const WriteStamp& o) const { return !(*this == o); }
};

class Connection {
public:
    virtual ~Connection() = default;
    // The stamp of the records now (known false by default). Throws StoreError.
    virtual WriteStamp writeStamp() { return {}; }
    // Throws StoreError; the SQL is the program's own, the values are bound.
    virtual std::unique_ptr<PreparedStatement> prepare(const QString& sql, const QVariantList& params) = 0;
    virtual TableInfo tableInfo(const QString& table) = 0;
    // A transaction that takes the write lock at once, so that it never fails halfway for
    // another writer; commit and rollback end it.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual QString engineName() const = 0;
};

}  // namespace data
