#pragma once
// Records in, records out: the rows of the six tables of the school database, read by column
// name from one store and written into another that has the program's own schema.
//
// A restore never adopts the schema of the file it reads (its triggers, views, declared types,
// constraints): it brings in the records only, each value fitted to the program's column types.
// The step knows nothing of files or engines. A store takes part through two small interfaces:
//
//   RowSource  reads the rows of one table, giving for every row one value per column of the
//              program's table, in the order of recordTables(); the source finds its columns by
//              name, without regard to letter case, and ignores any other column it has.
//   RowSink    stores the rows of one table into a store of the program's schema; everything
//              a sink stores becomes visible only when its owner commits it.
//
// Values travel as QVariant: an invalid (null) QVariant for NULL, qint64 for a whole number,
// double for a fraction, QString for text, QByteArray for bytes. copyRecords() fits every value
// to its column (fitValue) before the sink sees it, so a sink of any engine receives only values
// of the column's own type.
//
// SqliteRowSource and SqliteRowSink are the two sides over an SQLite connection.
#include "data_access/engine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace data {
class Connection;
class Statement;
}  // namespace data

namespace data::records {

// A column's type is the engine door's (data::ColumnType, engine.h).

struct Column {
    const char* name;
    ColumnType type;
    bool notNull = false;
};

struct Table {
    const char* name;
    std::vector<Column> columns;
};

// The six tables and their columns, in the order they are copied.
const std::vector<Table>& recordTables();

// The history of the changes (Tbl_history), which travels with the records in a backup but is
// not one of them: a file without it (of an older version, or another program's) has none.
const Table& historyTable();

using Row = QVariantList;

class RowSource {
public:
    virtual ~RowSource() = default;
    // Starts reading the rows of table; false (with *why) when the source cannot give them,
    // for example because it lacks a column.
    virtual bool open(const Table& table, QString* why) = 0;
    // The next row into *row; false at the end of the table, or on an error with *why set.
    virtual bool next(Row* row, QString* why) = 0;
    // Whether the source may hold the history (historyTable()) after the six tables: a store
    // of this program does; another program's file (a Jet file) never does.
    virtual bool mayHoldHistory() const { return false; }
};

class RowSink {
public:
    virtual ~RowSink() = default;
    // Makes the sink ready for the rows of table; the table is empty then.
    virtual bool begin(const Table& table, QString* why) = 0;
    // Stores one row (values already fitted to the columns). False with *why when the store
    // refuses it, for example a key that is there already.
    virtual bool write(const Row& row, QString* why) = 0;
    // The last row of the table has been written.
    virtual bool end(QString* why) = 0;
};

// Fits a value to a column under the program's type rules: whole numbers for integer
// columns (a fraction-typed value only when it is whole), any number for real columns, text
// for text columns and bytes for the photo column; NULL unless the column is NOT NULL.
// False when the value does not fit; *value then stays as it was.
bool fitValue(const Column& column, QVariant* value);

// Told after every row with the bytes of values copied so far; returning false cancels.
using CopyProgress = std::function<bool(qint64 bytes)>;

enum class CopyResult { Copied, Refused, Cancelled };

// Copies every row of every table of recordTables() from source to sink, refusing at the
// first value that does not fit or row that the sink refuses. Nothing is committed here.
CopyResult copyRecords(RowSource& source, RowSink& sink, QString* why, const CopyProgress& progress = {});

// Copies the rows of the history from source to sink, when the source has a history (a
// source that may hold none, or has no such table, gives none: Copied). Nothing is committed
// here.
CopyResult copyHistory(RowSource& source, RowSink& sink, QString* why);

// The SQLite side of a copy: reads the tables of an open SQLite connection (the door's,
// data_access/engine.h) by column name.
class SqliteRowSource : public RowSource {
public:
    explicit SqliteRowSource(data::Connection& db);
    ~SqliteRowSource() override;
    bool open(const Table& table, QString* why) override;
    bool next(Row* row, QString* why) override;
    bool mayHoldHistory() const override { return true; }

private:
    data::Connection& m_db;
    std::unique_ptr<data::Statement> m_rows;
    const Table* m_table = nullptr;
};

// Writes into an open SQLite connection that has the program's schema, inside whatever
// transaction its owner holds.
class SqliteRowSink : public RowSink {
public:
    explicit SqliteRowSink(data::Connection& db);
    ~SqliteRowSink() override;
    bool begin(const Table& table, QString* why) override;
    bool write(const Row& row, QString* why) override;
    bool end(QString* why) override;

private:
    data::Connection& m_db;
    QString m_insert;  // the INSERT of the table's columns, one bound value each
    const Table* m_table = nullptr;
};

// The program's schema (version 1, as the build writes it from schema_list.cmake) as it embeds it: tables, indexes,
// the query Query1 and the grade levels the installed database starts with.
const char* schemaText();

}  // namespace data::records
