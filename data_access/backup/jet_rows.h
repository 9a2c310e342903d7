#pragma once
// The records of a Jet (Access) database file, as the school's old program kept them: read by
// the tool vorlan-jet-reader in a child process of its own, under a time and a memory limit,
// and handed to the records step (records.h) as plain rows. The program never links
// the Jet library: a damaged or hostile file that makes the reader crash, loop or grow ends
// only the child, and the file is refused.
//
// A restore or an import takes such a file as it takes a backup of another schema: its six
// tables, found by name without regard to letter case, their values fitted to the program's
// columns (a value that does not fit refuses the file).
#include "data_access/backup/records.h"
#include "platform/child_process.h"

#include <QByteArray>
#include <QString>

namespace data::jet {

// Whether the file begins as a Jet 3 or Jet 4 database does ("Standard Jet DB" in its header
// page). Reads 32 bytes; false for anything that cannot be read.
bool looksLikeJet(const QString& path);

// The reader tool: beside the program, else where the Debian package puts it.
QString readerProgram();
// For tests and benchmarks, whose programs do not live beside the tool.
void setReaderProgram(const QString& path);

struct Limits {
    int idleMs = 30000;  // no output for this long ends the reader
    int cpuSeconds = 900;
    qint64 memoryBytes = qint64(768) << 20;  // address space of the reader
};
Limits limits();
void setLimits(const Limits& limits);

// The rows of the six tables of a Jet file, from the reader. next() after the last row of
// the last table ends well only when the reader ended well; anything else (the reader's own
// reason, a crash, a time-out, a limit) is a read error.
class JetRowSource : public records::RowSource {
public:
    explicit JetRowSource(const QString& file);
    ~JetRowSource() override;
    bool open(const records::Table& table, QString* why) override;
    bool next(records::Row* row, QString* why) override;

private:
    bool start(QString* why);
    bool fill(qsizetype need, QString* why);
    bool take(void* to, qsizetype n, QString* why);
    bool ended(QString* why);  // the reader's exit after its last frame
    bool readerFailed(QString* why, const QString& fallback);
    // Reads at least one byte of what the reader gives, at most `room`; false, the reader
    // stopped, when none come within the idle limit or the reader ended or failed.
    bool readSome(char* to, qsizetype room, qsizetype* got, QString* why);
    void stop();

    QString m_file;
    platform::LimitedChild m_child;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    const records::Table* m_table = nullptr;
    bool m_started = false;
    bool m_inTable = false;
    int m_tablesLeft = 0;
};

}  // namespace data::jet
