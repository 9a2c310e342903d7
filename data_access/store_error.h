#pragma once
// Every failure of the database is a StoreError. The event handler that started the
// operation catches it at its edge (forms::guarded), shows message() to the clerk and
// leaves the window as it was. Each engine translates its own error codes into a Kind once
// (sqlite_engine.cpp for the file); the sentences are in store_messages.cpp.
#include <QString>
#include <stdexcept>

namespace data {

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        Missing,  // the database is not there or cannot be opened
        NotANumber,  // typed text for a number column is not a number
        Refused,  // the engine refused a read or a write for another reason
        NoSuchTable,  // a table, column or query the program needs is missing
        Duplicate,  // a row with the same key is stored already
        WrongType,  // a value does not fit its column's type
        NothingChanged,  // a write that should have changed one row changed none
        Busy,  // another program holds the database locked
        Damaged,  // the file is damaged or is not a database of the program
        DiskFull,  // no room to write
        ReadOnly,  // the file or its folder cannot be written
        IoFailed,  // reading or writing the file failed
        Unreachable,  // the database server cannot be reached
    };

    StoreError(Kind kind, QString message, QString detail = {});
    // The standard sentence of a kind that needs no names (not Missing, Damaged or NotANumber).
    static StoreError of(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    // One clear Persian sentence for the clerk.
    const QString& message() const { return m_message; }
    // The engine's own words, for tests and debugging; never shown alone.
    const QString& detail() const { return m_detail; }

private:
    Kind m_kind;
    QString m_message;
    QString m_detail;
};

}  // namespace data
