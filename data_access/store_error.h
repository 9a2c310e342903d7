#pragma once
// Every failure of the database is a StoreError. The event handler that started the
// operation catches it at its edge (forms::guarded), shows message() to the clerk and
// leaves the window as it was.
#include <QString>
#include <stdexcept>

namespace data {

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        Missing,      // the database file is not there or cannot be opened
        NotANumber,   // typed text for a number column is not a number
        Refused,      // the engine refused a read or a write
        NoSuchTable,  // a table or query the program needs is missing
    };

    StoreError(Kind kind, QString message, QString detail = {});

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

} // namespace data
