#pragma once
// The rows of the records as text, for comparing the records of two places (the live data, a
// backup file, a server): one line a row, "Table|cell|cell|...", each table in its keys' order.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace testing_support {

// The program's six tables, each with the columns that order its rows.
const QList<QPair<QString, QString>>& tableKeys();

// One cell as a dump shows it: NULL for a null, a photo's bytes in hex, anything else as text.
QString cellText(const QVariant& value);

}  // namespace testing_support
