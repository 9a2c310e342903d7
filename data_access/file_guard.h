#pragma once
// The engine's file layer as every connection of the program uses it: the system's own,
// with one rule added so that no connection ever pairs its database file with another
// file's journal.
//
// A journal is found by name: the database's path followed by "-journal". When a restore
// renames a fresh file over the database's path, a connection still open on the replaced
// file (in this or another instance) would take the fresh file's journal, written by a
// clerk saving into the fresh file, for a journal of its own left by a crash: play it into
// the replaced file (which is the safety copy) and delete it from under that clerk. Under
// this layer a database file that is no longer the file at its path never has a journal:
// the engine is told that another connection is writing it, and the exclusive lock a
// play-back needs is refused while the path names another file. Writes into such a file
// are refused by the engine itself (the file has moved).
//
// guardDatabaseFiles() installs the layer as the engine's default; it is called before
// any connection opens and may be called any number of times.
namespace data {

void guardDatabaseFiles();

}  // namespace data
