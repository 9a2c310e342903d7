#pragma once
// The records server's engine behind the door (engine.h): PostgreSQL through libpq.
//
// The program's SQL is the file's: '?' placeholders become $1, $2, ...; a quoted name
// ("No", [No]) is matched without regard to letter case, as the server's unquoted names are.
// Table and column names come back as the file spells them ("Tbl_no", "No"). A statement runs
// when it is made and its rows are read from the result it holds. A lost
// connection is an Unreachable store error; the next statement connects again.
#include "data_access/engine.h"

#include <QString>

#include <memory>

namespace data::pg {

// Connects to the server the conf at confPath names. Throws StoreError (the conf refused, the
// server unreachable).
std::unique_ptr<data::Connection> openServer(const QString& confPath);
// The same over a connection line (tests, tools).
std::unique_ptr<data::Connection> openServerLine(const QString& conninfo);

// The program's SQL in the server's dialect; *placeholders gets the number of values it takes.
QByteArray serverSql(const QString& sql, int* placeholders = nullptr);

}  // namespace data::pg
