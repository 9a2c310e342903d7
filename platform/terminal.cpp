/*
 * Asks a question on the terminal itself, even when standard input and output are redirected, and
 * reads the answer without showing it. open() must succeed before askHidden(), which otherwise
 * returns an empty answer, just as it does for an empty line. askHidden() turns echo off, prompts,
 * reads a line, and restores the saved mode before it returns. Null members mean "not open".
 */
#include "platform/terminal.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <termios.h>
#endif

namespace platform {

namespace {

void chopLineEnd(QByteArray* line)
{
    while (line->endsWith('\n') || line->endsWith('\r')) line->chop(1);
}

}  // namespace

#ifdef Q_OS_WIN

bool Terminal::open()
{
    close();
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    // GetConsoleMode also proves that the input is a real console. If one part fails, whatever did
    // open is closed and the members stay null.
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        return false;
    }
    m_in = in;
    m_out = out;
    return true;
}

QByteArray Terminal::askHidden(const QString& prompt)
{
    if (!m_in) return {};
    // Echo off before the prompt shows, as on POSIX.
    DWORD before = 0;
    const bool console = GetConsoleMode(m_in, &before);
    // Line input is forced on so that a read returns at Enter, whatever mode the console was in.
    if (console) SetConsoleMode(m_in, (before | ENABLE_LINE_INPUT) & ~DWORD(ENABLE_ECHO_INPUT));
    const std::wstring text = prompt.toStdWString();
    DWORD written = 0;
    WriteConsoleW(m_out, text.c_str(), DWORD(text.size()), &written, nullptr);
    std::wstring line;
    wchar_t buffer[256];
    DWORD got = 0;
    while (ReadConsoleW(m_in, buffer, 256, &got, nullptr) && got > 0) {
        line.append(buffer, got);
        // A long line comes in pieces of up to 256 characters. Sixteen full pieces make 4096,
        // which still passes, so the seventeenth ends the loop at the latest.
        if (line.back() == L'\n' || line.size() > 4096) break;
    }
    if (console) SetConsoleMode(m_in, before);
    // The user's Enter was not echoed, so the line break is written here.
    WriteConsoleW(m_out, L"\r\n", 2, &written, nullptr);
    QByteArray answer = QString::fromStdWString(line).toUtf8();
    chopLineEnd(&answer);
    return answer;
}

void Terminal::close()
{
    if (m_in) CloseHandle(m_in);
    if (m_out) CloseHandle(m_out);
    m_in = m_out = nullptr;
}

#else

bool Terminal::open()
{
    close();
    m_tty = std::fopen("/dev/tty", "r+");
    return m_tty != nullptr;
}

QByteArray Terminal::askHidden(const QString& prompt)
{
    FILE* tty = static_cast<FILE*>(m_tty);
    if (!tty) return {};
    // Echo off before the prompt shows: what is typed as soon as it shows is neither shown nor
    // thrown away with the input the terminal still held.
    termios before {};
    const bool isTerminal = tcgetattr(fileno(tty), &before) == 0;
    if (isTerminal) {
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
    }
    std::fputs(qPrintable(prompt), tty);
    // Shows the prompt now, and C requires a flush before a stream opened "r+" turns from writing
    // to reading.
    std::fflush(tty);
    QByteArray line;
    char buffer[512];
    if (std::fgets(buffer, sizeof buffer, tty)) line = buffer;
    // Reached even when the read fails, so echo comes back.
    if (isTerminal) tcsetattr(fileno(tty), TCSAFLUSH, &before);
    std::fputs("\n", tty);
    chopLineEnd(&line);
    return line;
}

void Terminal::close()
{
    if (m_tty) std::fclose(static_cast<FILE*>(m_tty));
    m_tty = nullptr;
}

#endif

}  // namespace platform
