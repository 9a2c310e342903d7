/*
 * Checks an SQLite file by reading each index and its table separately and comparing the two.
 * Every row and every index entry is reduced to a hash and the hashes are summed, so ranges can be
 * read on several connections in any order. The schema is read first; a schema the comparison
 * cannot handle goes to the engine's integrity_check instead. Otherwise a list of jobs is built,
 * worker threads empty it, and only after they are joined are the page lists and the sums
 * evaluated. The sums and the first failure text are shared under one mutex.
 */
#include "data_access/backup/soundness_check.h"

#include <QByteArray>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace data::backup {

namespace {

// Above this many rows (or index entries) a side is read in several ranges.
constexpr qint64 kRangeRows = 200000;
// Upper limit of the clamp on the thread count; the lower limit is 2, even on a machine with one
// core.
constexpr int kMostThreads = 8;

// Owns one connection. A failed open can still leave a handle, which carries the error text and
// has to be closed too; closing a null handle does nothing.
struct Db {
    sqlite3* db = nullptr;
    ~Db() { sqlite3_close_v2(db); }
};

// Owns one prepared statement. When preparing fails, st stays null, so users test it before
// stepping; finalizing null does nothing. It must not be copied, as both copies would finalize the
// same statement.
struct Stmt {
    sqlite3_stmt* st = nullptr;
    Stmt(sqlite3* db, const QString& sql)
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr);
    }
    ~Stmt() { sqlite3_finalize(st); }
};

// Makes a name usable as an SQL identifier by doubling the quotes inside it: a"b becomes "a""b".
// Names cannot be bound as parameters, so they go into the SQL text this way.
QString quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Each step can be reversed, so two different inputs never give the same output.
quint64 mix(quint64 x)
{
    // splitmix64's finaliser.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Zero stays zero here, which is why Sums::add changes the entry with a constant before calling
// it.
quint64 mix2(quint64 x)
{
    // A second, independent finaliser (Murmur3's).
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    return x ^ (x >> 33);
}

// A value as both sides give it; a whole number the same whether stored as an integer or
// a real, as the engine compares them.
quint64 valueHash(sqlite3_value* v)
{
    // The type is mixed into the hash, so the text "3" and the number 3 differ, while the integer
    // 3 and the real 3.0 both become mix(3 ^ 1).
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return 0x6E756C6Cull;
    case SQLITE_INTEGER: return mix(quint64(sqlite3_value_int64(v)) ^ 0x1ull);
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        // The limit of 9e18 lies just under the largest qint64, so the conversion cannot overflow;
        // larger, fractional and infinite values are hashed by their bits instead.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e18) return mix(quint64(qint64(d)) ^ 0x1ull);
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        return mix(bits ^ 0x2ull);
    }
    default: {
        const bool text = sqlite3_value_type(v) == SQLITE_TEXT;
        const auto* p = static_cast<const unsigned char*>(text ? sqlite3_value_text(v) : sqlite3_value_blob(v));
        // The length is asked for after the text or blob pointer, since fetching the text may
        // convert the value and change its size. An empty blob may give a null pointer; with n at
        // 0 neither loop touches it.
        const int n = sqlite3_value_bytes(v);
        quint64 h = mix(quint64(n) ^ (text ? 0x3ull : 0x4ull));
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            h = mix(h ^ w);
        }
        quint64 tail = 0;
        // The last zero to seven bytes are packed into one word. For 11 bytes the loop above takes
        // bytes 0 to 7, and bytes 8, 9 and 10 go in here shifted by 0, 8 and 16 bits. The length
        // mixed in at the start keeps trailing zero bytes from being lost.
        for (int k = 0; i < n; ++i, ++k) tail |= quint64(p[i]) << (8 * k);
        return mix(h ^ tail ^ 0x5ull);
    }
    }
}

// A digest of a set of entries that does not depend on their order: addition commutes, so partial
// sums from different ranges and threads can be joined as they finish. Adding, unlike XOR, also
// keeps a repeated entry from cancelling itself out. The sums wrap around at 64 bits, which is
// well defined for unsigned numbers.
struct Sums {
    qint64 count = 0;
    quint64 a = 0, b = 0;
    void add(quint64 entry)
    {
        ++count;
        a += mix(entry);
        b += mix2(entry ^ 0xA5A5A5A5A5A5A5A5ull);
    }
    void add(const Sums& o)
    {
        count += o.count;
        a += o.a;
        b += o.b;
    }
    bool operator==(const Sums& o) const { return count == o.count && a == o.a && b == o.b; }
};

struct Index {
    QString name, table;
    QStringList columns;  // the indexed columns, in order
    bool unique = false;
};

// One unit of work: a range of a table (every index of it hashed) or of an index, or the
// quick check. Its result is added to the index's sums under the lock.
struct Job {
    std::function<bool(sqlite3*, QString*)> run;
    qint64 weight = 0;  // rows, for the order of the work: the largest first
};

// Called by the engine in the middle of a statement; a non-zero result interrupts that statement,
// and its step then returns an error instead of SQLITE_DONE.
int progressStop(void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; }

QString engineError(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Integer ranges [from, to) covering low..high in `parts` pieces, the first open below and
// the last open above.
std::vector<std::pair<QString, QVariantList>> ranges(const QString& column, qint64 low, qint64 high, int parts)
{
    std::vector<std::pair<QString, QVariantList>> out;
    // The added 1 keeps the step above zero and lets the pieces reach past high. For 1..10 in 4
    // parts the step is 9 / 4 + 1 = 3, giving < 4, 4 to 6, 7 to 9 and >= 10.
    const qint64 step = (high - low) / parts + 1;
    for (int i = 0; i < parts; ++i) {
        QString where;
        QVariantList bounds;
        if (i > 0) {
            where = column + QStringLiteral(" >= ?");
            bounds << QVariant(low + step * i);
        }
        if (i < parts - 1) {
            where += (where.isEmpty() ? QString() : QStringLiteral(" AND ")) + column + QStringLiteral(" < ?");
            bounds << QVariant(low + step * (i + 1));
        }
        // With a single part neither bound applies, and the condition "1" selects every row, NULLs
        // included.
        out.push_back({where.isEmpty() ? QStringLiteral("1") : where, bounds});
    }
    return out;
}

void bind(sqlite3_stmt* st, const QVariantList& values)
{
    // SQL parameters are numbered from 1, the list from 0.
    for (int i = 0; i < values.size(); ++i) sqlite3_bind_int64(st, i + 1, values[i].toLongLong());
}

}  // namespace

// Returns true only when every comparison held; otherwise *why holds the reason. The connections
// share no transaction, so the file must not change while this runs: the two sides of an index
// could otherwise come from different states. `cancel` must outlive the call, as each connection
// keeps a pointer to it.
bool checkSideBySide(const QString& path, QString* why, const std::atomic<bool>& cancel)
{
    const QByteArray file = path.toUtf8();
    auto open = [&](Db& d) {
        // NOMUTEX leaves out the engine's locking within a connection, so a connection may be used
        // by one thread at a time: main stays with the calling thread, and each worker opens its
        // own.
        if (sqlite3_open_v2(file.constData(), &d.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return false;
        // The schema comes from the file being checked; with this off, SQL inside it may not call
        // functions that could have side effects.
        sqlite3_db_config(d.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        // A lock held by another connection is waited for up to three seconds before a statement
        // fails as busy.
        sqlite3_busy_timeout(d.db, 3000);
        // The engine looks at the cancel flag about every 20000 of its instructions, so even one
        // long statement stops soon after the flag is set.
        sqlite3_progress_handler(d.db, 20000, progressStop, const_cast<std::atomic<bool>*>(&cancel));
        return true;
    };
    Db main;
    if (!open(main)) {
        *why = QStringLiteral("cannot open for the check: ") + engineError(main.db);
        return false;
    }

    // What the schema holds; anything this check cannot compare gets the full check.
    std::vector<Index> indexes;
    bool plain = true;
    QStringList tables;
    {
        Stmt q(main.db,
               QStringLiteral("SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_master "
                              "WHERE type IN ('table', 'index') ORDER BY type DESC, name"));
        // An unreadable schema also leads to the full check, which then reports the engine's
        // error.
        if (!q.st) plain = false;
        while (q.st && sqlite3_step(q.st) == SQLITE_ROW) {
            const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0)));
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 1)));
            const QString table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 2)));
            const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 3)));
            if (type == QLatin1String("table")) {
                // A WITHOUT ROWID table has no rowid to pair its rows with index entries, and a
                // virtual table has no tree of its own. The search covers the whole statement
                // text, so the words in a comment or a default value merely lead to the slower
                // full check.
                if (sql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive)
                    || sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
                    plain = false;
                tables << name;
                continue;
            }
            Index index {name, table, {}, false};
            indexes.push_back(index);
        }
    }
    for (Index& index : indexes) {
        {
            Stmt list(main.db, QStringLiteral("PRAGMA index_list(%1)").arg(quoted(index.table)));
            // The columns read here are 1 the name, 2 the unique flag and 4 the partial flag. A
            // partial index leaves rows out on purpose, so its count would not match its table's.
            while (list.st && sqlite3_step(list.st) == SQLITE_ROW) {
                const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list.st, 1)));
                if (name != index.name) continue;
                index.unique = sqlite3_column_int(list.st, 2) != 0;
                if (sqlite3_column_int(list.st, 4) != 0) plain = false;  // partial
            }
        }
        Stmt info(main.db, QStringLiteral("PRAGMA index_info(%1)").arg(quoted(index.name)));
        while (info.st && sqlite3_step(info.st) == SQLITE_ROW) {
            // A negative number stands for the rowid or an expression; neither has a column name
            // that could be selected from the table.
            if (sqlite3_column_int(info.st, 1) < 0) plain = false;  // an expression
            const auto* column = reinterpret_cast<const char*>(sqlite3_column_text(info.st, 2));
            if (!column) plain = false;
            index.columns << QString::fromUtf8(column);
        }
        if (index.columns.isEmpty()) plain = false;
    }
    if (!plain) {
        // The engine's own full check, on this one connection.
        Stmt check(main.db, QStringLiteral("PRAGMA integrity_check(1)"));
        // The argument 1 stops the engine at the first problem, so one row is enough: "ok" or that
        // problem. A statement that could not be prepared counts as an error.
        const int rc = check.st ? sqlite3_step(check.st) : SQLITE_ERROR;
        if (rc != SQLITE_ROW) {
            *why = cancel ? QStringLiteral("integrity check: interrupted")
                          : QStringLiteral("integrity check: ") + engineError(main.db);
            return false;
        }
        const QString result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.st, 0)));
        if (result != QLatin1String("ok")) {
            *why = QStringLiteral("damaged: ") + result;
            return false;
        }
        return true;
    }

    // The work: the quick check; for every table with indexes, its rows in ranges; for every
    // index, its entries in ranges.
    std::mutex lock;
    // Both run parallel to `indexes`: place i on either side belongs to indexes[i]. The jobs refer
    // to them, so they keep their size from here on.
    std::vector<Sums> tableSide(indexes.size()), indexSide(indexes.size());
    std::vector<Job> jobs;
    QString failure;
    // A quick check, of the whole file or of one table with its indexes.
    auto quickCheck = [](const QString& table) {
        // The table name is captured by value, because the job runs later on a worker, when the
        // loop variable it came from is gone.
        return [table](sqlite3* db, QString* error) {
            Stmt check(db,
                       table.isEmpty() ? QStringLiteral("PRAGMA quick_check(1)")
                                       : QStringLiteral("PRAGMA quick_check(%1)").arg(quoted(table)));
            const int rc = check.st ? sqlite3_step(check.st) : SQLITE_ERROR;
            if (rc != SQLITE_ROW) {
                *error = QStringLiteral("integrity check: ") + engineError(db);
                return false;
            }
            const QString result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.st, 0)));
            if (result != QLatin1String("ok")) {
                *error = QStringLiteral("damaged: ") + result;
                return false;
            }
            return true;
        };
    };
    // The page accounting the per-table form leaves out (every page in exactly one tree or
    // in the free list) needs the trees' pages (dbstat) and the free list read from the file
    // through the engine's own handle; without either, the whole-file check does it all.
    qint64 pageCount = 0, pageSize = 0, autoVacuum = -1;
    for (auto [pragma, out] : {std::pair<const char*, qint64*> {"page_count", &pageCount},
                               {"page_size", &pageSize},
                               {"auto_vacuum", &autoVacuum}}) {
        Stmt q(main.db, QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma)));
        if (q.st && sqlite3_step(q.st) == SQLITE_ROW) *out = sqlite3_column_int64(q.st, 0);
    }
    // An auto-vacuum file also has pointer-map pages, which lie in no tree and not in the free
    // list; the accounting below would report them as never used.
    bool perTable = autoVacuum == 0 && pageCount > 0 && pageSize >= 512;
    {
        // Tests two things at once: that this build of the engine offers dbstat, and that it lists
        // the schema's own tree under this name, which the page lists rely on.
        Stmt probe(main.db, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'sqlite_schema' LIMIT 1"));
        perTable = perTable && probe.st && sqlite3_step(probe.st) == SQLITE_ROW;
    }
    std::vector<std::vector<qint64>> treePages;  // per tree, its pages
    QStringList trees;
    if (perTable) {
        trees << QStringLiteral("sqlite_schema") << tables;
        for (const Index& index : indexes) trees << index.name;
        // Sized once before the jobs take pointers to its elements; a later resize would leave
        // them dangling. Each job fills only its own element, so no lock is needed.
        treePages.resize(size_t(trees.size()));
        jobs.push_back({quickCheck(QStringLiteral("sqlite_schema")), 0});
        for (const QString& table : tables) {
            // The highest rowid stands in for the number of rows: it is found without a scan, and
            // gaps only make the estimate too high. An empty table gives NULL, read as 0.
            qint64 rows = 0;
            Stmt q(main.db, QStringLiteral("SELECT max(rowid) FROM %1").arg(quoted(table)));
            if (q.st && sqlite3_step(q.st) == SQLITE_ROW) rows = sqlite3_column_int64(q.st, 0);
            // The biggest first: they are the longest.
            jobs.push_back({quickCheck(table), std::numeric_limits<qint64>::max() / 2 + std::max<qint64>(rows, 0)});
        }
        for (qsizetype t = 0; t < trees.size(); ++t) {
            const QString name = trees[t];
            std::vector<qint64>* pages = &treePages[size_t(t)];
            jobs.push_back({[name, pages](sqlite3* db, QString* error) {
                                Stmt q(db, QStringLiteral("SELECT pageno FROM dbstat WHERE name = ?"));
                                if (!q.st) {
                                    *error = QStringLiteral("integrity check: ") + engineError(db);
                                    return false;
                                }
                                const QByteArray n = name.toUtf8();
                                sqlite3_bind_text(q.st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                                int rc;
                                // dbstat gives one row per page, so this collects the whole tree,
                                // overflow pages included.
                                while ((rc = sqlite3_step(q.st)) == SQLITE_ROW)
                                    pages->push_back(sqlite3_column_int64(q.st, 0));
                                if (rc != SQLITE_DONE) {
                                    *error = QStringLiteral("integrity check: ") + engineError(db);
                                    return false;
                                }
                                return true;
                            },
                            std::numeric_limits<qint64>::max() / 4});
        }
    } else {
        // The whole-file form checks the page accounting itself, so `trees` stays empty and the
        // accounting after the join is skipped. Its weight puts it first, beside the hashing jobs.
        jobs.push_back({quickCheck(QString()), std::numeric_limits<qint64>::max()});
    }
    const int threads = std::clamp(QThread::idealThreadCount(), 2, kMostThreads);
    // The lowest and highest value of a column, each one step down its tree (an aggregate of
    // both at once would read every row).
    auto span = [&](const QString& from, const QString& column, qint64* low, qint64* high) {
        // The second letter tells the two apart: 'i' in min, 'a' in max. An empty table gives
        // NULL, and text or real values at either end are no integers; in these cases there is no
        // span and the caller does not split.
        for (const char* aggregate : {"min", "max"}) {
            Stmt q(main.db, QStringLiteral("SELECT %1(%2) FROM %3").arg(QLatin1String(aggregate), column, from));
            if (!q.st || sqlite3_step(q.st) != SQLITE_ROW || sqlite3_column_type(q.st, 0) != SQLITE_INTEGER)
                return false;
            *(aggregate[1] == 'i' ? low : high) = sqlite3_column_int64(q.st, 0);
        }
        return true;
    };
    for (const QString& table : tables) {
        std::vector<size_t> mine;
        QStringList columns;
        for (size_t i = 0; i < indexes.size(); ++i)
            if (indexes[i].table.compare(table, Qt::CaseInsensitive) == 0) mine.push_back(i);
        // Without an index there is nothing to compare; the table's own tree is covered by the
        // quick check.
        if (mine.empty()) continue;
        // One read of the table's rows hashes the entries of every index of it.
        QStringList select;
        std::vector<std::vector<int>> positions;  // per index, the places of its columns in select
        for (size_t i : mine) {
            std::vector<int> places;
            // A column used by several indexes is read once. Indexes on (A, B) and (B, C) select
            // A, B, C and get the places {0, 1} and {1, 2}.
            for (const QString& c : indexes[i].columns) {
                int at = int(select.indexOf(c));
                if (at < 0) {
                    select << c;
                    at = int(select.size()) - 1;
                }
                places.push_back(at);
            }
            positions.push_back(places);
        }
        QStringList selectQuoted;
        for (const QString& c : select) selectQuoted << quoted(c);
        qint64 low = 0, high = 0;
        // The span of rowids decides, not the number of rows. Gaps make the ranges uneven, but no
        // row is left out, since the outer ranges are open.
        const bool split = span(quoted(table), QStringLiteral("rowid"), &low, &high) && high - low > kRangeRows;
        const int parts = split ? threads : 1;
        for (const auto& [where, bounds] : ranges(QStringLiteral("rowid"), low, high, parts)) {
            // NOT INDEXED makes the engine read the table itself. It could otherwise answer from
            // an index that holds all the columns, and the index would be compared with itself.
            const QString sql = QStringLiteral("SELECT %1, rowid FROM %2 NOT INDEXED WHERE %3")
                                    .arg(selectQuoted.join(','), quoted(table), where);
            const int rowidAt = int(select.size());
            // The loop's own values are copied into the job, which runs after the loop has moved
            // on. What is taken by reference, such as `lock` and `tableSide`, lives until the
            // workers are joined.
            jobs.push_back({[&, sql, bounds, mine, positions, rowidAt](sqlite3* db, QString* error) {
                                Stmt q(db, sql);
                                if (!q.st) {
                                    *error = QStringLiteral("integrity check: ") + engineError(db);
                                    return false;
                                }
                                bind(q.st, bounds);
                                std::vector<Sums> sums(mine.size());
                                int rc;
                                while ((rc = sqlite3_step(q.st)) == SQLITE_ROW) {
                                    const quint64 rowid = valueHash(sqlite3_column_value(q.st, rowidAt));
                                    for (size_t k = 0; k < mine.size(); ++k) {
                                        // The start value and the folding order must match those
                                        // of the index jobs below, or every index would seem
                                        // damaged. Folding one column after another makes (1, 2)
                                        // and (2, 1) differ; the rowid comes last and ties the
                                        // entry to its row.
                                        quint64 h = 0x1DEAull;
                                        for (int at : positions[k])
                                            h = mix(h ^ valueHash(sqlite3_column_value(q.st, at)));
                                        sums[k].add(mix(h ^ rowid));
                                    }
                                }
                                // Any other end, an interruption included, means rows are missing
                                // from the sums, so they are not handed over.
                                if (rc != SQLITE_DONE) {
                                    *error = QStringLiteral("integrity check: ") + engineError(db);
                                    return false;
                                }
                                // The rows were summed locally, so the lock is taken once per job
                                // rather than once per row.
                                std::lock_guard<std::mutex> guard(lock);
                                for (size_t k = 0; k < mine.size(); ++k) tableSide[mine[k]].add(sums[k]);
                                return true;
                            },
                            split ? (high - low) / parts : 1});
        }
    }
    for (size_t i = 0; i < indexes.size(); ++i) {
        const Index& index = indexes[i];
        QStringList cols;
        for (const QString& c : index.columns) cols << quoted(c);
        const QString first = cols[0];
        qint64 low = 0, high = 0;
        // INDEXED BY makes the query fail rather than use another way to the rows. An index is
        // split whenever its lowest and highest first values are integers that differ, however few
        // entries it has.
        const bool split =
            span(QStringLiteral("%1 INDEXED BY %2").arg(quoted(index.table), quoted(index.name)), first, &low, &high)
            && high - low > 0;
        // Split along the first column when its values are whole numbers; the NULLs apart.
        std::vector<std::pair<QString, QVariantList>> parts = split
            ? ranges(first, low, high, threads)
            : std::vector<std::pair<QString, QVariantList>> {{QStringLiteral("1"), {}}};
        // A comparison with NULL is never true, so the ranges pass over these entries and the
        // index side would come out short. Unsplit, the condition "1" already covers them.
        if (split) parts.push_back({first + QStringLiteral(" IS NULL"), {}});
        for (const auto& [where, bounds] : parts) {
            // INDEXED BY keeps the read on this index, which holds all the columns asked for and
            // the rowid. The order brings equal keys next to each other, which the test for
            // duplicates needs.
            const QString sql = QStringLiteral("SELECT %1, rowid FROM %2 INDEXED BY %3 WHERE %4 ORDER BY %1")
                                    .arg(cols.join(','), quoted(index.table), quoted(index.name), where);
            const int n = int(cols.size());
            const bool unique = index.unique;
            jobs.push_back({[&, sql, bounds, i, n, unique](sqlite3* db, QString* error) {
                                Stmt q(db, sql);
                                if (!q.st) {
                                    *error = QStringLiteral("integrity check: ") + engineError(db);
                                    return false;
                                }
                                bind(q.st, bounds);
                                Sums sums;
                                // `previous` starts empty and so differs from the first key, which
                                // has at least one element.
                                std::vector<quint64> previous, key(size_t(n), 0);
                                int rc;
                                while ((rc = sqlite3_step(q.st)) == SQLITE_ROW) {
                                    quint64 h = 0x1DEAull;
                                    bool hasNull = false;
                                    for (int c = 0; c < n; ++c) {
                                        sqlite3_value* v = sqlite3_column_value(q.st, c);
                                        hasNull = hasNull || sqlite3_value_type(v) == SQLITE_NULL;
                                        key[size_t(c)] = valueHash(v);
                                        h = mix(h ^ key[size_t(c)]);
                                    }
                                    sums.add(mix(h ^ valueHash(sqlite3_column_value(q.st, n))));
                                    // SQL lets a unique index hold any number of keys with a NULL
                                    // in them: (1, NULL) twice is accepted, (1, 2) twice is
                                    // damage. Comparing within one job is enough, as equal keys
                                    // share their first column and fall into the same range.
                                    if (unique && !hasNull) {
                                        if (key == previous) {
                                            *error = QStringLiteral("damaged: non-unique entry in index ")
                                                + QString::fromUtf8(sqlite3_sql(q.st));
                                            return false;
                                        }
                                        previous = key;
                                    }
                                }
                                if (rc != SQLITE_DONE) {
                                    *error = QStringLiteral("integrity check: ") + engineError(db);
                                    return false;
                                }
                                std::lock_guard<std::mutex> guard(lock);
                                indexSide[i].add(sums);
                                return true;
                            },
                            split ? (high - low) / threads : 1});
        }
    }
    // Starting with the heaviest keeps a long job from being left to run alone at the end.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.weight > b.weight; });

    // The workers, each on a connection of its own, take the next job until none is left
    // or one has failed.
    std::atomic<size_t> next {0};
    std::atomic<bool> failed {false};
    std::vector<std::thread> workers;
    for (int t = 0; t < std::min<int>(threads, int(jobs.size())); ++t) {
        workers.emplace_back([&] {
            Db d;
            if (!open(d)) {
                std::lock_guard<std::mutex> guard(lock);
                if (failure.isEmpty()) failure = QStringLiteral("cannot open for the check: ") + engineError(d.db);
                failed = true;
                return;
            }
            // The atomic increment gives each job to one worker. After a failure no new job is
            // taken, but those already running go on to their end; the first reason stored is the
            // one reported.
            for (size_t j; !failed && (j = next++) < jobs.size();) {
                QString error;
                if (!jobs[j].run(d.db, &error)) {
                    std::lock_guard<std::mutex> guard(lock);
                    if (failure.isEmpty()) failure = error;
                    failed = true;
                }
            }
        });
    }
    // From here on only this thread is left, so the sums, the page lists and `failure` can be read
    // without the lock.
    for (std::thread& w : workers) w.join();
    // Asked before `failed`, because an interrupted job also counts as failed and would give the
    // engine's wording. readBackupFile compares a reason with exactly this text to tell a
    // cancelled run from a damaged file.
    if (cancel) {
        *why = QStringLiteral("integrity check: interrupted");
        return false;
    }
    if (failed) {
        *why = failure;
        return false;
    }
    if (perTable) {
        // Every page in exactly one tree, in the free list, or the lock page.
        std::vector<unsigned char> used(size_t(pageCount) + 1, 0);
        // Claims a page for one owner; a second claim is damage. The range is tested first, so a
        // wild page number never reaches the array.
        auto mark = [&](qint64 page, const QString& where) {
            if (page < 1 || page > pageCount) {
                *why = QStringLiteral("damaged: page %1 of %2 out of the file").arg(page).arg(where);
                return false;
            }
            if (used[size_t(page)]) {
                *why = QStringLiteral("damaged: 2nd reference to page %1 (%2)").arg(page).arg(where);
                return false;
            }
            used[size_t(page)] = 1;
            return true;
        };
        for (qsizetype t = 0; t < trees.size(); ++t)
            for (qint64 page : treePages[size_t(t)])
                if (!mark(page, trees[t])) return false;
        // The page that holds the byte at 1 GiB is used for locking and never for data. With pages
        // of 4096 bytes it is 262144 + 1 = 262145, so smaller files do not have it.
        const qint64 lockPage = 0x40000000 / pageSize + 1;
        if (lockPage <= pageCount && !mark(lockPage, QStringLiteral("lock page"))) return false;
        // The free list, read through the engine's own handle of the file (a descriptor of
        // our own, once closed, would drop the locks this process holds on the file).
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(main.db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
            || !file->pMethods) {
            *why = QStringLiteral("integrity check: no handle of the file");
            return false;
        }
        std::vector<unsigned char> page(static_cast<size_t>(pageSize));
        auto readPage = [&](qint64 number) {
            // Pages count from 1, so page 1 lies at offset 0. A short read is not SQLITE_OK and
            // counts as a failure too.
            return file->pMethods->xRead(file, page.data(), int(pageSize), (number - 1) * pageSize) == SQLITE_OK;
        };
        // The file stores its numbers with the highest byte first, whatever the machine.
        auto word = [&](size_t at) {
            return (qint64(page[at]) << 24) | (qint64(page[at + 1]) << 16) | (qint64(page[at + 2]) << 8)
                | qint64(page[at + 3]);
        };
        if (!readPage(1)) {
            *why = QStringLiteral("integrity check: cannot read the header");
            return false;
        }
        // In the file header, offset 32 holds the first trunk page of the free list and offset 36
        // the number of all free pages.
        qint64 trunk = word(32);
        const qint64 freeCount = word(36);
        qint64 counted = 0;
        while (trunk != 0) {
            // Marking comes before reading: it rejects a number outside the file, and it ends a
            // chain that runs in a circle, since the first page met again is a second reference.
            if (!mark(trunk, QStringLiteral("free list")) || !readPage(trunk)) {
                // A refused mark has already given its reason; this one is for a failed read, and
                // relies on *why being empty when the check starts.
                if (why->isEmpty()) *why = QStringLiteral("integrity check: cannot read the free list");
                return false;
            }
            ++counted;
            const qint64 next = word(0), leaves = word(4);
            // A trunk page holds the next trunk, the number of leaves, then the leaves from byte 8
            // on. The limit keeps the reads inside the buffer: for 4096 bytes it is 1022 leaves,
            // the last at bytes 4092 to 4095.
            if (leaves < 0 || leaves > pageSize / 4 - 2) {
                *why = QStringLiteral("damaged: free-list trunk page %1 holds %2 leaves").arg(trunk).arg(leaves);
                return false;
            }
            for (qint64 k = 0; k < leaves; ++k) {
                if (!mark(word(size_t(8 + 4 * k)), QStringLiteral("free list"))) return false;
                ++counted;
            }
            trunk = next;
        }
        // Trunk pages and leaves both count, as they do in the header's number.
        if (counted != freeCount) {
            *why =
                QStringLiteral("damaged: the free list holds %1 pages, the header says %2").arg(counted).arg(freeCount);
            return false;
        }
        for (qint64 p = 1; p <= pageCount; ++p)
            if (!used[size_t(p)]) {
                *why = QStringLiteral("damaged: page %1 is never used").arg(p);
                return false;
            }
    }
    for (size_t i = 0; i < indexes.size(); ++i) {
        // The counts in the message can be equal: then an entry differs in its values or its
        // rowid, and only the hashes show it.
        if (!(tableSide[i] == indexSide[i])) {
            *why = QStringLiteral("damaged: index %1 does not hold the entries of %2's rows (%3 entries for %4 rows)")
                       .arg(indexes[i].name, indexes[i].table)
                       .arg(indexSide[i].count)
                       .arg(tableSide[i].count);
            return false;
        }
    }
    return true;
}

}  // namespace data::backup
