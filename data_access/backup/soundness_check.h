#pragma once
// The soundness check of a database file made of many records, on several read-only
// connections side by side.
//
// The engine's full integrity check is its quick check plus two more things: that every
// index holds exactly the entries its table's rows make, and that no two entries of a
// UNIQUE index have the same key. Here all of it runs on several read-only connections side
// by side:
//   - the quick check of each table with its indexes (each tree's order, its cells and
//     overflow chains, the declared types of strict tables, NOT NULL), and of the schema
//     table, one job each, the largest first;
//   - the page accounting the per-table form leaves out: the pages of every tree (the dbstat
//     table), the free list (read through the engine's own handle of the file) and the lock
//     page must together hold every page of the file exactly once;
//   - every index compared with its table: each side is read in ranges of its key (the table
//     in row-number ranges, the index along its first column), each entry (the index's
//     columns and the row number) hashed twice with two independent 64-bit mixes, and the
//     counts and both sums of the two sides must agree; a missing, extra or changed entry
//     changes both sums but for a chance of about 2^-128;
//   - UNIQUE: the index side is read in its own order and each entry of a unique index
//     compared with the one before it.
// A file with auto-vacuum, or an engine without dbstat, gets the whole-file quick check on
// one connection instead of the per-table ones and the page accounting.
//
// Files whose schema this cannot check this way (an index on an expression or with a WHERE
// clause, a table without row numbers) get the engine's full integrity check instead.
// Every connection must see the same data: the caller holds a read lock on the file (no
// writer can commit) from before the check until after it.
#include <QString>

#include <atomic>

namespace data::backup {

// True when the file's every table and index is sound; otherwise false with *why
// ("damaged: ...", or "integrity check: interrupted" when cancel was set).
bool checkSideBySide(const QString& path, QString* why, const std::atomic<bool>& cancel);

}  // namespace data::backup
