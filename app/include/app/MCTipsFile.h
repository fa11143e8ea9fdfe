// The tips file of the tip of the day: plain text, one tip a line; empty
// lines and lines that begin with ';' are left out.
#pragma once

#include <string>
#include <vector>

// The tips of the file at path, in order; empty when it can't be read, is
// not a file, or is larger than 1 MiB. A line longer than 2000 bytes or with
// control characters other than tabs is not a tip.
std::vector<std::string> MCReadTipsFile(const char* path);
