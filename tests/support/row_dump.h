#pragma once
// The rows of the records as text, for comparing the records of two places (the live data, a
// backup file, a server): one line a row, "Table|cell|cell|...", each table in its keys' order.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace data {
class Connection;
}

namespace testing_support {

// The program's six tables, each with the columns that order its rows.
const QList<QPair<QString, QString>>& tableKeys();

// One cell as a dump shows it: NULL for a null, a photo's bytes in hex, anything else as text.
QString cellText(const QVariant& value);

// Every row of the six tables on a connection, in key order; a table that cannot be read is
// one line naming why.
QStringList dumpRows(data::Connection& connection);
// The same of a database file, through a connection of its own (the program's opening); one
// line naming why when the file does not open.
QStringList dumpFile(const QString& path);

}  // namespace testing_support
