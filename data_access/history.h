#pragma once
// The history of the changes to the records (Tbl_history). The stores write it themselves:
// the file's triggers and the server's (history_triggers.cmake writes them), so that no path of
// the program can forget it. What the program adds here:
//
// - the functions the file's triggers call, registered on each connection to the file;
// - the one row a restore or an import writes for the whole of it (which file, its SHA-256,
//   how many rows each table then holds), for the file and for a server.
#include <QByteArray>
#include <QString>

struct sqlite3;

namespace data {

namespace pg {
class Session;
}

namespace history {

// Who is named in the file's history rows: the operating system's login name and the host.
QString clerkName();
QString hostName();

// Registers history_on(), history_clerk(), history_host() and history_photo() on a file's
// connection; recording false for a connection that builds a file from records.
void installFunctions(sqlite3* db, bool recording);

// A photo as the history names it: "<bytes> bytes sha256:<hex>".
QString photoText(const QByteArray& bytes);

// The SHA-256 of a file, in hex; empty when it cannot be read.
QByteArray fileSha256(const QString& path);

enum class Bulk { Restore, Import };

// The row counts of a file's record tables as the one row of a restore or an import names
// them (": Tbl_base 1, Tbl_lessen 12, ..."). Throws StoreError.
QByteArray tableCounts(sqlite3* db);

// Writes the one row of a restore or an import into a file's history, with the row counts
// its tables hold now: `counts` when given (tableCounts of a file whose records are the same
// as this one's, page for page), else counted here. Throws StoreError.
void writeBulkRow(sqlite3* db, Bulk action, const QString& fileName, const QByteArray& sha256,
                  const QByteArray& counts = {});

// On a server: starts a restore or import inside the connection's open transaction (its row
// writes are not recorded one by one), and ends it (the one row gets the counts). Throws
// StoreError.
void beginServerBulk(pg::Session& server, Bulk action, const QString& fileName, const QByteArray& sha256);
void endServerBulk(pg::Session& server);

// Writes the one row of an import on the program's shared connection (the file or a server),
// inside its open transaction and after the imported rows, whose own history rows stay: the
// counts are those the tables hold then. Throws StoreError.
void writeImportRow(const QString& fileName, const QByteArray& sha256);

// Sets the workstation the server's history names for this session (the host name).
void nameServerSession(pg::Session& server);

}  // namespace history
}  // namespace data
