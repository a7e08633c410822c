#include "ConsolePause.h"

#include <cstdio>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The console lists every process attached to it: a shell that started the
// program is one of them, and with no console at all the list is empty.
static bool ConsoleIsOwnAndTyping()
{
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) {
        return false;
    }
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void WaitForEnterIfConsoleClosesOnExit()
{
    if (!ConsoleIsOwnAndTyping()) {
        return;
    }
    printf("Press Enter to close this window.\n");
    int c = 0;
    do {
        c = getchar();
    } while (c != '\n' && c != EOF);
}

#else

void WaitForEnterIfConsoleClosesOnExit() {}

#endif
