#pragma once
// The class report card's lines, read from the file in parts, so that a card of ten million
// lines never has to be held whole: Query1's rows (one per grade of a student and a course
// that are both there, with the student's names and grade level and the course's name and
// units), in Query1's order (student, then course), read along the grades' key.
//
//   auto lines = data::CardLines::open(stop);        // a read-only connection of its own
//   lines->eachStudent([](qint64 sid, int count) { ... return true; });   // notes the state
//   lines->linesFrom(sid, 40, [](data::Statement& q) { while (q.next()) ... });
//
// Everything one reader reads is of one state of the records: eachStudent() notes the state
// it read, and every later read first makes sure that nothing was written since (by this
// program or another, or the file replaced by a restore); when something was, it reads
// nothing and says so (Changed). A reader may be used from any thread, one read at a time
// (the reads take turns).
#include "data_access/engine.h"
#include "data_access/statement.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct sqlite3;

namespace data {

class CardLines {
public:
    // Query1's rows in its own order, spelled out for the file's engine (which then reads the
    // grades' key instead of sorting every line), for a statement on the shared connection.
    static QString allLinesSql();

    // A reader on a read-only connection of its own to the file (not on a server). A set
    // `stop` interrupts eachStudent() (a StoreError), never a later read of lines. Throws
    // StoreError: the file cannot be opened, or Query1 is not there.
    static std::unique_ptr<CardLines> open(std::shared_ptr<const std::atomic<bool>> stop = {});
    ~CardLines();
    CardLines(const CardLines&) = delete;
    CardLines& operator=(const CardLines&) = delete;

    enum class Read { Done, Stopped, Changed };

    // Every student who has lines, in the card's order, with the number of his lines;
    // `each` returning false stops the reading (Stopped). Notes the state of the records
    // read. Throws StoreError (an interrupted read too).
    Read eachStudent(const std::function<bool(qint64 student, int lines)>& each);
    // The number of students, for a progress display (not exact: those without lines too).
    qint64 studentsAbout();

    // The lines from the first of `student` on, at most `limit` (every remaining one when
    // negative), as one statement handed to `read`; Changed, and nothing read, when the
    // records were written since eachStudent() noted them (or it never did). Throws
    // StoreError.
    Read linesFrom(qint64 student, qint64 limit, const std::function<void(Statement& lines)>& read);

    // Whether the records are still as eachStudent() noted them (Done), or not (Changed).
    Read check();

private:
    CardLines(std::unique_ptr<Connection> connection, sqlite3* handle, std::shared_ptr<const std::atomic<bool>> stop);
    bool replaced();

    std::unique_ptr<Connection> m_connection;
    sqlite3* m_handle = nullptr;  // the engine's, for the file's checks
    std::shared_ptr<const std::atomic<bool>> m_stop;
    std::mutex m_turn;
    WriteStamp m_noted;
};

}  // namespace data
