/*
 * Decides whether a database file is fit to restore from or to open as the program's own. Raw
 * reads test the header and the free list; SQL tests integrity, the tables and columns the records
 * step names, and text encoding. openChosen hands over a connection inside a read transaction,
 * while BackgroundCheck works on its own thread and shares a cancel flag, a done flag and a
 * verdict with the thread that calls finish. Refusals come back as false with a reason.
 */
#include "data_access/backup/checks.h"

#include "data_access/backup/records.h"
#include "data_access/backup/soundness_check.h"
#include "data_access/backup/steps.h"
#include "data_access/schema_versions.h"
#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"

#include <QSet>

#include <chrono>

#include <sqlite3.h>

namespace data::backup::checks {

namespace {

// SQLite writes its header numbers big-endian on any machine: bytes 00 00 01 02 give 258.
quint32 be32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

bool no(QString* why, const QString& text)
{
    if (why) *why = text;
    return false;
}

int pageSizeOf(const unsigned char* h)
{
    // The two-byte field cannot hold 65536, so the format stores 1 for it: bytes 10 00 give 4096,
    // 00 01 give 65536.
    const int size = h[16] << 8 | h[17];
    return size == 1 ? 65536 : size;
}

// Whether a text reads back as the same bytes.
void soundText(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_int(context, 1);
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray bytes = QByteArray::fromRawData(text ? text : "", sqlite3_value_bytes(argv[0]));
    // Decoding replaces a bad sequence by U+FFFD, so the lone byte FF comes back as EF BF BD and
    // differs.
    sqlite3_result_int(context, QString::fromUtf8(bytes).toUtf8() == bytes ? 1 : 0);
}

QString quoted(const char* name) { return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"'); }

}  // namespace

bool headerGeometryHolds(const QByteArray& header, qint64 fileSize, QString* why)
{
    if (header.size() < 100) return no(why, QStringLiteral("no header"));
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    const int pageSize = pageSizeOf(h);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return no(why, QStringLiteral("page size %1").arg(pageSize));
    const quint32 pages = be32(h + 28);
    // The count is the engine's only when the change counter it was written with is current.
    if (pages == 0 || be32(h + 92) != be32(h + 24)) return no(why, QStringLiteral("the header holds no page count"));
    // Multiplied in 64 bits, as large files overflow 32. With 25 pages of 4096 bytes the file must
    // hold exactly 102400.
    if (qint64(pages) * pageSize != fileSize)
        return no(why,
                  QStringLiteral("the header counts %1 pages of %2 bytes, the file holds %3 bytes")
                      .arg(pages)
                      .arg(pageSize)
                      .arg(fileSize));
    const quint32 trunk = be32(h + 32), free = be32(h + 36);
    // Page 1 holds the header and is never free, so the free count stays below the page count. A
    // first trunk with a count of 0, or the reverse, is a contradiction.
    if (trunk > pages || free >= pages || (trunk == 0) != (free == 0))
        return no(why, QStringLiteral("free list: first page %1, %2 pages").arg(trunk).arg(free));
    return true;
}

bool freeListHolds(sqlite3* db, QString* why)
{
    sqlite3_file* file = nullptr;
    // Uses the engine's own file handle, because on POSIX systems closing a second descriptor of
    // the file would drop the locks this process holds on it.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return no(why, QStringLiteral("no file behind the connection"));
    auto read = [file](QByteArray* into, int size, qint64 offset) {
        into->resize(size);
        return file->pMethods->xRead(file, into->data(), size, offset) == SQLITE_OK;
    };
    QByteArray header;
    if (!read(&header, 100, 0)) return no(why, QStringLiteral("no header"));
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    const int pageSize = pageSizeOf(h);
    const quint32 pages = be32(h + 28);
    const quint32 counted = be32(h + 36);
    // Trunk pages: the next trunk, how many leaves, the leaves.
    QSet<quint32> seen;
    quint64 found = 0;
    QByteArray page;
    for (quint32 trunk = be32(h + 32); trunk != 0;) {
        // Also keeps the walk finite: a trunk seen before, or a chain that has already reached the
        // header's count, ends it.
        if (trunk > pages || seen.contains(trunk) || found >= counted)
            return no(why, QStringLiteral("free list: trunk page %1").arg(trunk));
        seen.insert(trunk);
        ++found;
        if (!read(&page, pageSize, qint64(trunk - 1) * pageSize)) return no(why, QStringLiteral("free list unread"));
        const auto* p = reinterpret_cast<const unsigned char*>(page.constData());
        const quint32 leaves = be32(p + 4);
        // The next trunk and the leaf count take two 4-byte words, so a page of 4096 bytes has
        // room for 1024 - 2 = 1022 leaves. The bound keeps the reads below inside the page buffer.
        if (leaves > quint32(pageSize / 4 - 2) || found + leaves > counted)
            return no(why, QStringLiteral("free list: %1 leaves on page %2").arg(leaves).arg(trunk));
        for (quint32 i = 0; i < leaves; ++i) {
            const quint32 leaf = be32(p + 8 + 4 * i);
            if (leaf < 2 || leaf > pages || seen.contains(leaf))
                return no(why, QStringLiteral("free list: leaf page %1").arg(leaf));
            seen.insert(leaf);
        }
        found += leaves;
        trunk = be32(p);
    }
    // A chain can end too soon without tripping a test above: one trunk with 7 leaves gives 8,
    // refused if the header counts 10.
    if (found != counted)
        return no(why, QStringLiteral("free list: %1 pages, the header counts %2").arg(found).arg(counted));
    return true;
}

bool textsAreSound(sqlite3* db, QString* why)
{
    if (sqlite3_create_function(db, "vorlan_sound_text", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, soundText,
                                nullptr, nullptr)
        != SQLITE_OK)
        return no(why, QStringLiteral("text check: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    for (const records::Table& table : records::recordTables()) {
        QStringList tests;
        for (const records::Column& column : table.columns)
            if (column.type == ColumnType::Text)
                tests << QStringLiteral("NOT vorlan_sound_text(%1)").arg(quoted(column.name));
        if (tests.isEmpty()) continue;
        const QByteArray sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                                   .arg(quoted(table.name), tests.join(QStringLiteral(" OR ")))
                                   .toUtf8();
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(statement);
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        if (rc == SQLITE_ROW)
            return no(why, QStringLiteral("%1 holds text that is not UTF-8").arg(QLatin1String(table.name)));
        if (rc != SQLITE_DONE) return no(why, QStringLiteral("text check: ") + error);
    }
    return true;
}

}  // namespace data::backup::checks

namespace data::backup {

namespace steps {

namespace {

// False stands for a missing object and for a StoreError alike. Column names are lowered so that
// the caller's lookup ignores case, as SQLite does; null columns asks for the type alone.
bool tableColumns(Connection& db, const char* table, QSet<QString>* columns, QString* type)
{
    try {
        Statement kind(db, QStringLiteral("SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE"),
                       {QString::fromLatin1(table)});
        if (!kind.next()) return false;
        *type = kind.cell(0).text();
        if (!columns) return true;
        Statement info(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {QString::fromLatin1(table)});
        while (info.next()) columns->insert(info.cell(0).text().toLower());
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

// Nothing of a chosen file's own schema runs while it is read.
void distrustSchema(Connection& db)
{
    // Views, triggers and the like may then not call functions that are not marked innocuous.
    // Statements prepared directly are not limited, so textsAreSound can still use its own
    // function.
    if (sqlite3* handle = sqliteHandle(db)) sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

}  // namespace

bool checkTables(Connection& db, QString* why)
{
    for (const records::Table& t : records::recordTables()) {
        QSet<QString> columns;
        QString type;
        if (!tableColumns(db, t.name, &columns, &type) || type != QLatin1String("table")) {
            *why = QStringLiteral("no table ") + QLatin1String(t.name);
            return false;
        }
        for (const records::Column& c : t.columns) {
            if (!columns.contains(QString::fromLatin1(c.name).toLower())) {
                *why = QStringLiteral("no column %1.%2").arg(QLatin1String(t.name), QLatin1String(c.name));
                return false;
            }
        }
    }
    QString type;
    if (!tableColumns(db, "Query1", nullptr, &type)
        || (type != QLatin1String("view") && type != QLatin1String("table"))) {
        *why = QStringLiteral("no query Query1");
        return false;
    }
    return true;
}

bool checkDatabase(Connection& db, QString* why, const std::function<bool()>& interrupt)
{
    sqlite3* handle = sqliteHandle(db);
    // The engine keeps a pointer to this stack object, so the handler has to be removed before the
    // function returns.
    struct Poll {
        const std::function<bool()>* interrupt;
        bool fired = false;
    } poll {&interrupt};
    if (interrupt && handle) {
        // Called about every 20000 virtual machine steps; a nonzero return aborts the statement,
        // which surfaces below as a StoreError. The fired flag tells that from a real fault.
        sqlite3_progress_handler(
            handle, 20000,
            [](void* p) {
                auto* poll = static_cast<Poll*>(p);
                poll->fired = poll->fired || (*poll->interrupt)();
                return poll->fired ? 1 : 0;
            },
            &poll);
    }
    bool sound = false;
    try {
        // Stops at the first problem; a sound database answers with the single row ok.
        Statement check(db, QStringLiteral("PRAGMA integrity_check(1)"));
        if (!check.next())
            *why = QStringLiteral("integrity check: no answer");
        else if (check.cell(0).text() != QLatin1String("ok"))
            *why = QStringLiteral("damaged: ") + check.cell(0).text();
        else
            sound = true;
    } catch (const StoreError& e) {
        *why = poll.fired ? QStringLiteral("integrity check: interrupted")
                          : QStringLiteral("integrity check: ") + e.detail();
    }
    // Removed before checkTables as well: an interrupted query there would be reported as a
    // missing table.
    if (interrupt && handle) sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    return sound && checkTables(db, why);
}

// One line per schema object in a fixed order, so that two databases can be compared as lists.
// Automatic indexes have NULL sql, and without coalesce the || chain would make their line NULL. A
// StoreError passes through to the caller.
QStringList schemaOf(Connection& db)
{
    QStringList objects;
    Statement q(db,
                QStringLiteral("SELECT type || ' ' || name || ' ' || tbl_name || ' ' || coalesce(sql, '') "
                               "FROM sqlite_master ORDER BY type, name"));
    while (q.next()) objects << q.cell(0).text();
    return objects;
}

const QStringList& programSchema()
{
    // Built on first use, with other threads waiting for it. A failure is kept too: the list then
    // stays empty until the process ends.
    static const QStringList objects = [] {
        try {
            const auto db =
                openSqliteFileConnection(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
            runSqliteScript(*db, records::schemaText());
            return schemaOf(*db);
        } catch (const StoreError&) {
            return QStringList();
        }
    }();
    return objects;
}

// After a failure past the opening, *chosen still owns the connection; only a true result means
// the file passed.
bool openChosen(const QString& source, std::unique_ptr<Connection>* chosen, BackupResult* r)
{
    // The engine would read the file through a side file (or play it into it), create one,
    // or wait forever on one that is not a file, while the page copy reads the file alone.
    if (isLiveFile(source)) return fail(r, Outcome::Failed, QStringLiteral("the source is the live database"));
    if (const QString side = sideFileBeside(source); !side.isEmpty())
        return fail(r, Outcome::Failed, QStringLiteral("a side file lies beside the chosen file: ") + side);
    if (!checkHeader(source, r)) return false;
    try {
        *chosen = openSqliteFileConnection(source, SQLITE_OPEN_READONLY);
        distrustSchema(**chosen);
        // Gives freeListHolds the read lock it needs, so that no writer changes the pages while
        // they are walked.
        beginRead(**chosen);
    } catch (const StoreError& e) {
        const Outcome outcome = outcomeOf(e);
        return fail(r, outcome == Outcome::Busy ? outcome : Outcome::Failed, QStringLiteral("chosen: ") + e.detail());
    }
    QString why;
    if (!checks::freeListHolds(sqliteHandle(**chosen), &why))
        return fail(r, Outcome::Failed, QStringLiteral("chosen: ") + why);
    return true;
}

bool stillAlone(const QString& source, BackupResult* r)
{
    if (const QString side = sideFileBeside(source); !side.isEmpty())
        return fail(r, Outcome::Failed, QStringLiteral("a side file appeared beside the chosen file: ") + side);
    return true;
}

// The thread uses this object's members, so it must end before they go; a std::thread destroyed
// while joinable also terminates the program.
BackgroundCheck::~BackgroundCheck()
{
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}

// Not to be called again before the thread is joined: assigning to a joinable std::thread
// terminates the program.
void BackgroundCheck::start(const QString& path, bool texts)
{
    m_thread = std::thread([this, path, texts] {
        m_sound = checkSideBySide(path, &m_why, m_cancel);
        if (m_sound) {
            // Then the tables and Query1 the program needs, and the texts when asked.
            try {
                const auto db = openSqliteFileConnection(path, SQLITE_OPEN_READONLY);
                distrustSchema(*db);
                m_sound = checkTables(*db, &m_why) && (!texts || checks::textsAreSound(sqliteHandle(*db), &m_why));
            } catch (const StoreError& e) {
                m_why = QStringLiteral("cannot open for the check: ") + e.detail();
                m_sound = false;
            }
        }
        m_done = true;
    });
}

// Needs a start before it and works once per start, as join throws on a thread already joined.
// When wait returns false the check is told to cancel, but the loop still runs until the worker is
// done.
bool BackgroundCheck::finish(const std::function<bool()>& wait, QString* why)
{
    while (!m_done) {
        if (wait && !wait()) m_cancel = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_thread.join();
    *why = m_why;
    return m_sound;
}

}  // namespace steps

bool isProgramDatabase(const QString& path, QString* detail)
{
    using namespace steps;
    BackupResult r;
    // The live file skips this and the header test: while the program uses it, the engine's side
    // files may rightly lie beside it.
    if (!isLiveFile(path) && !sideFileBeside(path).isEmpty()) {
        if (detail) *detail = QStringLiteral("a side file lies beside it");
        return false;
    }
    if (!isLiveFile(path) && !checkHeader(path, &r)) {
        if (detail) *detail = r.detail;
        return false;
    }
    try {
        const auto db = openSqliteFileConnection(path, SQLITE_OPEN_READONLY);
        distrustSchema(*db);
        // checkDatabase writes through its pointer untested, while detail may be null. On success
        // why stays empty, so *detail is cleared.
        QString why;
        const bool ok = checkDatabase(*db, &why);
        if (detail) *detail = why;
        return ok;
    } catch (const StoreError& e) {
        if (detail) *detail = e.detail();
        return false;
    }
}

}  // namespace data::backup
