// The terminal the program was started from, apart from its standard input and output: for a
// secret typed by hand (POSIX /dev/tty; Windows the console's CONIN$/CONOUT$), not echoed.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

class Terminal {
public:
    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() { close(); }

    // False when the program has no terminal.
    bool open();
    // Shows `prompt`, reads one line with echo off (UTF-8, without its line end).
    QByteArray askHidden(const QString& prompt);
    void close();

private:
#ifdef Q_OS_WIN
    void* m_in = nullptr;
    void* m_out = nullptr;
#else
    void* m_tty = nullptr;  // FILE*
#endif
};

}  // namespace platform
