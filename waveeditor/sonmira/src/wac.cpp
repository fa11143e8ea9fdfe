// Composition files: parsing by key and writing in order.
#include "sonmira/wac.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "lorvane/lorvane.h"

namespace {

std::vector<std::string> Words(const std::string& line, std::vector<size_t>* starts) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    const size_t from = i;
    while (i < line.size() && line[i] != ' ') ++i;
    words.push_back(line.substr(from, i - from));
    starts->push_back(from);
  }
  return words;
}

}  // namespace

CompositionFile ParseCompositionText(const std::string& text) {
  CompositionFile f;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, std::min<size_t>(end - at, 260));
    at = end + 1;
    for (char& c : line)
      if (c == '\r' || c == '\n' || c == ',' || c == '=') c = ' ';
    std::vector<size_t> starts;
    const std::vector<std::string> w = Words(line, &starts);
    if (w.size() < 2) continue;
    std::string key = w[0];
    for (char& c : key) c = (char)std::toupper((unsigned char)c);
    const char* v = w[1].c_str();
    if (key == "BUILDSIZE") f.buildSize = Asci2Long(v);
    if (key == "VIEWSIZE") f.viewSize = Asci2Long(v);
    if (key == "VIEWOFFSET") f.viewOffset = Asci2Long(v);
    if (key == "SAMPLESPERSEC") f.rate = Asci2Long(v);
    if (key == "ROWOFFSET") f.rowOffset = Asci2Int(v);
    if (key == "CHANNELS") f.channels = Asci2Int(v);
    if (key == "BITSPERSAMPLE") f.bits = Asci2Int(v);
    if ((key == "SNAPLINE" || key == "MARKER") && f.snapLines.size() < kMaxSnapLines)
      f.snapLines.push_back(Asci2Long(v));
    if (key == "WAVETRACK" && w.size() >= 4 && f.tracks.size() < kMaxTracks) {
      CompositionFile::Track t;
      t.start = Asci2Long(v);
      if (t.start < 0 || t.start > kMaxTrackStart) t.start = 0;
      t.state = std::max(0, Asci2Int(w[2].c_str()));
      t.path = line.substr(starts[3]);
      while (!t.path.empty() && t.path.back() == ' ') t.path.pop_back();
      f.tracks.push_back(t);
    }
  }
  // Values a composition cannot have fall back to the recording format.
  if (f.channels != 1 && f.channels != 2) f.channels = LvGetProfileNumber("Wave", "Channels", 1, 1, 2);
  if (f.rate < 1000 || f.rate > 199999) f.rate = LvGetProfileNumber("Wave", "SamplesPerSec", 11025, 1000, 199999);
  if (f.bits != 8 && f.bits != 16) {
    f.bits = LvGetProfileNumber("Wave", "BitsPerSample", 8, 8, 16);
    if (f.bits != 8 && f.bits != 16) f.bits = 8;
  }
  return f;
}

std::string CompositionText(const std::string& path, const CompositionFile& f) {
  std::string out;
  char line[600];
  auto put = [&](const char* text) {
    out += text;
    out += "\r\n";
  };
  std::snprintf(line, sizeof line, "Wave Composition File: %s", path.c_str());
  put(line);
  put("");
  std::snprintf(line, sizeof line, "BuildSize=%ld", f.buildSize);
  put(line);
  std::snprintf(line, sizeof line, "ViewSize=%ld", f.viewSize);
  put(line);
  std::snprintf(line, sizeof line, "ViewOffset=%ld", f.viewOffset);
  put(line);
  std::snprintf(line, sizeof line, "RowOffset=%ld", (long)f.rowOffset);
  put(line);
  for (long s : f.snapLines) {
    std::snprintf(line, sizeof line, "Snapline=%ld", s);
    put(line);
  }
  std::snprintf(line, sizeof line, "Channels=%ld", (long)f.channels);
  put(line);
  std::snprintf(line, sizeof line, "SamplesPerSec=%ld", f.rate);
  put(line);
  std::snprintf(line, sizeof line, "BitsPerSample=%ld", (long)f.bits);
  put(line);
  for (const CompositionFile::Track& t : f.tracks) {
    std::snprintf(line, sizeof line, "WaveTrack=%ld %ld %s", t.start, (long)t.state, t.path.c_str());
    put(line);
  }
  return out;
}

bool WriteCompositionFile(const std::string& nativePath, const std::string& text) {
  const std::string temp = nativePath + ".new";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t k = write(fd, text.data() + done, text.size() - done);
    if (k <= 0) break;
    done += (size_t)k;
  }
  const bool written = done == text.size() && fsync(fd) == 0;
  if (close(fd) != 0 || !written || rename(temp.c_str(), nativePath.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}
