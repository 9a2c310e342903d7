#pragma once
// The program's schema, described once: the six tables of the records, the history kept
// beside them and the query the class report card reads, each with its columns in declared
// order, their types, their keys and the titles the windows give them.
//
// The rows of this description, version 1 of the DDL of both engines (schema.sql,
// pg/schema.sql) and the history's table and triggers of version 2 are all written by the
// build from one list, data_access/schema_list.cmake. tst_schema holds this description
// against the tables both engines make, so the two cannot drift apart.
//
// What walks the tables comes from here: the backup's copy of the records
// (app/backup_records.h), the server's grants and locks over the six tables (tableList()),
// the program's spelling of the names the server folds to lower case, and the titles of the
// columns in the clerk's messages.
#include "data_access/engine.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

namespace data::schema {

struct Column {
    const char* name;  // as the file spells it; the server keeps it unquoted (lower case)
    ColumnType type;
    bool key = false;  // one of the table's primary key columns, the key in column order
    // NULL is refused: declared NOT NULL, or a key the records never hold without a value.
    bool notNull = false;
    const char* title = nullptr;  // UTF-8; what the windows call the column, where they name it
};

struct Table {
    const char* name;  // as the file spells it
    std::vector<Column> columns;  // in declared order

    // The column of that name, in any letter case; null when the table has none.
    const Column* column(QStringView name) const;
};

// The six tables of the records, in the order a backup copies them (a course before the
// teachers who teach it, a student before the courses chosen for him).
const std::vector<Table>& recordTables();
// The history of the changes (Tbl_history): it travels with the records but is not one of them.
const Table& historyTable();
// Query1, the view of one row per grade that the class report card reads; it has no key.
const Table& reportQuery();

// The six tables' names, "Tbl_base, Tbl_lessen, ...", for one statement over all of them.
QByteArray tableList();

// The program's spelling of a name as a server gives it (folded to lower case): one of the
// six tables or Query1 as the file spells it, any other table as it came.
QString tableSpelling(const QString& folded);
// The same for a column of `table` (one of the six or Query1, or null): as that table spells
// it; a column of no such table (an expression, another table) as the first of the six
// tables that has it spells it; any other name as it came. The teachers' course column stays
// "cid" only where the teachers' table gives it.
QString columnSpelling(const QString& folded, const Table* table);
// The table of the six or Query1 of that name, in any letter case; null otherwise.
const Table* recordTableOrQuery(QStringView name);

// The title of a column in the clerk's messages (the column of that name in any of the six
// tables, any letter case), or the name itself where the windows give it none.
QString columnTitle(const QString& column);

}  // namespace data::schema
