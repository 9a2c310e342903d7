/*
 * Runs one program at a time under memory and CPU limits and passes its standard output to the
 * caller through a pipe, once with Windows calls and once with Linux ones. start() ends any
 * earlier child and fills the members only when every step has worked; read() is then called until
 * it returns 0, and wait() collects the exit and lets the child go. wait() has no time limit and
 * leaves the pipe alone, so the output must be read to its end or closed first: a child blocked on
 * a full pipe never exits. kill() ends the child at whatever point it has reached.
 */
#include "platform/child_process.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// Returns false in each case, so a failing step can store its reason and leave start() in one
// statement; `why` may be null.
bool fail(QString* why, const QString& text)
{
    if (why) *why = text;
    return false;
}

}  // namespace

#ifdef Q_OS_WIN

namespace {

QString lastErrorText(const char* what)
{
    // Read before anything else, since a later system call may overwrite the thread's last error.
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address into `text`, hence
    // the cast; LocalFree must release it. When no text is found the pointer stays null and the
    // bare number is shown.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(code);
    if (text) LocalFree(text);
    return QString::fromLatin1(what) + QStringLiteral(": ") + message;
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds a
// blank or a quote (or is empty), backslashes doubled only where they precede a quote.
void appendArgument(std::wstring* line, const std::wstring& arg)
{
    if (!line->empty()) *line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        *line += arg;
        return;
    }
    *line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 1 * 2 + 1 = 3: two that read back as one, and one
        // that escapes the quote.
        if (c == L'"')
            line->append(backslashes * 2 + 1, L'\\');
        else
            line->append(backslashes, L'\\');
        backslashes = 0;
        *line += c;
    }
    // Backslashes at the end stand before the closing quote, so they are doubled; otherwise the
    // last would escape it and the next argument would run into this one.
    line->append(backslashes * 2, L'\\');
    *line += L'"';
}

// Atomic, so that starts on several threads at once get different pipe names.
std::atomic<unsigned> g_pipeNumber {0};

// Resets the caller's handle to null, so closing twice does nothing and a null member means
// nothing is held.
void closeHandle(void*& h)
{
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
}

}  // namespace

bool LimitedChild::start(const QString& program, const QStringList& args, const ChildLimits& limits, QString* why)
{
    kill();
    // The output: a named pipe of this process alone (the first and only instance, no remote
    // clients), read with overlapped reads so that a read can wait a limited time.
    const std::wstring pipeName = QStringLiteral("\\\\.\\pipe\\vorlan1-child-%1-%2-%3")
                                      .arg(GetCurrentProcessId())
                                      .arg(++g_pipeNumber)
                                      .arg(GetTickCount64())
                                      .toStdWString();
    // Without security attributes the read end is not inheritable. FIRST_PIPE_INSTANCE makes the
    // call fail if a pipe of this name exists already.
    HANDLE readEnd = CreateNamedPipeW(
        pipeName.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 1 << 20, 0, nullptr);
    if (readEnd == INVALID_HANDLE_VALUE) return fail(why, lastErrorText("pipe"));
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Inheritable, and opened without the overlapped flag: the child gets an ordinary blocking
    // output handle, while our end alone is overlapped.
    HANDLE writeEnd = CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (writeEnd == INVALID_HANDLE_VALUE) {
        const QString text = lastErrorText("pipe");
        CloseHandle(readEnd);
        return fail(why, text);
    }
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    // A manual-reset event that starts unsignalled; read() resets it before each use.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    // Frees all that was opened so far. The error text is an argument, so it is made before these
    // closes can change the last error.
    auto giveUp = [&](const QString& text) {
        for (HANDLE h : {readEnd, writeEnd, null}) {
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
        if (event) CloseHandle(event);
        if (job) CloseHandle(job);
        return fail(why, text);
    };
    if (null == INVALID_HANDLE_VALUE) return giveUp(lastErrorText("NUL"));
    if (!event) return giveUp(lastErrorText("event"));
    if (!job) return giveUp(lastErrorText("job"));

    // The limits: memory, CPU time, no error dialog after a crash, and the end of the job (our
    // handle closed, also when this process ends) ends the child and all it started.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info {};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_JOB_TIME
        | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    // The limit counts in units of 100 nanoseconds, so 2 seconds become 20000000. It covers the
    // user time of the whole job, not of the child alone.
    info.BasicLimitInformation.PerJobUserTimeLimit.QuadPart = LONGLONG(limits.cpuSeconds) * 10000000;
    info.ProcessMemoryLimit = SIZE_T(limits.memoryBytes);
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info))
        return giveUp(lastErrorText("job limits"));

    // Only the three standard handles are inherited, none other of this process.
    HANDLE inherited[] = {null, writeEnd};
    SIZE_T size = 0;
    // This first call is meant to fail: it only reports the size the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributeSpace(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeSpace.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return giveUp(lastErrorText("process attributes"));
    // The list keeps a pointer to `inherited` rather than a copy, so the array must live until
    // CreateProcessW has run. It has two entries for three standard handles because input and
    // error share the NUL handle.
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
        DeleteProcThreadAttributeList(attributes);
        return giveUp(lastErrorText("process attributes"));
    }
    STARTUPINFOEXW si {};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = null;
    si.StartupInfo.hStdOutput = writeEnd;
    si.StartupInfo.hStdError = null;
    si.lpAttributeList = attributes;

    // The same path names the program to run and becomes the first argument, where a program
    // expects its own name.
    const std::wstring application = QString(program).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString();
    std::wstring line;
    appendArgument(&line, application);
    for (const QString& a : args) appendArgument(&line, a.toStdWString());
    PROCESS_INFORMATION pi {};
    // The child inherits an error mode that shows no dialog (and starts no debugger) when it
    // crashes or misses a file: it simply ends, and its exit code tells.
    const UINT errorMode = GetErrorMode();
    // The error mode belongs to the whole process, so it is changed only around the creation and
    // put back at once.
    SetErrorMode(errorMode | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // The command line is passed as a writable buffer because CreateProcessW may modify it.
    const BOOL made = CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                                     CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                     nullptr, &si.StartupInfo, &pi);
    // Taken before the error mode is restored and the list deleted, as either call could replace
    // the last error.
    const QString madeError = made ? QString() : lastErrorText("CreateProcess");
    SetErrorMode(errorMode);
    DeleteProcThreadAttributeList(attributes);
    if (!made) return giveUp(madeError);
    // Into the job before it runs a single instruction of its own.
    if (!AssignProcessToJobObject(job, pi.hProcess)) {
        const QString text = lastErrorText("job");
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return giveUp(text);
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    // The child has its own copy. If ours stayed open, the pipe would never break and read() would
    // not see the end of the output.
    CloseHandle(writeEnd);
    CloseHandle(null);
    m_process = pi.hProcess;
    m_job = job;
    m_output = readEnd;
    m_readDone = event;
    return true;
}

// Returns the number of bytes read, 0 at the end of the output, TimedOut when nothing came in
// time, or ReadFailed, also when no output is open. A timeout leaves the child running and the
// pipe open, so the caller may read again; -1 waits without limit.
qint64 LimitedChild::read(char* to, qint64 n, int timeoutMs)
{
    if (!m_output) return ReadFailed;
    OVERLAPPED o {};
    o.hEvent = m_readDone;
    ResetEvent(m_readDone);
    const DWORD want = DWORD(std::min<qint64>(n, 1 << 30));
    DWORD got = 0;
    if (ReadFile(m_output, to, want, &got, &o)) return got ? qint64(got) : 0;
    DWORD error = GetLastError();
    // A broken pipe means that every holder of the write end has closed it: the normal end of the
    // output, not a failure.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    if (error != ERROR_IO_PENDING) return ReadFailed;
    if (WaitForSingleObject(m_readDone, DWORD(timeoutMs)) != WAIT_OBJECT_0) {
        // Nothing in time: the read is called off, and waited for, so that nothing lands in
        // the buffer later; what came in meanwhile still counts.
        CancelIoEx(m_output, &o);
        if (GetOverlappedResult(m_output, &o, &got, TRUE) && got > 0) return qint64(got);
        return TimedOut;
    }
    if (GetOverlappedResult(m_output, &o, &got, FALSE)) return got ? qint64(got) : 0;
    error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return ReadFailed;
}

void LimitedChild::closeOutput()
{
    closeHandle(m_output);
    closeHandle(m_readDone);
}

ChildExit LimitedChild::wait()
{
    ChildExit e;
    if (!m_process) return e;
    if (WaitForSingleObject(m_process, INFINITE) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(m_process, &code)) {
            e.known = true;
            // A crash code above the range of int turns negative: 0xC0000005 becomes -1073741819.
            e.status = int(code);
        }
    }
    closeHandle(m_process);
    // Closing the job also ends whatever the child started and left running.
    closeHandle(m_job);
    return e;
}

void LimitedChild::kill()
{
    closeOutput();
    if (m_process) {
        if (m_job) TerminateJobObject(m_job, 1);
        TerminateProcess(m_process, 1);
        // Termination is only requested above; this waits until the process is really gone.
        WaitForSingleObject(m_process, INFINITE);
    }
    closeHandle(m_process);
    closeHandle(m_job);
}

// Tells whether a child is held, not whether it is still at work: one that has exited counts until
// wait() or kill().
bool LimitedChild::running() const { return m_process != nullptr; }

#else

bool LimitedChild::start(const QString& program, const QStringList& args, const ChildLimits& limits, QString* why)
{
    kill();
    // The argument bytes are built before the fork, because the child may not allocate memory
    // after it. `argv` points into them, so `argsBytes` must not change from here on.
    std::vector<QByteArray> argsBytes {QFile::encodeName(program)};
    for (const QString& a : args) argsBytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : argsBytes) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps both ends out of other programs this process starts; the copy that dup2
    // puts on descriptor 1 loses the flag and so survives the exec.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(why, QStringLiteral("pipe: ") + QString::fromLocal8Bit(strerror(errno)));
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return fail(why, QStringLiteral("fork: ") + QString::fromLocal8Bit(strerror(errno)));
    }
    // By the time execv fails, start() may have returned true already, so a program that cannot be
    // run shows only as exit status 127 from wait().
    if (pid == 0) {
        // The child: only calls that are safe after a fork, then the program.
        ::dup2(fds[1], 1);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 2);
        }
        ::close_range(3, ~0u, 0);
        // Soft and hard limits are equal, so the child cannot raise its own soft limit again.
        const rlimit memory {rlim_t(limits.memoryBytes), rlim_t(limits.memoryBytes)};
        const rlimit cpu {rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds)};
        const rlimit core {0, 0};
        ::setrlimit(RLIMIT_AS, &memory);
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::setrlimit(RLIMIT_CORE, &core);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // A larger pipe: fewer switches between the child and us for long output.
    ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    m_fd = fds[0];
    m_pid = pid;
    return true;
}

qint64 LimitedChild::read(char* to, qint64 n, int timeoutMs)
{
    for (;;) {
        if (m_fd < 0) return ReadFailed;
        pollfd p {m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        // A hang-up also makes poll() return; the read below then gives the remaining bytes, and 0
        // once the pipe is empty.
        if (ready == 0) return TimedOut;
        if (ready < 0) return ReadFailed;
        const ssize_t got = ::read(m_fd, to, size_t(n));
        if (got < 0 && errno == EINTR) continue;
        return got < 0 ? qint64(ReadFailed) : qint64(got);
    }
}

void LimitedChild::closeOutput()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

ChildExit LimitedChild::wait()
{
    ChildExit e;
    if (m_pid <= 0) return e;
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {}
    // Once reaped, the number may be given to another process, so it is dropped at once and a
    // later kill() cannot hit a stranger.
    m_pid = -1;
    if (done < 0) return e;
    e.known = true;
    // Test `signaled` before `status`: a child ended by SIGKILL gives signaled true, signal 9 and
    // status 0, which alone would look like success.
    e.signaled = WIFSIGNALED(status);
    e.signal = e.signaled ? WTERMSIG(status) : 0;
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    return e;
}

void LimitedChild::kill()
{
    closeOutput();
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // Collects the killed child, which would otherwise stay as a zombie; its exit is
        // discarded.
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    m_pid = -1;
}

bool LimitedChild::running() const { return m_pid > 0; }

#endif

}  // namespace platform
