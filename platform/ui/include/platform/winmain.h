// The start of a program written as window procedures: PfWinMain starts the
// user interface (Qt's application object, the window layer on it, the
// suite's fonts) and calls the program's entry as its platform did, with the
// command line as one text. Programs that include this need no Qt header.
#pragma once

#include <string>

#include "platform/ui.h"

// instance: the program's instance handle; previous: always null; cmdLine:
// the arguments after the program's name, joined by single blanks, an
// argument that holds a blank or a tab (or is empty) enclosed in double
// quotes, unless it holds double quotes of its own (/N"Stop Here" stays as
// it is); show: SW_SHOWNORMAL. The answer is the process's exit code.
typedef int (*PfWinMainEntry)(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show);

// Runs entry on the calling thread with the user interface started and
// returns its answer. A Qt application object that exists already (tests)
// is used as it is.
int PfWinMain(int argc, char** argv, PfWinMainEntry entry);
// The command line PfWinMain gives the entry for these arguments (argv[0]
// left out).
std::string PfJoinCommandLine(int argc, char** argv);
// The program's path as it was started (argv[0] of PfWinMain); empty before.
const char* PfProgramPathAsStarted();
