#pragma once
// The soundness check of a database file made of many records, on several read-only
// connections side by side.
//
// The engine's full integrity check is its quick check plus two more things: that every
// index holds exactly the entries its table's rows make, and that no two entries of a
// UNIQUE index have the same key. The quick check walks every page once (each tree's order,
// its cells and overflow chains, the declared types of strict tables, NOT NULL, the free
// list and that every page is used exactly once) and runs here on one connection; beside it,
// every index is compared with its table: each side is read in ranges of its key (the table
// in row-number ranges, the index along its first column) on connections of their own, each
// entry (the index's columns and the row number) hashed twice with two independent 64-bit
// mixes, and the counts and both sums of the two sides must agree; the index side is read in
// its own order and each UNIQUE entry compared with the one before it. A missing, extra or
// changed entry changes both sums but for a chance of about 2^-128.
//
// Files whose schema this cannot check this way (an index on an expression or with a WHERE
// clause, a table without row numbers) get the engine's full integrity check instead.
// Every connection must see the same data: the caller holds a read lock on the file (no
// writer can commit) from before the check until after it.
#include <QString>

#include <atomic>

namespace app {

// True when the file's every table and index is sound; otherwise false with *why
// ("damaged: ...", or "integrity check: interrupted" when cancel was set).
bool checkSideBySide(const QString& path, QString* why, const std::atomic<bool>& cancel);

}  // namespace app
