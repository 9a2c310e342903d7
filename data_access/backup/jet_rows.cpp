/*
 * Reads the rows of a Jet file from a child process that is given the file's path and writes
 * frames to its output. After start has checked the opening mark, open must be called for the
 * tables in the order of recordTables, and next until it returns false, because the stream cannot
 * be reread. Bytes pass from readSome through the buffer of fill, or straight into place in take.
 * One letter leads a frame: T for a table, R for a row, E for the table's end, X for an error, Z
 * for the end of the output.
 */
#include "data_access/backup/jet_rows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

namespace data::jet {

namespace {

QString g_program;
// Shared by the sources in the process without a lock. The memory and CPU limits count when a
// reader starts; idleMs is looked up at each read, so a change reaches a running reader.
Limits g_limits;

// The longest single value the reader may hand over (a memo or a photo).
constexpr qint64 kLongestValue = qint64(512) << 20;

bool fail(QString* why, const QString& text)
{
    if (why) *why = text;
    return false;
}

}  // namespace

// Bytes 4 to 18 must hold the name; a file under 32 bytes, or one that says Standard ACE DB there,
// gives false.
bool looksLikeJet(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(32);
    return head.size() == 32 && head[0] == '\0' && head.mid(4, 15) == "Standard Jet DB";
}

// A set path wins, then the program beside the application, then the fixed path. The first and the
// last are returned untested; start does the test.
QString readerProgram()
{
    if (!g_program.isEmpty()) return g_program;
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("vorlan-jet-reader.exe");
#else
    const QString name = QStringLiteral("vorlan-jet-reader");
#endif
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo(beside).isExecutable()) return beside;
    return QStringLiteral("/usr/lib/vorlan1/vorlan-jet-reader");
}

void setReaderProgram(const QString& path) { g_program = path; }

Limits limits() { return g_limits; }

void setLimits(const Limits& limits) { g_limits = limits; }

JetRowSource::JetRowSource(const QString& file) : m_file(file) {}

JetRowSource::~JetRowSource() { stop(); }

void JetRowSource::stop() { m_child.kill(); }

bool JetRowSource::start(QString* why)
{
    const QString program = readerProgram();
    if (!QFileInfo(program).isExecutable() || QFileInfo(program).isDir())
        return fail(why, QStringLiteral("no Jet reader at ") + program);
    QStringList args {QFileInfo(m_file).absoluteFilePath()};
    for (const records::Table& t : records::recordTables()) {
        // A table T with columns A and B becomes the argument T:A,B. Since next stores values by
        // position, the reader has to keep this column order.
        QString arg = QLatin1String(t.name) + QLatin1Char(':');
        for (size_t i = 0; i < t.columns.size(); ++i) {
            if (i) arg += QLatin1Char(',');
            arg += QLatin1String(t.columns[i].name);
        }
        args << arg;
    }
    const Limits lim = g_limits;
    if (!m_child.start(program, args, {lim.memoryBytes, lim.cpuSeconds}, why)) return false;
    m_tablesLeft = int(records::recordTables().size());
    char magic[4];
    if (!take(magic, 4, why)) return false;
    if (std::memcmp(magic, "VJR1", 4) != 0) {
        stop();
        return fail(why, QStringLiteral("the Jet reader does not speak its format"));
    }
    return true;
}

bool JetRowSource::readerFailed(QString* why, const QString& fallback)
{
    // The reader's exit tells what happened to it.
    QString text = fallback;
    // The output is closed before the wait, so that a reader blocked on writing does not keep both
    // sides waiting. With an unknown exit or status 0 the fallback text stands.
    if (m_child.running()) {
        m_child.closeOutput();
        const platform::ChildExit e = m_child.wait();
        if (e.known && e.signaled)
            text = QStringLiteral("the Jet reader ended by signal %1").arg(e.signal);
        else if (e.known && e.status != 0)
            text = QStringLiteral("the Jet reader ended with status %1").arg(e.status);
    }
    stop();
    return fail(why, text);
}

// Reads what the reader wrote into `to`, at least one byte: false (the reader stopped) when it
// went quiet for too long, ended or failed.
bool JetRowSource::readSome(char* to, qsizetype room, qsizetype* got, QString* why)
{
    if (!m_child.running()) return fail(why, QStringLiteral("the Jet reader is not running"));
    // The limit is on silence, not on the total time: a read that brings bytes starts it anew.
    const qint64 n = m_child.read(to, room, g_limits.idleMs);
    if (n == platform::LimitedChild::TimedOut) {
        stop();
        return fail(why, QStringLiteral("the Jet reader gave nothing for %1 ms").arg(g_limits.idleMs));
    }
    if (n <= 0) return readerFailed(why, QStringLiteral("the Jet reader stopped in the middle"));
    *got = qsizetype(n);
    return true;
}

bool JetRowSource::fill(qsizetype need, QString* why)
{
    // Used bytes are dropped in one go past 1 MiB, since moving the rest forward after each small
    // value would be costly.
    if (m_at > (1 << 20)) {
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    while (m_buffer.size() - m_at < need) {
        const qsizetype before = m_buffer.size();
        const qsizetype room = std::max<qsizetype>(need - (before - m_at), 1 << 20);
        m_buffer.resize(before + room);
        qsizetype got = 0;
        const bool ok = readSome(m_buffer.data() + before, room, &got, why);
        // Cut back to what arrived; after a failure got is still 0, so no unset bytes remain.
        m_buffer.resize(before + got);
        if (!ok) return false;
    }
    return true;
}

bool JetRowSource::take(void* to, qsizetype n, QString* why)
{
    const qsizetype buffered = m_buffer.size() - m_at;
    // With n at 100000 and 30000 bytes buffered, those are copied and the other 70000 read
    // straight into place. No more than n is asked for, so nothing of the next frame is lost when
    // the buffer is cleared.
    if (n >= (64 << 10) && buffered < n) {
        // A long value: what is buffered, then the rest straight into its place.
        char* p = static_cast<char*>(to);
        std::memcpy(p, m_buffer.constData() + m_at, size_t(buffered));
        m_buffer.clear();
        m_at = 0;
        qsizetype have = buffered;
        while (have < n) {
            qsizetype got = 0;
            if (!readSome(p + have, n - have, &got, why)) return false;
            have += got;
        }
        return true;
    }
    if (!fill(n, why)) return false;
    std::memcpy(to, m_buffer.constData() + m_at, size_t(n));
    m_at += n;
    return true;
}

// The output counts as complete only when the closing Z is followed by a normal exit with status
// 0; a reader that dies after its last row is thus noticed.
bool JetRowSource::ended(QString* why)
{
    char z;
    if (!take(&z, 1, why)) return false;
    if (z != 'Z') {
        stop();
        return fail(why, QStringLiteral("the Jet reader wrote more than it was asked"));
    }
    m_child.closeOutput();
    const platform::ChildExit e = m_child.wait();
    if (!e.known || e.signaled || e.status != 0) return fail(why, QStringLiteral("the Jet reader did not end well"));
    return true;
}

bool JetRowSource::open(const records::Table& table, QString* why)
{
    if (!m_started) {
        // Set before start, so a failed start is not tried again by a later open.
        m_started = true;
        if (!start(why)) return false;
    }
    if (!m_child.running()) return fail(why, QStringLiteral("the Jet reader is not running"));
    // Kept as a pointer, so the table must stay alive while its rows are read.
    m_table = &table;
    char kind;
    if (!take(&kind, 1, why)) return false;
    quint32 n = 0;
    if (kind == 'X' || kind == 'T') {
        if (!take(&n, 4, why)) return false;
        n = qFromLittleEndian(n);
        if (n > 4096) {
            stop();
            return fail(why, QStringLiteral("the Jet reader wrote a name of %1 bytes").arg(n));
        }
    }
    QByteArray text(qsizetype(n), '\0');
    if (n && !take(text.data(), n, why)) return false;
    if (kind == 'X') {
        stop();
        return fail(why, QStringLiteral("Jet file: ") + QString::fromUtf8(text));
    }
    if (kind != 'T' || text != table.name) {
        stop();
        return fail(why, QStringLiteral("the Jet reader answered out of order"));
    }
    m_inTable = true;
    return true;
}

// False means the end of the table or none open, with *why untouched, or a failure, with *why set;
// a caller tells them apart by passing an empty why.
bool JetRowSource::next(records::Row* row, QString* why)
{
    if (!m_inTable) return false;
    char kind;
    if (!take(&kind, 1, why)) return false;
    if (kind == 'E') {
        m_inTable = false;
        // The call to ended runs for its check alone: the result is false either way, and a bad
        // ending shows in *why.
        if (--m_tablesLeft == 0) return ended(why) && false;
        return false;
    }
    if (kind == 'X') {
        quint32 n;
        if (!take(&n, 4, why)) return false;
        n = qFromLittleEndian(n);
        QByteArray text(qsizetype(std::min<quint32>(n, 4096)), '\0');
        if (n > 4096 || !take(text.data(), text.size(), why)) return readerFailed(why, QStringLiteral("Jet file"));
        stop();
        return fail(why, QStringLiteral("Jet file: ") + QString::fromUtf8(text));
    }
    if (kind != 'R') {
        stop();
        return fail(why, QStringLiteral("the Jet reader wrote a frame it should not"));
    }
    quint16 columns;
    if (!take(&columns, 2, why)) return false;
    columns = qFromLittleEndian(columns);
    if (columns != m_table->columns.size()) {
        stop();
        return fail(why, QStringLiteral("the Jet reader wrote a row of %1 values").arg(columns));
    }
    row->resize(columns);
    for (int i = 0; i < int(columns); ++i) {
        char type;
        if (!take(&type, 1, why)) return false;
        QVariant& v = (*row)[i];
        switch (type) {
        case 'N': v = QVariant(); break;
        case 'I': {
            qint64 x;
            if (!take(&x, 8, why)) return false;
            v = QVariant(qFromLittleEndian(x));
            break;
        }
        case 'D': {
            double x;
            if (!take(&x, 8, why)) return false;
            v = QVariant(x);
            break;
        }
        case 'S':
        case 'B': {
            quint32 n;
            if (!take(&n, 4, why)) return false;
            n = qFromLittleEndian(n);
            // The length of a text is in bytes of UTF-16, two to a unit: 6 gives 3 units, 5 is
            // refused. A value of exactly 512 MiB still passes.
            if (qint64(n) > kLongestValue || (type == 'S' && n % 2)) {
                stop();
                return fail(why, QStringLiteral("the Jet reader wrote a value of %1 bytes").arg(n));
            }
            if (type == 'S') {
                // Empty text is text all the same, never NULL.
                QString s = n ? QString(qsizetype(n / 2), Qt::Uninitialized) : QString::fromLatin1("");
                if (n && !take(s.data(), n, why)) return false;
                if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
                    for (QChar& c : s) c = QChar(qFromLittleEndian(c.unicode()));
                v = QVariant(s);
            } else {
                // An empty blob is likewise a non-null array, so it stays distinct from NULL.
                QByteArray b = n ? QByteArray(qsizetype(n), Qt::Uninitialized) : QByteArray("");
                if (n && !take(b.data(), n, why)) return false;
                v = QVariant(b);
            }
            break;
        }
        default: stop(); return fail(why, QStringLiteral("the Jet reader wrote a value it should not"));
        }
    }
    return true;
}

}  // namespace data::jet
