#pragma once
// Backup and restore of the school database (the engine behind Form14 and Form15).
//
// Both directions go through SQLite's online backup API on the program's own connection,
// never through a byte copy of the live file: opening and closing another descriptor on a
// database the process holds open would drop every lock SQLite holds on it.
//
//  - A backup is written to a temporary file beside the chosen target and renamed into
//    place only once it is complete, so a failure leaves the target as it was.
//  - A restore first checks that the chosen file is a database of this program, then saves
//    the live data to data/DataBase.before-restore.mdb, then copies the chosen database INTO
//    the live connection in one write transaction: it either replaces everything or, on any
//    failure, leaves the live data exactly as it was. Every window and list that reads
//    afterwards sees the restored rows, since they all use that one connection.
//
// None of these functions throws; a failure is a false result with the engine's words in
// *detail (for tests and debugging, never shown to the clerk alone).
#include <QString>

namespace app {

// The copy of the live data that a restore keeps before replacing it, so a clerk who
// restored the wrong backup can restore this file and get back what was there.
QString safetyCopyPath();

// Writes a complete, consistent copy of the live database to target, replacing a file that
// is there. Refuses the live database file itself (and its journal) as a target.
bool backupDatabase(const QString& target, QString* detail = nullptr);

// Whether the file at path is a database of this program: an SQLite file in rollback-journal
// mode that passes the integrity check and holds the six tables with their columns and the
// query Query1. The file is opened read-only; nothing is created or changed beside it.
bool isProgramDatabase(const QString& path, QString* detail = nullptr);

// Replaces the live data with the database at source, after checking it and saving the
// live data to safetyCopyPath(). On failure the live data stays exactly as it was.
bool restoreDatabase(const QString& source, QString* detail = nullptr);

} // namespace app
