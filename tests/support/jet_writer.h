#pragma once
// A small writer of Jet 3 and Jet 4 (Access) database files, for tests and benchmarks only:
// nothing on this system writes such files, and the school's old program kept its records in
// one. It writes what a reader needs and nothing more: the header page, the catalog table
// MSysObjects (page 2), one definition page per table, data pages, long-value pages (single
// rows and chains) and type-0 usage maps. No indexes, no properties, no free-space upkeep.
// Pages go to the file as they are made, so a file of gigabytes takes little memory.
//
// Values: qint64 for the whole-number kinds, double for Double and Date (a day number, days
// since 1899-12-30), QString for Text and Memo, QByteArray for Ole, invalid QVariant for Null.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace testsupport::jet {

enum class Version { Jet3, Jet4 };
enum class Kind { Byte, Int, Long, Double, Date, Text, Memo, Ole };

struct Column {
    QString name;
    Kind kind;
    int chars = 255;  // the longest text of a Text column
};

class Writer {
public:
    Writer(const QString& path, Version version);
    ~Writer();
    // Adds a table; next() gives its rows one by one and returns false after the last.
    bool addTable(const QString& name, const QList<Column>& columns, const std::function<bool(QVariantList*)>& next);
    bool addTable(const QString& name, const QList<Column>& columns, const QList<QVariantList>& rows);
    // Writes the catalog and the definitions; the file is complete then.
    bool finish();
    QString error() const { return m_error; }

private:
    struct TableDef {
        QString name;
        QList<Column> columns;
        quint32 tdefPage = 0;
        quint32 firstDataPage = 0;
        quint32 dataPages = 0;
        quint32 rows = 0;
        bool system = false;
    };
    quint32 newPage(const QByteArray& page);
    QByteArray encodeText(const QString& text, bool* compressible = nullptr) const;
    QByteArray longValue(const QByteArray& bytes);
    bool encodeRow(const TableDef& t, const QVariantList& row, QByteArray* out);
    bool writeRows(TableDef* t, const std::function<bool(QVariantList*)>& next);
    QByteArray tdefPage(const TableDef& t, quint32 usageRow, quint32 freeRow) const;
    QByteArray dataPageHeader(quint32 tdef) const;
    bool fail(const QString& why);

    QFile m_file;
    Version m_version;
    int m_pageSize;
    quint32 m_pages = 0;
    QList<TableDef> m_tables;
    QString m_error;
};

// The bytes Access keeps for a picture put in an OLE field: its object header (0x151C, the
// names "Bitmap Image" and "Paint.Picture") and an OLE1 stream whose native data is the file.
QByteArray oleWrapped(const QByteArray& picture);

// Day number of a date (days since 1899-12-30), time as a fraction of the day.
double dayNumber(int year, int month, int day, int seconds = 0);

}  // namespace testsupport::jet
