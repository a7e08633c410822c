#pragma once

// On Windows a console program started from Explorer gets a console window
// of its own, which closes the moment the program ends: a message about a
// failed start would flash and be gone. When the console is the program's
// alone and standard input reads from it, this asks for Enter and waits for
// it. A console shared with a shell, a redirected or absent standard input,
// and every other system: it returns at once, so scripts never hang.
void WaitForEnterIfConsoleClosesOnExit();
