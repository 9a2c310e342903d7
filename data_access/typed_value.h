#pragma once
// Conversion of typed text to the number columns, and of stored values back to the text
// a clerk typed. Blanks around a number are ignored; anything else that is not a number
// is a StoreError naming the column.
#include <QString>
#include <QVariant>

namespace data {

// A whole number for a key column ("12" -> 12; "12abc", "1 or 1=1", "" -> StoreError).
qint64 toKey(const QString& text, const QString& column);
// A decimal with '.' for vahed and No ("18.5" -> 18.5; "18,5", "abc" -> StoreError).
double toDecimal(const QString& text, const QString& column);

// The text a box or grid cell shows for a stored value: 15 -> "15", 18.5 -> "18.5",
// Null -> "", text as stored.
QString displayText(const QVariant& value);
// The text of a stored decimal: 15.0 -> "15", 18.5 -> "18.5".
QString decimalText(double value);

// The Persian name of a column, used in messages ("Cid" -> "کد درس").
QString columnTitle(const QString& column);

} // namespace data
