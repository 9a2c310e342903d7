/*
 * Wraps libpq: reads the one-line connection conf, opens a Session within a bounded time, sends
 * statements with bound values and turns the binary answers into Qt values. A statement's values
 * pass through Params on the way out, and its rows come back in a Result that owns libpq's memory.
 * Statement failures go through Session::fail and serverError, which map the server's code to a
 * StoreError kind; a lost connection also marks the session as unusable. Rows can be streamed too:
 * startRows sends the query, and nextRow is then called until it returns an empty Result. Two
 * values are shared by the process: the statement timeout, which a session copies when it is
 * built, and the memory of the last connect attempt that timed out, guarded by a mutex.
 */
#include "data_access/pg/pg_client.h"

#include "data_access/typed_value.h"

#include "data_access/store_error.h"
#include "data_access/store_messages.h"
#include "platform/platform_files.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <mutex>
#include <cstring>

#include <libpq-fe.h>

#include <cerrno>

namespace data::pg {

namespace {

// In seconds. A session takes its copy at construction and sends it with the connection, so a
// change reaches sessions opened afterwards and not those already open.
int g_statementTimeout = 30;

// The last connect attempt that waited its whole timeout for a server that never answered:
// an attempt to the same place right after it (the next step of the same action: a window
// that opens its cursor, then reads its list) gets the same answer at once instead of a
// second wait.
struct WaitedOut {
    // The keys and values of the attempt joined together, so another user or a changed conf counts
    // as a different place and gets a real attempt.
    QByteArray place;
    QElapsedTimer since;
    QString message;
    QString detail;
};
WaitedOut g_waitedOut;
std::mutex g_waitedOutLock;  // the start-up check connects on a thread of its own
// Counted from the end of the failed wait, not from its start.
constexpr qint64 kWaitedOutMemoryMs = 2000;

// The server's first line of a message: what went wrong, without the connection's details.
QString firstLine(const char* text)
{
    // Trimmed before the cut, so a leading newline does not give an empty line: "ERROR: x\nDETAIL:
    // y" becomes "ERROR: x". A null text becomes an empty string.
    QString s = QString::fromUtf8(text ? text : "").trimmed();
    const int nl = s.indexOf(QLatin1Char('\n'));
    return nl < 0 ? s : s.left(nl);
}

// A numeric's header: base-10000 digits with a weight, a sign and a display scale, then
// the digits.
constexpr quint16 kNumericNegative = 0x4000;
constexpr quint16 kNumericNaN = 0xC000;

// The digit at index i counts 10000^(weight - i). With weight 1 the digits 1, 2345, 6700 give
// 10000 + 2345 + 0.67 = 12345.67. The digits start after the 8-byte header; the caller has to have
// checked that all ndigits of them are present.
double numericFraction(const char* p, int ndigits, int weight, quint16 sign)
{
    double v = 0;
    for (int i = 0; i < ndigits; ++i) v += qFromBigEndian<qint16>(p + 8 + 2 * i) * std::pow(10000.0, weight - i);
    return sign == kNumericNegative ? -v : v;
}

// A numeric as a fraction, whole or not (NaN as NaN).
QVariant numericAsDouble(const char* p, int len)
{
    if (len < 8) return QVariant();
    const int ndigits = qFromBigEndian<qint16>(p);
    const int weight = qFromBigEndian<qint16>(p + 2);
    const quint16 sign = qFromBigEndian<quint16>(p + 4);
    // Tested before the digits, since a NaN carries none that mean anything.
    if (sign == kNumericNaN) return QVariant(std::nan(""));
    // Three digits need 8 + 6 = 14 bytes; a shorter value gives an invalid QVariant instead of a
    // read past its end.
    if (len < 8 + 2 * ndigits) return QVariant();
    return QVariant(numericFraction(p, ndigits, weight, sign));
}

}  // namespace

int statementTimeoutSeconds() { return g_statementTimeout; }
void setStatementTimeoutSeconds(int seconds) { g_statementTimeout = seconds; }

// The caller supplies the opening statement, so it can choose the isolation level. If that
// statement throws, the object was never constructed and no ROLLBACK follows.
SessionTransaction::SessionTransaction(Session& server, const char* begin) : m_server(server)
{
    m_server.execScript(begin);
}

SessionTransaction::~SessionTransaction()
{
    // On a lost connection there is nothing to send: the server drops an open transaction when its
    // session ends.
    if (!m_open || !m_server.isOk()) return;
    try {
        m_server.execScript("ROLLBACK");
    } catch (...) {  // nothing may leave a destructor
    }
}

// m_open is cleared after the COMMIT has gone through, so if it throws the destructor still tries
// a ROLLBACK.
void SessionTransaction::commit()
{
    m_server.execScript("COMMIT");
    m_open = false;
}

namespace {

// The lines of a conf that say something: neither empty nor a comment.
QStringList confLines(QFile& file)
{
    QStringList lines;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // Trimming also removes the carriage return of a file saved with Windows line ends.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        lines << line;
    }
    return lines;
}

}  // namespace

bool confNamesServer(const QString& path)
{
    if (!QFileInfo::exists(path)) return false;
    QFile file(path);
    // A conf that exists but cannot be opened counts as naming a server; readConf on the same path
    // then throws with the reason, where false would pass for having no server configured.
    if (!file.open(QIODevice::ReadOnly)) return true;
    return !confLines(file).isEmpty();
}

QString readConf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(StoreError::Kind::Missing, messages::serverConfRefused(messages::ConfFault::Unreadable),
                         QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QStringList lines = confLines(file);
    // Both no line and two or more are refused, so there is no guessing which server is meant.
    if (lines.size() != 1)
        throw StoreError(StoreError::Kind::Missing, messages::serverConfRefused(messages::ConfFault::NotOneLine),
                         QStringLiteral("%1 holds %2 connection lines, not one").arg(path).arg(lines.size()));
    const QString conninfo = lines.first();
    // libpq allocates this text. firstLine copies what is needed from it before PQfreemem releases
    // it.
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.toUtf8().constData(), &err);
    if (!opts) {
        // libpq quotes the line, password and all, in what it says: only what is wrong stays.
        QString why = firstLine(err);
        // Quoted parts are blanked wherever they stand, so missing "=" after "abc" becomes missing
        // "..." after "...". The next replacement cuts off a connection URI that follows a colon.
        why.replace(QRegularExpression(QStringLiteral("\"[^\"]*\"")), QStringLiteral("\"...\""));
        why.replace(QRegularExpression(QStringLiteral(":\\s*postgres(ql)?://.*$")), QString());
        PQfreemem(err);
        throw StoreError(StoreError::Kind::Missing, messages::serverConfRefused(messages::ConfFault::Unparsable),
                         QStringLiteral("%1: %2").arg(path, why));
    }
    bool hasPassword = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val) hasPassword = true;
    }
    PQconninfoFree(opts);
    if (hasPassword)
        throw StoreError(StoreError::Kind::Missing, messages::serverConfRefused(messages::ConfFault::HasPassword),
                         QStringLiteral("%1 names a password; keep it in the libpq password file instead").arg(path));
    return conninfo;
}

// Gives an empty string for an absent keyword and for a conninfo that does not parse alike.
// Session relies on this: an empty connect_timeout turns into 0, and the default applies.
QString conninfoValue(const QString& conninfo, const char* keyword)
{
    PQconninfoOption* opts = PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    if (!opts) return QString();
    QString value;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (qstrcmp(o->keyword, keyword) == 0 && o->val) value = QString::fromUtf8(o->val);
    }
    PQconninfoFree(opts);
    return value;
}

// "08006" matches by its class; "57014", a cancelled statement, does not, because the connection
// survives it.
bool isConnectionLoss(const QString& sqlState)
{
    // Class 08 (connection exception), 57P01-57P03 (the server shutting down or starting).
    return sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01")
        || sqlState == QLatin1String("57P02") || sqlState == QLatin1String("57P03");
}

// --- Result -----------------------------------------------------------------------------

Result::Result(pg_result* r) : m_r(r) {}
// A Result owns its pg_result. The moves below null the source, so PQclear runs once for each one.
Result::~Result()
{
    if (m_r) PQclear(m_r);
}
Result::Result(Result&& o) noexcept : m_r(o.m_r) { o.m_r = nullptr; }
Result& Result::operator=(Result&& o) noexcept
{
    // Without this test a self-assignment would clear the result and then keep the freed pointer.
    if (this != &o) {
        if (m_r) PQclear(m_r);
        m_r = o.m_r;
        o.m_r = nullptr;
    }
    return *this;
}
int Result::rows() const { return m_r ? PQntuples(m_r) : 0; }
int Result::columns() const { return m_r ? PQnfields(m_r) : 0; }
QString Result::columnName(int column) const { return QString::fromUtf8(PQfname(m_r, column)); }
bool Result::isNull(int row, int column) const { return PQgetisnull(m_r, row, column); }
QVariant Result::value(int row, int column) const
{
    // libpq returns an empty string for a NULL field, which would otherwise be decoded as data.
    if (PQgetisnull(m_r, row, column)) return QVariant();
    return decodeValue(PQftype(m_r, column), PQgetvalue(m_r, row, column), PQgetlength(m_r, row, column));
}
qint64 Result::rowsChanged() const
{
    // The count comes as text: "3" after an INSERT of three rows, and "" after a command that has
    // no count, which becomes 0.
    const char* n = m_r ? PQcmdTuples(m_r) : "";
    return *n ? QByteArray(n).toLongLong() : 0;
}

// Leaves the cell as it was when the value is NaN or shorter than its header promises, so the
// caller's initial state of the cell is the answer then.
void decodeNumeric(const char* p, int len, Cell& c)
{
    if (len < 8) return;
    const int ndigits = qFromBigEndian<qint16>(p);
    const int weight = qFromBigEndian<qint16>(p + 2);
    const quint16 sign = qFromBigEndian<quint16>(p + 4);
    const int dscale = qFromBigEndian<qint16>(p + 6);
    if (sign == kNumericNaN || len < 8 + 2 * ndigits) return;
    // Weight below 4 means at most four base-10000 digits, or 16 decimal ones, which a qint64
    // holds with room to spare. Larger whole numbers become a Real.
    if (dscale == 0 && weight < 4) {
        qint64 v = 0;
        // The server leaves out trailing zero digits, so missing ones count as 0: 120000 arrives
        // as the single digit 12 with weight 1 and becomes 12, then 12 * 10000 + 0.
        for (int i = 0; i <= weight; ++i) v = v * 10000 + (i < ndigits ? qFromBigEndian<qint16>(p + 8 + 2 * i) : 0);
        c.type = CellType::Integer;
        c.integer = sign == kNumericNegative ? -v : v;
        return;
    }
    // The display scale decides, not the value: 7.00 has scale 2 and ends up here, though it is
    // whole.
    c.type = CellType::Real;
    c.real = numericFraction(p, ndigits, weight, sign);
}

QVariant decodeValue(unsigned int type, const char* p, int len)
{
    // A numeric becomes a double here even when whole, unlike in decodeNumeric, which gives an
    // Integer for it where it can.
    if (type == kNumeric) return numericAsDouble(p, len);
    return decodeCell(type, p, len).toVariant();
}

// --- Params -----------------------------------------------------------------------------

Params::Params(const QVariantList& values)
{
    // Builds the parallel arrays PQexecParams expects. The pointers refer to the bytes in
    // m_values, which is sized once before the loop so that its elements stay put; this object has
    // to outlive the call that uses it.
    const size_t n = size_t(values.size());
    m_values.resize(n);
    m_ptrs.resize(n);
    m_types.resize(n);
    m_lengths.resize(n);
    m_formats.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const QVariant& v = values[int(i)];
        QByteArray& b = m_values[i];
        switch (data::storageOf(v)) {
        case data::Storage::Null:
            // A null pointer is how libpq is told NULL. Type 0 leaves the type for the server to
            // infer from the statement.
            m_ptrs[i] = nullptr;
            m_types[i] = 0;
            m_lengths[i] = 0;
            m_formats[i] = 0;
            continue;
        case data::Storage::Integer:
            b.resize(8);
            // Binary int8 is eight bytes, highest first: 258 goes out as six zero bytes, then 01
            // 02.
            qToBigEndian<qint64>(v.toLongLong(), b.data());
            m_types[i] = kInt8;
            m_formats[i] = 1;
            break;
        case data::Storage::Real: {
            const double d = v.toDouble();
            quint64 bits;
            // Copies the bit pattern of the double, so it arrives exactly, without a detour
            // through decimal text.
            std::memcpy(&bits, &d, sizeof bits);
            b.resize(8);
            qToBigEndian<quint64>(bits, b.data());
            m_types[i] = kFloat8;
            m_formats[i] = 1;
            break;
        }
        case data::Storage::Bytes:
            b = v.toByteArray();
            // Bytes that are null on the Qt side go out as a zero-length value, not as NULL, which
            // has its own case above.
            if (b.isNull()) b = QByteArray("", 0);
            m_types[i] = kBytea;
            m_formats[i] = 1;
            break;
        case data::Storage::Text:
            b = v.toString().toUtf8();
            // The server keeps no NUL in a text: refused whole rather than stored cut.
            if (b.contains('\0'))
                throw StoreError(StoreError::Kind::WrongType, messages::wrongType(),
                                 QStringLiteral("a text holding a NUL character does not fit the server"));
            // Sent as text with no type, so the server reads it as whatever the statement needs
            // there, such as a date or a number. libpq ignores the length of text parameters and
            // stops at the NUL that QByteArray keeps after its data.
            m_types[i] = 0;
            m_formats[i] = 0;
            break;
        }
        m_ptrs[i] = b.constData();
        m_lengths[i] = int(b.size());
    }
}

// --- Session -------------------------------------------------------------------------

Session::Session(const QString& conninfo, const QString& user)
{
    const QByteArray info = conninfo.toUtf8();
    // The conf's own connect_timeout counts, else ours.
    const int own = conninfoValue(conninfo, "connect_timeout").toInt();
    // This is the limit that connect() enforces itself: libpq's step-by-step connecting does not
    // apply connect_timeout.
    m_connectTimeout = own > 0 ? own : kConnectTimeoutSeconds;
    const QByteArray timeout = QByteArray::number(kConnectTimeoutSeconds);
    const QByteArray userName = user.toUtf8();
    // Order matters, because for a repeated keyword libpq takes the last non-empty value. The conf
    // is expanded where dbname stands, so the entries before it are defaults the conf may
    // override, and those added after it override the conf.
    std::vector<const char*> keys {"connect_timeout", "fallback_application_name", "dbname"};
    std::vector<const char*> values {timeout.constData(), "Vorlan1", info.constData()};
    // After the conf: what the program needs whatever it says.
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    // The search path holds the program's schema only (as the server's own tools make it
    // safe), and the statement timeout comes with the connection, not in a second round trip.
    // Options the conf gives come first; ours follow and win.
    m_statementTimeout = g_statementTimeout;
    // The conf's options are read out and joined with ours because a second "options" entry would
    // replace them whole. Options "-c work_mem=64MB" and a timeout of 30 give "-c work_mem=64MB -c
    // search_path=public -c statement_timeout=30000", the last in milliseconds.
    const QString confOptions = conninfoValue(conninfo, "options");
    const QByteArray options = (confOptions.isEmpty() ? QByteArray() : confOptions.toUtf8() + ' ')
        + "-c search_path=public -c statement_timeout=" + QByteArray::number(qint64(m_statementTimeout) * 1000);
    keys.push_back("options");
    values.push_back(options.constData());
    // With no user given, the conf's user or libpq's default stands.
    if (!userName.isEmpty()) {
        keys.push_back("user");
        values.push_back(userName.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The arrays hold bare pointers into the local byte arrays above, which therefore have to live
    // until this returns.
    connect(keys.data(), values.data());
    // The server's notices ("... does not exist, skipping") are not for the clerk.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
}

void Session::connect(const char* const* keys, const char* const* values)
{
    // Step by step, so that the wait is ours to bound (the conf's connect_timeout, for every
    // host it names together) and a failure can be told by the stage it ended in.
    QByteArray place;
    for (int i = 0; keys[i]; ++i) place += QByteArray(keys[i]) + '=' + values[i] + '\n';
    {
        // Held for the comparison only, not during the wait, so a slow attempt on one thread does
        // not block another.
        const std::lock_guard<std::mutex> hold(g_waitedOutLock);
        if (g_waitedOut.place == place && g_waitedOut.since.isValid()
            && g_waitedOut.since.elapsed() < kWaitedOutMemoryMs)
            throw StoreError(StoreError::Kind::Unreachable, g_waitedOut.message, g_waitedOut.detail);
    }
    // The 1 asks libpq to expand dbname as a whole connection string.
    m_conn = PQconnectStartParams(keys, values, 1);
    if (!m_conn)
        throw StoreError(StoreError::Kind::Unreachable, messages::serverNotReachable(),
                         QStringLiteral("connect: out of memory"));
    // The server's code then stands before its words.
    PQsetErrorVerbosity(m_conn, PQERRORS_VERBOSE);
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(m_connectTimeout) * 1000;
    bool waitedOut = false;
    ConnStatusType stage = PQstatus(m_conn);
    // libpq wants a fresh connection treated as if the last poll had asked to write.
    PostgresPollingStatusType polling = stage == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0) {
            waitedOut = true;
            break;
        }
        // The socket is asked for on every turn, since libpq may open another one when it moves on
        // to the next host or address.
        const int n = platform::waitSocket(PQsocket(m_conn), polling != PGRES_POLLING_READING, int(left));
        // A signal cut the wait short; the next turn works out the time left afresh, so
        // interruptions do not extend the limit.
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            waitedOut = true;
            break;
        }
        // Noted before the poll, because after a failure the status is just CONNECTION_BAD and no
        // longer tells which step was under way.
        stage = PQstatus(m_conn);
        polling = PQconnectPoll(m_conn);
    }
    if (!waitedOut && PQstatus(m_conn) == CONNECTION_OK) {
        PQsetErrorVerbosity(m_conn, PQERRORS_DEFAULT);
        return;
    }

    // Both answers are taken before PQfinish frees the connection.
    const QString words = QString::fromUtf8(PQerrorMessage(m_conn));
    const bool neededPassword = PQconnectionNeedsPassword(m_conn);
    PQfinish(m_conn);
    // The Session constructor is about to be left by an exception, so its destructor will not run
    // and the connection has to be closed here.
    m_conn = nullptr;
    QString why = waitedOut ? QStringLiteral("no answer within %1 s").arg(m_connectTimeout) : firstLine(words.toUtf8());
    // Relies on the verbose setting above: "FATAL:  28P01: password authentication failed" yields
    // 28P01. Failures found by libpq itself carry no such code and leave the state empty, and then
    // the stage or the missing password decides.
    const QRegularExpressionMatch code =
        QRegularExpression(QStringLiteral("(?:FATAL|ERROR|PANIC):\\s+([0-9A-Z]{5}):")).match(words);
    const QString state = code.hasMatch() ? code.captured(1) : QString();
    QString message;
    if (waitedOut)
        message = messages::serverUnreachableAfter(m_connectTimeout);
    else if (state.startsWith(QLatin1String("28")) || (state.isEmpty() && neededPassword))
        message = messages::serverLoginRefused();  // the password, the clerk's name, or pg_hba
    else if (state == QLatin1String("53300"))
        message = messages::serverTooManyConnections();
    else if (state.isEmpty() && stage == CONNECTION_SSL_STARTUP)
        message = messages::serverCertificateMismatch();
    else
        message = messages::serverNotReachable();
    const QString detail =
        QStringLiteral("connect: ") + why + (state.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(state));
    // Other failures are not remembered: they come back quickly, and a corrected login should be
    // tried at once.
    if (waitedOut) {
        const std::lock_guard<std::mutex> hold(g_waitedOutLock);
        g_waitedOut = {place, QElapsedTimer(), message, detail};
        g_waitedOut.since.start();
    }
    // Every failed connect has the kind Unreachable, a refused login too; the message is what
    // tells them apart.
    throw StoreError(StoreError::Kind::Unreachable, message, detail);
}

Session::~Session()
{
    if (m_conn) PQfinish(m_conn);
}

bool Session::isOk() const { return m_conn && !m_lost && PQstatus(m_conn) == CONNECTION_OK; }

// Having no connection counts as failed, so a caller does not carry on with a transaction that
// cannot exist.
bool Session::inFailedTransaction() const { return !m_conn || PQtransactionStatus(m_conn) == PQTRANS_INERROR; }

QString Session::user() const { return QString::fromUtf8(PQuser(m_conn)); }

// The result includes the surrounding quotes, with inner ones doubled: a"b becomes "a""b". It is
// meant for names, which cannot be bound as parameters.
QByteArray Session::quotedIdentifier(const QString& name) const
{
    const QByteArray n = name.toUtf8();
    char* q = PQescapeIdentifier(m_conn, n.constData(), size_t(n.size()));
    if (!q) fail(nullptr, "quote identifier");
    QByteArray out(q);
    PQfreemem(q);
    return out;
}

// Takes a single statement, as PQexecParams allows no more. The final 1 requests binary results,
// the form decodeValue is fed with. On failure r still owns the result while fail reads it, and
// releases it as the exception passes.
Result Session::exec(const QByteArray& sql, const QVariantList& params)
{
    const Params p(params);
    Result r(PQexecParams(m_conn, sql.constData(), p.count(), p.types(), p.values(), p.lengths(), p.formats(), 1));
    const ExecStatusType st = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) fail(r.get(), sql);
    return r;
}

// PQexec accepts several statements separated by semicolons but no parameters, so values must not
// be pasted into the text. The rows, if there are any, are dropped.
void Session::execScript(const QByteArray& sql)
{
    Result r(PQexec(m_conn, sql.constData()));
    const ExecStatusType st = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) fail(r.get(), sql);
}

// Returns once the query is sent, without waiting for rows. Single-row mode has to be set right
// after sending, before the first result is fetched. Until nextRow has reached the end, the
// connection takes no other statement.
void Session::startRows(const QByteArray& sql)
{
    if (!PQsendQueryParams(m_conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1)) fail(nullptr, sql);
    PQsetSingleRowMode(m_conn);
}

// libpq counts a statement as finished only when PQgetResult has returned null, and refuses a new
// one before that. This waits for the server if it is still sending.
void Session::drain()
{
    while (pg_result* rest = PQgetResult(m_conn)) PQclear(rest);
}

Result Session::nextRow(const QByteArray& sql, int idleLimitSeconds)
{
    // The clock starts anew with every call, so the limit applies to the gap between two rows and
    // not to the whole query. Zero or less skips this loop, and PQgetResult below then waits as
    // long as it takes.
    if (idleLimitSeconds > 0) {
        QElapsedTimer idle;
        idle.start();
        while (PQisBusy(m_conn)) {
            const qint64 left = qint64(idleLimitSeconds) * 1000 - idle.elapsed();
            if (left <= 0) {
                // The cancel request stops the statement on the server; without it drain() would
                // sit through the rest of the query.
                if (PGcancel* cancel = PQgetCancel(m_conn)) {
                    char err[256];
                    PQcancel(cancel, err, sizeof err);
                    PQfreeCancel(cancel);
                }
                drain();
                throw StoreError(StoreError::Kind::Busy, messages::serverTimedOut(idleLimitSeconds),
                                 QStringLiteral("no row within %1 s [57014] in: %2")
                                     .arg(idleLimitSeconds)
                                     .arg(QString::fromUtf8(sql.left(200)).simplified()));
            }
            const int n = platform::waitSocket(PQsocket(m_conn), false, int(left));
            // An interrupted or timed-out wait simply goes round again, where the time left is
            // checked first.
            if (n < 0 && errno != EINTR) fail(nullptr, sql);
            if (n > 0 && !PQconsumeInput(m_conn)) fail(nullptr, sql);
        }
    }
    Result r(PQgetResult(m_conn));
    // An empty Result marks the end. Before it comes a PGRES_TUPLES_OK result without rows, so a
    // caller has to check rows() before reading a value.
    if (!r.get()) return r;
    const ExecStatusType st = PQresultStatus(r.get());
    if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) return r;
    // Drain what is left so the connection is ready for the next statement.
    drain();
    fail(r.get(), sql);
}

// Always leaves by an exception, which lets callers use it without a return after it. r may be
// null, and the connection's own message then serves.
void Session::fail(pg_result* r, const QByteArray& sql) const
{
    StoreError e = serverError(m_conn, r, sql, m_connectTimeout, m_statementTimeout);
    // A connection that was lost stays lost, whatever libpq still thinks: the next action
    // connects afresh.
    if (e.kind() == StoreError::Kind::Unreachable) m_lost = true;
    throw e;
}

StoreError serverError(pg_conn* conn, pg_result* r, const QByteArray& sql, int connectTimeout, int statementTimeout)
{
    // Missing when libpq made the error itself, for example when the connection dropped in
    // mid-statement. The empty state that results is treated below as a lost connection.
    const char* stateField = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QString state = QString::fromLatin1(stateField ? stateField : "");
    const QString words = firstLine(r ? PQresultErrorMessage(r) : nullptr);
    // The result's message describes this statement, so it comes first; the connection's message
    // is the fallback.
    const QString why = words.isEmpty() ? firstLine(conn ? PQerrorMessage(conn) : nullptr) : words;
    // The statement's text names no value (every value is bound), so it may stand in the detail.
    const QString detail = QStringLiteral("%1 [%2] in: %3").arg(why, state, QString::fromUtf8(sql.left(200)));
    using K = StoreError::Kind;
    // No code from the server: libpq's own failure, the connection gone under it (a server
    // stopped at once says nothing before it goes).
    if (!conn || PQstatus(conn) == CONNECTION_BAD || isConnectionLoss(state) || state.isEmpty())
        return StoreError(K::Unreachable, messages::serverNotReachable(), detail);
    // The class of the server's code decides, then the code itself.
    if (state == QLatin1String("57014"))
        return StoreError(
            K::Busy, messages::serverTimedOut(statementTimeout > 0 ? statementTimeout : g_statementTimeout), detail);
    // Just this one code of class 23 has its own kind; a foreign-key violation (23503) falls
    // through to Refused.
    if (state == QLatin1String("23505")) return StoreError::of(K::Duplicate, detail);
    if (state == QLatin1String("22P02") || state == QLatin1String("22003") || state == QLatin1String("42804")
        || state == QLatin1String("22007") || state == QLatin1String("22008"))
        return StoreError::of(K::WrongType, detail);
    if (state == QLatin1String("42P01") || state == QLatin1String("42703") || state == QLatin1String("42883"))
        return StoreError::of(K::NoSuchTable, detail);
    // A serialization failure, a deadlock and a lock that was not available have one thing in
    // common: another session was in the way, so the same action may succeed later.
    if (state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("55P03"))
        return StoreError::of(K::Busy, detail);
    if (state == QLatin1String("53100")) return StoreError::of(K::DiskFull, detail);
    if (state == QLatin1String("25006")) return StoreError::of(K::ReadOnly, detail);
    // The whole class is taken by its prefix, so 58030 and 58P01 both land here.
    if (state.startsWith(QLatin1String("58"))) return StoreError::of(K::IoFailed, detail);
    return StoreError::of(K::Refused, detail);
}

}  // namespace data::pg
