// Private profile look-ups in instrument definition files, against a plain
// in-memory map of the same entries in the same run:
//   Lookup/<file>        one patch name by group and key (GetPrivateProfileString)
//   MapLookup/<file>     the same entry from a std::map of folded section and key
//   GetPatchName/<file>  the program tree's patch name for a bank and program,
//                        which reads the file's groups and keys (a few hundred
//                        profile calls); the patch asked for is the last one
// on the "General Midi" file (2.6 KB, 128 programs) and a generated file of 32
// banks of 128 programs (16 groups of 256 patches, about 140 KB). Both files
// are dated an hour back: a file changed within the last two seconds is
// compared byte by byte at each use. The folder is $TMPDIR (else /tmp).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "interface/controls/MCProgramTree.h"
#include "platform/profile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBanks = 32;
constexpr int kGroups = 16;
constexpr int kProgramsPerGroup = 8;

struct Scratch {
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/pf_profile_bench_" + std::to_string(::getpid());
    fs::create_directories(dir);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string dir;
};

std::string Folder() {
  static Scratch scratch;
  return scratch.dir;
}

void DateBack(const std::string& path) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct timespec times[2] = {{now.tv_sec - 3600, 0}, {now.tv_sec - 3600, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) std::abort();
}

std::string GeneralMidi() {
  static std::string path = [] {
    std::string p = Folder() + "/General Midi.INI";
    fs::copy_file(SUITE_SOURCE_DIR "/interface/resources/Instruments/General Midi.INI", p,
                  fs::copy_options::overwrite_existing);
    DateBack(p);
    return p;
  }();
  return path;
}

std::string ThirtyTwoBanks() {
  static std::string path = [] {
    std::string p = Folder() + "/Thirty Two Banks.INI";
    std::ofstream out(p, std::ios::binary);
    out << "[Info]\nName=Thirty Two Banks\nType=BankMSB\n\n[Banks]\n";
    for (int b = 0; b < kBanks; ++b) out << b << "=Bank " << b << "\n";
    out << "\n[Groups]\n";
    for (int g = 0; g < kGroups; ++g) out << g + 1 << "=Family " << g + 1 << "\n";
    for (int g = 0; g < kGroups; ++g) {
      out << "\n[Family " << g + 1 << "]\n";
      int key = 1;
      for (int b = 0; b < kBanks; ++b)
        for (int i = 0; i < kProgramsPerGroup; ++i) {
          int program = g * kProgramsPerGroup + i + 1;
          out << key++ << "=Sound " << b << "-" << program << "," << b << "," << program << "\n";
        }
    }
    out.close();
    DateBack(p);
    return p;
  }();
  return path;
}

// The last patch of each file: its section and key, its bank and program.
struct Target {
  std::string path, section, key;
  int midiBank, program;
};

Target TargetOf(int file) {
  if (file == 0) return {GeneralMidi(), "Sound Effects", "128", 0, 127};
  return {ThirtyTwoBanks(), "Family 16", std::to_string(kBanks * kProgramsPerGroup), (kBanks - 1) << 7, 127};
}

const char* NameOf(int file) { return file == 0 ? "General Midi" : "32 banks"; }

std::string Lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// Every entry of the file in a map by folded section and key (first wins).
std::map<std::string, std::string> ReadIntoMap(const std::string& path) {
  std::map<std::string, std::string> entries;
  std::ifstream in(path);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = Lower(line.substr(1, line.find(']') - 1));
      continue;
    }
    size_t eq = line.find('=');
    if (eq != std::string::npos) entries.emplace(section + '\x01' + Lower(line.substr(0, eq)), line.substr(eq + 1));
  }
  return entries;
}

void BM_Lookup(benchmark::State& state) {
  const Target t = TargetOf((int)state.range(0));
  char buffer[256];
  if (GetPrivateProfileString(t.section.c_str(), t.key.c_str(), "", buffer, sizeof buffer, t.path.c_str()) == 0)
    std::abort();
  for (auto _ : state) {
    DWORD n = GetPrivateProfileString(t.section.c_str(), t.key.c_str(), "", buffer, sizeof buffer, t.path.c_str());
    benchmark::DoNotOptimize(n);
  }
  state.SetLabel(NameOf((int)state.range(0)));
}

void BM_MapLookup(benchmark::State& state) {
  const Target t = TargetOf((int)state.range(0));
  const std::map<std::string, std::string> entries = ReadIntoMap(t.path);
  char buffer[256];
  for (auto _ : state) {
    // Folded as the profile calls fold, copied out as they copy.
    auto it = entries.find(Lower(t.section) + '\x01' + Lower(t.key));
    if (it == entries.end()) std::abort();
    size_t n = std::min(it->second.size(), sizeof buffer - 1);
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    benchmark::DoNotOptimize(buffer);
  }
  state.SetLabel(NameOf((int)state.range(0)));
}

void BM_GetPatchName(benchmark::State& state) {
  const Target t = TargetOf((int)state.range(0));
  const CString path(t.path.c_str());
  CString group, label;
  if (!MCProgramTree::GetPatchName(path, t.midiBank, t.program, group, label, 0, 0, 0)) std::abort();
  for (auto _ : state) {
    int found = MCProgramTree::GetPatchName(path, t.midiBank, t.program, group, label, 0, 0, 0);
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(std::string(NameOf((int)state.range(0))) + ": " + label.str());
}

}  // namespace

BENCHMARK(BM_Lookup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetPatchName)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
