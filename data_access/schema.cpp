/*
 * Holds the generated table descriptions as constants built on first use and answers questions
 * about names from them. Look-ups by folded name go through one index, also built once, whose keys
 * are lower-case names and whose table pointers lead into those constants, which stay unchanged
 * while the program runs. Titles and the list of table names are gathered by walking the tables
 * directly.
 */
#include "data_access/schema.h"

#include <QHash>

namespace data::schema {

namespace {

// Folded (lower-case) names to the file's spelling, built once from the description.
struct Spellings {
    QHash<QString, const Table*> tables;  // the six and Query1
    QHash<QString, QString> anyColumn;  // the first of the six tables that has the name
    QHash<const Table*, QHash<QString, QString>> columns;  // each of the six and Query1
};

const Spellings& spellings()
{
    static const Spellings s = [] {
        Spellings out;
        auto add = [&out](const Table& t) {
            out.tables.insert(QString::fromLatin1(t.name).toLower(), &t);
            QHash<QString, QString>& own = out.columns[&t];
            for (const Column& c : t.columns)
                own.insert(QString::fromLatin1(c.name).toLower(), QString::fromLatin1(c.name));
        };
        for (const Table& t : recordTables()) {
            add(t);
            for (const Column& c : t.columns) {
                const QString folded = QString::fromLatin1(c.name).toLower();
                // A later table with the same column name must not replace the first one's
                // spelling, and insert() on a QHash would overwrite it.
                if (!out.anyColumn.contains(folded)) out.anyColumn.insert(folded, QString::fromLatin1(c.name));
            }
        }
        add(reportQuery());
        return out;
    }();
    return s;
}

}  // namespace

const Column* Table::column(QStringView name) const
{
    for (const Column& c : columns)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// The rows of the three come from the schema's one list (schema_list.cmake), as the build
// writes them.
const std::vector<Table>& recordTables()
{
    static const std::vector<Table> tables =
#include "record_tables.inc"
        ;
    return tables;
}

const Table& historyTable()
{
    static const Table table =
#include "history_table.inc"
        ;
    return table;
}

const Table& reportQuery()
{
    static const Table query =
#include "report_query.inc"
        ;
    return query;
}

QByteArray tableList()
{
    QByteArray out;
    for (const Table& t : recordTables()) {
        if (!out.isEmpty()) out += ", ";
        out += t.name;
    }
    return out;
}

const Table* recordTableOrQuery(QStringView name) { return spellings().tables.value(name.toString().toLower()); }

// The key is looked up as given, so the caller has to fold it first: Tbl_lessen with its capital
// finds nothing and comes back unchanged.
QString tableSpelling(const QString& folded)
{
    const Table* t = spellings().tables.value(folded);
    return t ? QString::fromLatin1(t->name) : folded;
}

QString columnSpelling(const QString& folded, const Table* table)
{
    const Spellings& s = spellings();
    if (table) {
        // The history table is not indexed, so passing it ends in the fallback below, as null
        // does.
        const auto own = s.columns.constFind(table);
        if (own != s.columns.constEnd()) {
            const auto spelt = own->constFind(folded);
            if (spelt != own->constEnd()) return *spelt;
        }
    }
    return s.anyColumn.value(folded, folded);
}

QString columnTitle(const QString& column)
{
    // A table that has the column but gives it no title does not end the search; a later table may
    // still title it.
    for (const Table& t : recordTables())
        if (const Column* c = t.column(column); c && c->title) return QString::fromUtf8(c->title);
    return column;
}

}  // namespace data::schema
