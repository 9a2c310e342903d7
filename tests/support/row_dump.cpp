/*
 * Gives dumps from different stores one row order and one spelling per cell, so that they compare
 * as plain text.
 */
#include "tests/support/row_dump.h"

namespace testing_support {

const QList<QPair<QString, QString>>& tableKeys()
{
    static const QList<QPair<QString, QString>> keys = {
        {"Tbl_base", "Bid"},    {"Tbl_lessen", "Cid"},      {"Tbl_techer", "Tid"},
        {"Tbl_student", "Sid"}, {"Tbl_select", "Sid, Cid"}, {"Tbl_no", "Sid, Cid"},
    };
    return keys;
}

QString cellText(const QVariant& value)
{
    // Comes first, as a typed null would otherwise read as an empty cell.
    if (value.isNull()) return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::QByteArray) return QString::fromLatin1(value.toByteArray().toHex());
    return value.toString();
}

}  // namespace testing_support
