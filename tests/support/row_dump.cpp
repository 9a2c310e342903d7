/*
 * Turns the six record tables into lines of text, so that two stores can be compared as string
 * lists. dumpFile opens a file and hands its connection to dumpRows, which follows the order of
 * tableKeys and formats each cell with cellText; a StoreError becomes a line of the dump.
 */
#include "tests/support/row_dump.h"

#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"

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
    if (value.isNull()) return QStringLiteral("NULL");
    if (value.typeId() == QMetaType::QByteArray) return QString::fromLatin1(value.toByteArray().toHex());
    return value.toString();
}

QStringList dumpRows(data::Connection& connection)
{
    QStringList lines;
    for (const auto& [table, key] : tableKeys()) {
        // The try sits inside the loop, so one unreadable table does not end the dump; rows read
        // before the failure stay in front of its error line.
        try {
            data::Statement q(connection, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, key));
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.columnCount(); ++i) cells << cellText(q.value(i));
                lines << table + QLatin1Char('|') + cells.join(QLatin1Char('|'));
            }
        } catch (const data::StoreError& e) {
            lines << table + QStringLiteral(": ") + e.detail();
        }
    }
    return lines;
}

QStringList dumpFile(const QString& path)
{
    try {
        // The temporary connection lives until this full expression ends, so dumpRows can use it
        // throughout.
        return dumpRows(*data::openSqliteFile(path));
    } catch (const data::StoreError& e) {
        return {QStringLiteral("cannot open ") + path + QStringLiteral(": ") + e.detail()};
    }
}

}  // namespace testing_support
