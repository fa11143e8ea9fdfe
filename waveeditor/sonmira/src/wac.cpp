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
    // A line ends at a NUL: a path is written, and opened, only up to one.
    line.resize(std::min(line.size(), line.find('\0')));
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

// --- the build -------------------------------------------------------------

#include <cstring>

#include "kelvane/convert.h"
#include "sonmira/transport.h"

long CompositionSpan(const CompositionTrack* tracks, int count, long* earliest) {
  long a0 = 0, e = 0;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const WaveObject* w = obj_GetWave(1, tracks[i].objectId);
    if (!w) continue;
    const long end = tracks[i].startMs + units_SAMPLES_TO_MS(&w->format, (int32_t)w->format.dataLength);
    a0 = any ? std::min(a0, tracks[i].startMs) : tracks[i].startMs;
    e = any ? std::max(e, end) : end;
    any = true;
  }
  if (earliest) *earliest = a0;
  return any ? e - a0 : 0;
}

namespace {

void Say(HWND owner, UINT id) { SpfMsgBox(owner, id, "", 512, MB_OK | MB_ICONSTOP); }

bool PutAll(int fd, const void* p, size_t n, off_t at) {
  const char* c = (const char*)p;
  while (n > 0) {
    const ssize_t k = pwrite(fd, c, n, at);
    if (k <= 0) return false;
    c += k;
    n -= (size_t)k;
    at += k;
  }
  return true;
}

bool GetAll(int fd, void* p, size_t n, off_t at) {
  char* c = (char*)p;
  while (n > 0) {
    const ssize_t k = pread(fd, c, n, at);
    if (k <= 0) return false;
    c += k;
    n -= (size_t)k;
    at += k;
  }
  return true;
}

struct Converter {
  ~Converter() {
    max_CloseSource();
    max_CloseMatrix();
  }
};

bool MixTracks(HWND owner, const CompositionTrack* tracks, int count, const WaveDataBlock& block, int fd, long a0) {
  const int bps = block.bitsPerSample > 8 ? 2 : 1;
  const long n = (long)block.dataLength, channels = std::max(1, (int)block.channels);
  std::vector<unsigned char> source((size_t)8192 * bps + 256), output(source.size());
  Converter converter;
  max_OpenMatrix(nullptr, (int)block.samplesPerSec, (int)channels, block.bitsPerSample);
  for (int i = 0; i < count; ++i) {
    const WaveObject* w = obj_GetWave(1, tracks[i].objectId);
    if (!w) continue;
    long p = units_MS_TO_SAMPLES(&block, (int32_t)(tracks[i].startMs - a0));
    p -= p % channels;  // a track starts on a whole frame
    if (p >= n) continue;
    if (max_OpenSource(w, 8192) < 0) {
      Say(owner, 772);
      return false;
    }
    long left = std::min<long>(n - p, max_Calculate((int32_t)w->format.dataLength, 0));
    off_t at = 44 + (off_t)p * bps;
    while (left > 0) {
      const int32_t got = max_ReadSource((int32_t)std::min<long>(8192, left), source.data());
      if (got <= 0 || !GetAll(fd, output.data(), (size_t)got * bps, at)) {
        Say(owner, 771);
        return false;
      }
      for (int32_t k = 0; k < got; ++k) {
        if (bps == 1) {
          const int s = std::clamp((int)source[k] - 128 + (int)output[k] - 128, -128, 127);
          output[k] = (unsigned char)(s + 128);
        } else {
          int16_t a, b;
          std::memcpy(&a, &source[(size_t)k * 2], 2);
          std::memcpy(&b, &output[(size_t)k * 2], 2);
          const int16_t s = (int16_t)std::clamp((int)a + (int)b, -32768, 32767);
          std::memcpy(&output[(size_t)k * 2], &s, 2);
        }
      }
      if (!PutAll(fd, output.data(), (size_t)got * bps, at)) {
        Say(owner, 770);
        return false;
      }
      at += (off_t)got * bps;
      left -= got;
    }
    max_CloseSource();
  }
  return true;
}

}  // namespace

bool BuildCompositionFile(HWND owner, const CompositionTrack* tracks, int count, WaveDataBlock* block,
                          const std::string& nativePath) {
  long a0 = 0;
  const long span = CompositionSpan(tracks, count, &a0);
  if (span <= 0) return false;
  long n = units_MS_TO_SAMPLES(block, (int32_t)span);
  n -= n % std::max(1, (int)block->channels);
  block->dataLength = (uint32_t)n;
  block->dataOffset = 44;
  const int bps = block->bitsPerSample > 8 ? 2 : 1;
  const uint32_t bytes = (uint32_t)(n * bps);
  const int fd = open(nativePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    Say(owner, 773);
    return false;
  }
  bool ok = riff_WriteProof(fd, 24 + 8 + bytes + (bytes & 1), "WAVE") && riff_WriteFormat(fd, block, 1) &&
            riff_WriteHeader(fd, "data", bytes);
  std::vector<unsigned char> silence(8192, bps == 1 ? 0x80 : 0);
  for (uint32_t done = 0; ok && done < bytes + (bytes & 1);) {
    const uint32_t k = std::min<uint32_t>((uint32_t)silence.size(), bytes + (bytes & 1) - done);
    ok = write(fd, silence.data(), k) == (ssize_t)k;
    done += k;
  }
  if (!ok) Say(owner, 770);
  ok = ok && MixTracks(owner, tracks, count, *block, fd, a0);
  if (close(fd) != 0) ok = false;
  if (!ok) unlink(nativePath.c_str());
  return ok;
}
