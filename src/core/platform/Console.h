#pragma once

#include <cstdio>

// The terminal a program writes to, for progress drawn in place.
namespace Console {

// True when `f` is a terminal that takes the escape sequences of a progress display (cursor moves,
// line erases). On Windows this turns on the console's virtual-terminal processing for it; a
// console where that fails gets false, as a file or a pipe does, and then plain lines.
bool PrepareTerminal(FILE* f);

// The height of the terminal window `f` writes to, in lines; 0 when it is not known.
int TerminalRows(FILE* f);

}  // namespace Console
