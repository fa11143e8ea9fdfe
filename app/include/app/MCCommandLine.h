// The program's command line as text: split as a shell splits it (blanks
// separate, quotes group, a backslash takes the next character as it is),
// and written back from the program's arguments so that splitting gives the
// same arguments again.
#pragma once

#include <string>
#include <vector>

// The words of the text; FALSE (and the words so far) when a quote is not
// closed.
bool MCSplitCommandLine(const char* text, std::vector<std::string>& words);

// The word quoted so that MCSplitCommandLine gives it back unchanged.
std::string MCQuoteWord(const std::string& word);

// The arguments (without the program's name) as one command line; a file
// name that is not absolute is made absolute against folder, so that a copy
// of the program running elsewhere finds the same file.
std::string MCCommandLineFromArgs(int argc, char** argv, const std::string& folder);

// A word that is a flag of the command line ("-p", "/p", "-pt", ...); its
// text without the leading character goes to flag. A word beginning with "/"
// is a flag only when it is a known flag word, so that absolute paths stay
// file names.
bool MCIsCommandLineFlag(const std::string& word, std::string* flag);

// What a command line handed over by a second start asks of the running
// copy: to come forward (nothing given), or to open or print ("-p") one file
// named by its absolute path. Anything else (another flag, a name that is
// not absolute, no file to print, an unclosed quote) is refused, with why in
// reason. Text checks only, so that the copy's listener can answer a second
// start without waiting for the user-interface thread.
enum class MCHandOverRequest { Refused, Show, Open, Print };
MCHandOverRequest MCCheckHandedOverLine(const char* text, std::string* file, std::string* reason);

// The text "--help" (or "-h") prints: the forms of the command line.
const char* MCCommandLineUsage();
