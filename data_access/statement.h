#pragma once
// A statement on the shared connection, straight through the engine (the hot paths: look-ups
// and list refreshes). Finalized when it goes out of scope, so nothing stays open between
// events. Errors are StoreErrors.
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace data {

class Statement {
public:
    Statement(const QString& sql, const QVariantList& params);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Moves to the next row; false at the end.
    bool next();
    int columnCount() const;
    QString columnName(int column) const;
    QVariant value(int column) const;
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    [[noreturn]] void fail(const char* what) const;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_sql;
};

} // namespace data
