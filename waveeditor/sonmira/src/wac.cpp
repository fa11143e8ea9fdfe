// Composition files: parsing by key and writing in order.
#include "sonmira/wac.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "kelvane/convert.h"
#include "platform/path.h"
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

struct Converter {
  ~Converter() {
    max_CloseSource();
    max_CloseMatrix();
  }
};

// Output samples of a build in one block: 256 K samples (512 KB at 16 bits),
// written at once: few writes, and a block still stays in the cache while
// the tracks are added to it.
constexpr long kMixBlock = 1 << 18;

// Where a track's samples in the build's format are read from: the wave's
// own working file when it has the build's format, else a converted copy.
// The samples are mapped into memory, so the mix reads the page cache
// without copying it; a wave on several tracks is mapped once.
struct Source {
  int fd = -1;
  void* map = nullptr;  // ours to unmap when set
  size_t mapLength = 0;
  const uint8_t* data = nullptr;  // its first sample
  long p = 0;                     // first output sample
  long count = 0;                 // samples it adds
  int32_t objectId = 0;
  bool converted = false;
  ~Source() {
    if (map) munmap(map, mapLength);
    if (fd >= 0) close(fd);
  }
};

// Maps bytes from offset on of an open file that holds them all; false
// when the file is shorter (a damaged wave) or cannot be mapped.
bool MapSamples(Source* s, off_t offset, size_t bytes) {
  struct stat st;
  if (fstat(s->fd, &st) != 0 || st.st_size < offset + (off_t)bytes) return false;
  if (bytes == 0) return true;
  const long page = sysconf(_SC_PAGESIZE);
  const off_t base = offset - offset % std::max(1L, page);
  s->mapLength = bytes + (size_t)(offset - base);
  void* p = mmap(nullptr, s->mapLength, PROT_READ, MAP_PRIVATE | MAP_POPULATE, s->fd, base);
  if (p == MAP_FAILED) return false;
  s->map = p;
  s->data = static_cast<const uint8_t*>(p) + (offset - base);
  return true;
}

// The track converted to the build's format, count samples, into a file of
// the temporary folder that goes when it is closed; read in pieces of 8192
// samples as the converter delivers them.
bool Convert(HWND owner, const WaveObject* w, const WaveDataBlock& block, Source* s, int bps) {
  std::string path = std::string(kv_TempDir()) + "/SMBUILDXXXXXX";
  s->fd = mkstemp(path.data());
  if (s->fd < 0) {
    Say(owner, 773);
    return false;
  }
  unlink(path.c_str());
  Converter converter;
  max_OpenMatrix(nullptr, (int)block.samplesPerSec, (int)block.channels, block.bitsPerSample);
  if (max_OpenSource(w, 8192) < 0) {
    Say(owner, 772);
    return false;
  }
  s->count = std::min<long>(s->count, max_Calculate((int32_t)w->format.dataLength, 0));
  std::vector<unsigned char> buffer((size_t)8192 * bps + 256);
  off_t at = 0;
  for (long left = s->count; left > 0;) {
    const int32_t got = max_ReadSource((int32_t)std::min<long>(8192, left), buffer.data());
    if (got <= 0) {
      Say(owner, 771);
      return false;
    }
    if (!PutAll(s->fd, buffer.data(), (size_t)got * bps, at)) {
      Say(owner, 770);
      return false;
    }
    at += (off_t)got * bps;
    left -= got;
  }
  if (!MapSamples(s, 0, (size_t)s->count * bps)) {
    Say(owner, 771);
    return false;
  }
  return true;
}

// out + x held at the sample range, sample by sample, x[0..k); samples as
// stored (8 bits unsigned around 128). Saturating vector adds where the
// processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen samples at a time where the processor has AVX2; the samples done.
__attribute__((target("avx2"))) long Add16Wide(uint8_t* out, const uint8_t* x, long k) {
  long i = 0;
  for (; i + 16 <= k; i += 16) {
    const __m256i a = _mm256_loadu_si256((const __m256i*)(out + 2 * i));
    const __m256i b = _mm256_loadu_si256((const __m256i*)(x + 2 * i));
    _mm256_storeu_si256((__m256i*)(out + 2 * i), _mm256_adds_epi16(a, b));
  }
  return i;
}
#endif

void MixTrack16(uint8_t* out, const uint8_t* x, long k) {
  long i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) i = Add16Wide(out, x, k);
#endif
#if defined(__SSE2__)
  for (; i + 8 <= k; i += 8) {
    const __m128i a = _mm_loadu_si128((const __m128i*)(out + 2 * i));
    const __m128i b = _mm_loadu_si128((const __m128i*)(x + 2 * i));
    _mm_storeu_si128((__m128i*)(out + 2 * i), _mm_adds_epi16(a, b));
  }
#endif
  for (; i < k; ++i) {
    int16_t a, b;
    std::memcpy(&a, out + 2 * i, 2);
    std::memcpy(&b, x + 2 * i, 2);
    const int16_t sum = (int16_t)std::clamp((int)a + (int)b, -32768, 32767);
    std::memcpy(out + 2 * i, &sum, 2);
  }
}

void MixTrack8(uint8_t* out, const uint8_t* x, long k) {
  long i = 0;
#if defined(__SSE2__)
  // Stored bytes less 128 are the stored bytes with the top bit flipped.
  const __m128i flip = _mm_set1_epi8((char)0x80);
  for (; i + 16 <= k; i += 16) {
    const __m128i a = _mm_xor_si128(_mm_loadu_si128((const __m128i*)(out + i)), flip);
    const __m128i b = _mm_xor_si128(_mm_loadu_si128((const __m128i*)(x + i)), flip);
    _mm_storeu_si128((__m128i*)(out + i), _mm_xor_si128(_mm_adds_epi8(a, b), flip));
  }
#endif
  for (; i < k; ++i) out[i] = (uint8_t)(std::clamp((int)out[i] - 128 + (int)x[i] - 128, -128, 127) + 128);
}

// Every block of the silent output that a track reaches becomes silence with
// each track's samples added in track order, each sum held at the range as it
// is made, and is written once.
bool MixTracks(HWND owner, const CompositionTrack* tracks, int count, const WaveDataBlock& block, int fd, long a0) {
  const int bps = block.bitsPerSample > 8 ? 2 : 1;
  const long n = (long)block.dataLength, channels = std::max(1, (int)block.channels);
  std::vector<Source> sources((size_t)count);
  int used = 0;
  for (int i = 0; i < count; ++i) {
    const WaveObject* w = obj_GetWave(1, tracks[i].objectId);
    if (!w) continue;
    long p = units_MS_TO_SAMPLES(&block, (int32_t)(tracks[i].startMs - a0));
    p -= p % channels;  // a track starts on a whole frame
    if (p >= n) continue;
    Source& s = sources[(size_t)used];
    s.p = p;
    s.count = n - p;
    s.objectId = w->id;
    const WaveDataBlock& f = w->format;
    if (f.channels == block.channels && f.bitsPerSample == block.bitsPerSample &&
        f.samplesPerSec == block.samplesPerSec) {
      // Read as stored: the converter would copy the bytes of whole frames.
      const long whole = (long)(f.dataLength - f.dataLength % channels);
      s.count = std::min(s.count, whole);
      for (int j = 0; j < used && !s.data; ++j)
        if (sources[(size_t)j].map && !sources[(size_t)j].converted && sources[(size_t)j].objectId == w->id)
          s.data = sources[(size_t)j].data;
      if (!s.data) {
        s.fd = open(kv_NativeName(w->workName).c_str(), O_RDONLY | O_CLOEXEC);
        if (s.fd < 0) {
          Say(owner, 772);
          return false;
        }
        if (!MapSamples(&s, f.dataOffset, (size_t)whole * bps)) {
          Say(owner, 771);
          return false;
        }
      }
    } else {
      s.converted = true;
      if (!Convert(owner, w, block, &s, bps)) return false;
    }
    ++used;
  }
  std::vector<int16_t> out((size_t)kMixBlock);
  auto* outBytes = reinterpret_cast<uint8_t*>(out.data());
  for (long b0 = 0; b0 < n; b0 += kMixBlock) {
    const long m = std::min(kMixBlock, n - b0);
    bool silent = true;
    // Silence first, unless the first track that adds to the block covers
    // all of it (its samples are then copied over every byte). A block no
    // track reaches stays as the file holds it: silence.
    bool covered = false, reached = false;
    for (int i = 0; i < used; ++i) {
      const Source& s = sources[(size_t)i];
      if (std::max(b0, s.p) >= std::min(b0 + m, s.p + s.count)) continue;
      covered = s.p <= b0 && s.p + s.count >= b0 + m;
      reached = true;
      break;
    }
    if (!reached) continue;
    if (!covered) std::memset(outBytes, bps == 1 ? 0x80 : 0, (size_t)m * bps);
    for (int i = 0; i < used; ++i) {
      const Source& s = sources[(size_t)i];
      const long from = std::max(b0, s.p), to = std::min(b0 + m, s.p + s.count);
      if (from >= to) continue;
      const uint8_t* x = s.data + (size_t)(from - s.p) * bps;
      uint8_t* into = outBytes + (size_t)(from - b0) * bps;
      // The first track in a block adds to silence: its samples as they are.
      if (silent)
        std::memcpy(into, x, (size_t)(to - from) * bps);
      else if (bps == 2)
        MixTrack16(into, x, to - from);
      else
        MixTrack8(into, x, to - from);
      silent = false;
    }
    if (!PutAll(fd, outBytes, (size_t)m * bps, (off_t)44 + (off_t)b0 * bps)) {
      Say(owner, 770);
      return false;
    }
  }
  return true;
}

}  // namespace

bool WriteSilentWave(HWND owner, int fd, WaveDataBlock* block) {
  const int bps = block->bitsPerSample > 8 ? 2 : 1;
  const uint32_t bytes = (uint32_t)((uint64_t)block->dataLength * bps);
  block->dataOffset = 44;
  bool ok = riff_WriteProof(fd, 24 + 8 + bytes + (bytes & 1), "WAVE") && riff_WriteFormat(fd, block, 1) &&
            riff_WriteHeader(fd, "data", bytes);
  // The data and, after an odd count of 8-bit samples, its pad byte. 16-bit
  // silence is zeros: the space is reserved, which reads as zeros, instead of
  // written (the tracks are written over it).
  const uint64_t total = (uint64_t)bytes + (bytes & 1);
  if (ok && bps == 2 && total > 0) {
    ok = posix_fallocate(fd, 44, (off_t)total) == 0;
  } else {
    std::vector<unsigned char> piece(8192, 0x80);
    for (uint64_t done = 0; ok && done < total; done += piece.size())
      ok = PutAll(fd, piece.data(), (size_t)std::min<uint64_t>(piece.size(), total - done), (off_t)(44 + done));
  }
  if (!ok) Say(owner, 770);
  return ok;
}

bool BuildCompositionFile(HWND owner, const CompositionTrack* tracks, int count, WaveDataBlock* block,
                          const std::string& nativePath) {
  long a0 = 0;
  const long span = CompositionSpan(tracks, count, &a0);
  if (span <= 0) return false;
  long n = units_MS_TO_SAMPLES(block, (int32_t)span);
  n -= n % std::max(1, (int)block->channels);
  block->dataLength = (uint32_t)n;
  const int fd = open(nativePath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    Say(owner, 773);
    return false;
  }
  bool ok = WriteSilentWave(owner, fd, block) && MixTracks(owner, tracks, count, *block, fd, a0);
  if (close(fd) != 0) ok = false;
  if (!ok) unlink(nativePath.c_str());
  return ok;
}
