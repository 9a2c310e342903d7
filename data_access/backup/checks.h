#pragma once
// What a restore checks of a chosen file beyond the engine's own integrity check, so that a
// file whose pages are copied whole brings nothing in that the records step would refuse or
// that the engine would trip over later.
//
// The header: a page copy carries the first page over as it stands, so its page size, its
// page count (which must be valid and agree with the file's size: a file longer or shorter
// than its header says is refused, however sparse) and its free list must be what the file
// holds. The texts: every text of the program's tables must be UTF-8 that reads back
// exactly, the same rule the records step applies.
#include <QByteArray>
#include <QString>

struct sqlite3;

namespace data::backup::checks {

// The header's sizes against a file of fileSize bytes; false with the reason in *why.
bool headerGeometryHolds(const QByteArray& header, qint64 fileSize, QString* why);

// The free list the header names, walked through the connection's own file: as many pages
// as the header counts, each a page of the file, none twice. The caller holds a read lock.
bool freeListHolds(sqlite3* db, QString* why);

// Every text of the program's tables is UTF-8 that reads back exactly.
bool textsAreSound(sqlite3* db, QString* why);

}  // namespace data::backup::checks
