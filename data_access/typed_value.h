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

// How an engine keeps a value it is given: whole numbers and truth values as Integer,
// floating numbers as Real, byte arrays as Bytes, anything else as its text.
enum class Storage { Null, Integer, Real, Bytes, Text };

inline Storage storageOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return Storage::Null;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool: return Storage::Integer;
    case QMetaType::Double:
    case QMetaType::Float: return Storage::Real;
    case QMetaType::QByteArray: return Storage::Bytes;
    default: return Storage::Text;
    }
}

}  // namespace data
