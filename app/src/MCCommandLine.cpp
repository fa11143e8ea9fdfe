/*
 * Carries a start request as one line of text and reads it back. MCCommandLineFromArgs makes
 * relative file names absolute with the caller's folder, quotes each word through MCQuoteWord and
 * joins them with spaces. MCCheckHandedOverLine splits such a line with MCSplitCommandLine and
 * turns it into a request to show, open or print, or refuses it with a reason. Quoting and
 * splitting must stay each other's inverse, or names with spaces or quotes would change on the
 * way.
 */
#include "app/MCCommandLine.h"

#include <string.h>
#include <strings.h>

// With an unclosed quote the result is false, and the words so far, the unfinished one last, stay
// in the list. Null gives no words and true.
bool MCSplitCommandLine(const char* text, std::vector<std::string>& words) {
  words.clear();
  if (!text) return true;
  std::string word;
  bool inWord = false;
  const char* p = text;
  while (*p) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      ++p;
      continue;
    }
    // Set before the quotes are read, so '' gives an empty word instead of none.
    inWord = true;
    if (c == '\'') {
      const char* end = strchr(p + 1, '\'');
      if (!end) {
        word.append(p + 1);
        words.push_back(word);
        return false;
      }
      word.append(p + 1, (size_t)(end - p - 1));
      p = end + 1;
    } else if (c == '"') {
      ++p;
      while (*p && *p != '"') {
        // Inside double quotes a backslash keeps its meaning only before
        // the characters a shell treats so.
        if (*p == '\\' && (p[1] == '"' || p[1] == '\\' || p[1] == '$' || p[1] == '`')) ++p;
        word.push_back(*p++);
      }
      if (!*p) {
        words.push_back(word);
        return false;
      }
      ++p;
    } else if (c == '\\') {
      if (p[1])
        word.push_back(p[1]), p += 2;
      else
        ++p;
    } else {
      word.push_back(c);
      ++p;
    }
  }
  if (inWord) words.push_back(word);
  return true;
}

std::string MCQuoteWord(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\r\n'\"\\$`") == std::string::npos) return word;
  std::string out = "'";
  for (char c : word) {
    // A single quote cannot stand inside single quotes, so the quoting closes, escapes it and
    // reopens: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  out += "'";
  return out;
}

bool MCIsCommandLineFlag(const std::string& word, std::string* flag) {
  if (word.size() < 2) return false;
  if (word[0] == '-') {
    if (flag) *flag = word.substr(1);
    return true;
  }
  if (word[0] != '/') return false;
  // Words with "/" count as flags only if listed here, in any case, because "/home/a.mid" is a
  // path.
  static const char* const kFlags[] = {"p", "pt", "dde", "unregister", "unregserver", "embedding", "automation"};
  const std::string rest = word.substr(1);
  for (const char* known : kFlags)
    if (strcasecmp(rest.c_str(), known) == 0) {
      if (flag) *flag = rest;
      return true;
    }
  return false;
}

std::string MCCommandLineFromArgs(int argc, char** argv, const std::string& folder) {
  // With "-pt" the second and third names are a printer and a driver, not
  // files: they stay as given.
  bool printTo = false;
  for (int i = 1; i < argc; ++i) {
    std::string flag;
    if (argv[i] && MCIsCommandLineFlag(argv[i], &flag) && strcasecmp(flag.c_str(), "pt") == 0) printTo = true;
  }
  std::string line;
  int names = 0;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    std::string word = argv[i];
    const bool flag = MCIsCommandLineFlag(word, nullptr);
    // For "-pt a.mid PDF drv out" in /tmp, names is 1 at PDF and 2 at drv, so those stay; the
    // others become /tmp/a.mid and /tmp/out.
    const bool device = !flag && printTo && (names == 1 || names == 2);
    if (!flag) ++names;
    if (!word.empty() && !flag && !device && word[0] != '/' && !folder.empty())
      word = folder + (folder.back() == '/' ? "" : "/") + word;
    if (!line.empty()) line += ' ';
    line += MCQuoteWord(word);
  }
  return line;
}

MCHandOverRequest MCCheckHandedOverLine(const char* text, std::string* file, std::string* reason) {
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return MCHandOverRequest::Refused;
  };
  if (file) file->clear();
  std::vector<std::string> words;
  if (!MCSplitCommandLine(text, words)) return refuse("a quote is not closed");
  bool print = false, named = false;
  std::string name;
  for (const std::string& word : words) {
    std::string flag;
    if (MCIsCommandLineFlag(word, &flag)) {
      if (strcasecmp(flag.c_str(), "p") != 0) return refuse("the option \"" + word + "\" is not passed on");
      print = true;
      continue;
    }
    // The first name is the file; later ones are left unused.
    if (name.empty()) name = word;
    named = true;
  }
  // An empty word sets named but leaves name empty, so it is refused below instead of counting as
  // a plain request to show.
  if (!named && !print) return MCHandOverRequest::Show;
  if (name.empty()) return refuse("no file is named");
  if (name[0] != '/') return refuse("the file name \"" + name + "\" is not an absolute path");
  if (file) *file = name;
  return print ? MCHandOverRequest::Print : MCHandOverRequest::Open;
}

const char* MCCommandLineUsage() {
  return "Usage: corvale [FILE]\n"
         "       corvale -p FILE\n"
         "       corvale -pt FILE PRINTER DRIVER PORT\n"
         "\n"
         "Starts the program and opens FILE. When the program runs already, the\n"
         "running copy comes to the front and opens FILE (named by its full path).\n"
         "\n"
         "  -p FILE      prints FILE on the default printer; the program stays open\n"
         "  -pt FILE PRINTER DRIVER PORT\n"
         "               prints FILE on the printer named (PDF, the one there is) into\n"
         "               the file PORT, then ends (not passed to a running copy)\n"
         "  -h, --help   shows this text and ends\n";
}
