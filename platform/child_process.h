// A helper program run in a process of its own under limits, whose output we read: a damaged or
// hostile input that makes the helper crash, loop or grow ends only the helper.
//
// On POSIX the child gets its limits from setrlimit (address space, CPU seconds, no core file)
// between fork and exec; on Windows it starts suspended inside a job object that limits its
// memory and CPU time and ends it when the job closes, and only then runs. On both the child's
// standard input and error are the null device and its output is a pipe that only we read; no
// other handle or descriptor of ours reaches it.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform {

struct ChildLimits {
    qint64 memoryBytes = qint64(768) << 20;  // address space (POSIX), committed memory (Windows)
    int cpuSeconds = 900;
};

// How a child ended: its exit status, or (POSIX only) the signal that ended it.
struct ChildExit {
    bool known = false;  // false when the child could not be waited for
    bool signaled = false;
    int status = 0;  // exit status; on Windows the exit code (an exception code after a crash)
    int signal = 0;
};

class LimitedChild {
public:
    LimitedChild() = default;
    LimitedChild(const LimitedChild&) = delete;
    LimitedChild& operator=(const LimitedChild&) = delete;
    // Ends a child that still runs and waits for it.
    ~LimitedChild() { kill(); }

    // Starts `program` with `args`. False with the reason in `why` when it cannot run.
    bool start(const QString& program, const QStringList& args, const ChildLimits& limits, QString* why);

    enum : qint64 { ReadFailed = -1, TimedOut = -2 };
    // Reads what the child wrote, at most `n` bytes, waiting at most `timeoutMs` for the first
    // of them: the count read (> 0), 0 when the child's output ended, TimedOut, or ReadFailed.
    qint64 read(char* to, qint64 n, int timeoutMs);
    // Lets go of the child's output (the child then gets a broken pipe when it writes).
    void closeOutput();
    // Waits for the child to end and says how. Once only: then the child is gone.
    ChildExit wait();
    // Ends the child at once (with everything it started, on Windows) and waits for it.
    void kill();
    bool running() const;

private:
#ifdef Q_OS_WIN
    void* m_process = nullptr;
    void* m_job = nullptr;
    void* m_output = nullptr;
    void* m_readDone = nullptr;  // the event of an overlapped read
#else
    int m_pid = -1;
    int m_fd = -1;
#endif
};

}  // namespace platform
