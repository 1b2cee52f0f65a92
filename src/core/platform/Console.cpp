#include "platform/Console.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace Console {

#ifdef Q_OS_WIN

namespace {
// The console behind `f`; INVALID_HANDLE_VALUE for a file, a pipe or no console at all.
HANDLE ConsoleOf(FILE* f) {
    const int fd = _fileno(f);
    if (fd < 0 || !_isatty(fd))
        return INVALID_HANDLE_VALUE;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) ? h : INVALID_HANDLE_VALUE;
}
}  // namespace

bool PrepareTerminal(FILE* f) {
    const HANDLE h = ConsoleOf(f);
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode))
        return false;
    // Older consoles (before Windows 10) refuse the mode: they would print the sequences as text.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalRows(FILE* f) {
    const HANDLE h = ConsoleOf(f);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (h == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(h, &info))
        return 0;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

#else

bool PrepareTerminal(FILE* f) {
    return ::isatty(::fileno(f)) != 0;
}

int TerminalRows(FILE* f) {
    winsize size = {};
    if (::ioctl(::fileno(f), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_row;
}

#endif

}  // namespace Console
