#include "data_access/card_lines.h"

#include "data_access/database.h"
#include "data_access/file_guard.h"
#include "data_access/sqlite_engine.h"
#include "data_access/store_error.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace data {

namespace {

// The card's columns, from the grades on along their key (student, course). The engine is
// held to that order of its tables, so that the lines come in the key's order unsorted.
constexpr const char* kSelect =
    "SELECT s.Sid AS Sid, s.lname AS lname, s.fname AS fname, s.fader AS fader, s.Bid AS Bid, "
    "b.basename AS basename, l.Cid AS Cid, l.booknam AS booknam, l.vahed AS vahed, n.No AS No "
    "FROM Tbl_no n CROSS JOIN Tbl_student s CROSS JOIN Tbl_lessen l LEFT JOIN Tbl_base b ON b.Bid = s.Bid "
    "WHERE ";
constexpr const char* kJoin = "s.Sid = n.Sid AND l.Cid = n.Cid ORDER BY n.Sid, n.Cid";

// Each student's number of lines: a grade counts where its course is there too (the grade
// level joins at most one row, so it never adds a line), and a student without lines has
// no block.
constexpr const char* kStudents =
    "SELECT Sid, c FROM (SELECT s.Sid AS Sid, (SELECT count(*) FROM Tbl_no n CROSS JOIN Tbl_lessen l "
    "WHERE n.Sid = s.Sid AND l.Cid = n.Cid) AS c FROM Tbl_student s) WHERE c > 0 ORDER BY Sid";

// Ends a read transaction of the reader's connection, however the read ended.
class ReadTransaction {
public:
    explicit ReadTransaction(Connection& connection) : m_connection(connection)
    {
        Statement(m_connection, QStringLiteral("BEGIN")).run();
    }
    ~ReadTransaction()
    {
        try {
            Statement(m_connection, QStringLiteral("COMMIT")).run();
        } catch (...) {
        }
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Connection& m_connection;
};

}  // namespace

QString CardLines::allLinesSql() { return QString::fromLatin1(kSelect) + QString::fromLatin1(kJoin); }

std::unique_ptr<CardLines> CardLines::open(std::shared_ptr<const std::atomic<bool>> stop)
{
    if (Database::onServer())
        throw StoreError::of(StoreError::Kind::Refused, QStringLiteral("the card's own reader is the file's"));
    guardDatabaseFiles();
    const QString path = Database::databasePath();
    const QByteArray name = QFileInfo(path).absoluteFilePath().toUtf8();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        StoreError e = sqliteError(db, rc, false, QStringLiteral("open"), path);
        sqlite3_close_v2(db);
        throw e;
    }
    sqlite3_busy_timeout(db, 3000);
    std::unique_ptr<CardLines> lines(new CardLines(sqliteConnection(db, true), db, std::move(stop)));
    // The card is Query1's: without it there is no card.
    Statement(*lines->m_connection, QStringLiteral("SELECT * FROM Query1 LIMIT 0")).run();
    return lines;
}

CardLines::CardLines(std::unique_ptr<Connection> connection, sqlite3* handle,
                     std::shared_ptr<const std::atomic<bool>> stop)
    : m_connection(std::move(connection)), m_handle(handle), m_stop(std::move(stop))
{
}

CardLines::~CardLines() = default;

bool CardLines::replaced()
{
    // A restore renames another file over the path: this connection still reads the old one.
    int moved = 0;
    return sqlite3_file_control(m_handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

CardLines::Read CardLines::eachStudent(const std::function<bool(qint64 student, int lines)>& each)
{
    const std::lock_guard<std::mutex> turn(m_turn);
    m_noted = {};
    // The stop interrupts this counting only: the pages' reads later are short, and the
    // card they belong to is whole by then.
    struct Interruptible {
        sqlite3* db;
        Interruptible(sqlite3* handle, const std::atomic<bool>* stop) : db(handle)
        {
            if (stop)
                sqlite3_progress_handler(
                    db, 10000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                    const_cast<std::atomic<bool>*>(stop));
        }
        ~Interruptible() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } interruptible(m_handle, m_stop.get());
    const ReadTransaction transaction(*m_connection);
    Statement students(*m_connection, QString::fromLatin1(kStudents));
    while (students.next())
        if (!each(students.cell(0).integer, int(students.cell(1).integer))) return Read::Stopped;
    // Inside the same read: the state the counts are of.
    m_noted = m_connection->writeStamp();
    return Read::Done;
}

qint64 CardLines::studentsAbout()
{
    const std::lock_guard<std::mutex> turn(m_turn);
    Statement count(*m_connection, QStringLiteral("SELECT count(*) FROM Tbl_student"));
    return count.next() ? count.cell(0).integer : 0;
}

CardLines::Read CardLines::check()
{
    const std::lock_guard<std::mutex> turn(m_turn);
    if (!m_noted.known || replaced()) return Read::Changed;
    return m_connection->writeStamp() == m_noted ? Read::Done : Read::Changed;
}

CardLines::Read CardLines::linesFrom(qint64 student, qint64 limit, const std::function<void(Statement& lines)>& read)
{
    const std::lock_guard<std::mutex> turn(m_turn);
    if (!m_noted.known || replaced()) return Read::Changed;
    const ReadTransaction transaction(*m_connection);
    if (m_connection->writeStamp() != m_noted) return Read::Changed;
    Statement lines(*m_connection,
                    QString::fromLatin1(kSelect) + QStringLiteral("n.Sid >= ? AND ") + QString::fromLatin1(kJoin)
                        + QStringLiteral(" LIMIT ?"),
                    {student, limit});
    read(lines);
    return Read::Done;
}

}  // namespace data
