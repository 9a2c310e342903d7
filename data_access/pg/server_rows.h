#pragma once
// The two sides of a records copy (backup/records.h) over a records server: the rows of the
// six tables read from the server, and rows stored into it. Both run inside whatever
// transaction the connection's owner holds, so a backup reads one snapshot and a restore
// replaces everything at once.
#include "data_access/backup/backup.h"
#include "data_access/backup/records.h"

#include <functional>

namespace data::pg {

class Session;

class ServerRowSource : public records::RowSource {
public:
    explicit ServerRowSource(Session& server) : m_server(server) {}
    ~ServerRowSource() override;
    bool open(const records::Table& table, QString* why) override;
    bool next(records::Row* row, QString* why) override;
    bool mayHoldHistory() const override { return true; }

private:
    Session& m_server;
    QByteArray m_sql;
    bool m_reading = false;
};

class ServerRowSink : public records::RowSink {
public:
    explicit ServerRowSink(Session& server) : m_server(server) {}
    bool begin(const records::Table& table, QString* why) override;
    bool write(const records::Row& row, QString* why) override;
    bool end(QString* why) override;

private:
    Session& m_server;
    QByteArray m_insert;
};

// The six tables' names, for the statements that take them all at once (LOCK, DELETE).
QByteArray tableList();

// Backup and restore when the records live on a server (backupDatabase and restoreDatabase
// come here when the server conf names a server; the tool and tests call the
// Records forms with a connection of their own).
//
// A backup is the one backup format, an SQLite file of the program's schema, written from one
// snapshot of the server. A restore checks the chosen file as every restore does; then,
// holding the six tables against every other writer, it writes the server's records to
// safetyCopy (when given: every write that committed before is in it), replaces them with the
// file's records and commits once: other clerks see the old records or the new, never a
// mixture, and a failure anywhere leaves the server's records as they were. The server's
// history stays; the replacement adds one row to it, "restore" (or "import" when no
// safetyCopy is given: the tool's import), naming the file. beforeCommit,
// when given, runs just before that commit.
backup::BackupResult backupOnServer(const QString& target, const backup::BackupProgress& progress = {});
backup::BackupResult restoreOnServer(const QString& source, const backup::BackupProgress& progress = {});
backup::BackupResult backupServerRecords(Session& server, const QString& target,
                                         const backup::BackupProgress& progress = {});
backup::BackupResult restoreServerRecords(Session& server, const QString& source, const QString& safetyCopy,
                                          const backup::BackupProgress& progress = {},
                                          const std::function<void()>& beforeCommit = {});

}  // namespace data::pg
