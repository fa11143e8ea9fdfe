// Cost of compound files against plain files: 2,000 streams of 26,214 bytes
// (50 MB) written into one compound file (transacted, one commit, which
// flushes the file to the disk) and read back by name, against the same bytes
// as 2,000 files in a folder, written with and without a flush of each file.
// The folder is $TMPDIR (else /tmp).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/storage.h"

namespace {

namespace fs = std::filesystem;

// Every benchmark follows one course: make the scratch folder, run its write or read helpers in
// the timed loop, report the bytes through Finish, and remove the folder. The read-only benchmarks
// write their data once before the loop, so only reading is timed. Writers and readers agree
// through Name and kStreams alone, so a change to either applies to both sides. A stream or file
// that can't be created or opened aborts the process.
constexpr int kStreams = 2000;
constexpr size_t kStreamSize = 26214;

// An empty TMPDIR counts as unset. The process id keeps concurrent runs apart, while benchmarks
// within one process get the same path, which each removes at its end and the next creates again.
std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/pf_storage_bench_" + std::to_string(::getpid());
  fs::create_directories(dir);
  return dir;
}

std::string Name(int i) { return "Stream" + std::to_string(i); }

// Built on the first call and shared afterwards. The cast keeps the low byte: index 8 gives 255,
// index 9 gives 286 - 256 = 30.
const std::vector<uint8_t>& Data() {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> v(kStreamSize);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 31 + 7);
    return v;
  }();
  return data;
}

void WriteCompound(const std::string& path) {
  IStorage* root = nullptr;
  std::u16string name = PfUtf8ToUtf16(path);
  // STGM_CREATE replaces the file left by the previous iteration.
  if (FAILED(StgCreateDocfile(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, 0,
                              &root)))
    std::abort();
  for (int i = 0; i < kStreams; ++i) {
    IStream* s = nullptr;
    std::u16string n = PfUtf8ToUtf16(Name(i));
    if (FAILED(root->CreateStream(n.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s)))
      std::abort();
    ULONG put;
    s->Write(Data().data(), ULONG(kStreamSize), &put);
    s->Release();
  }
  // In transacted mode the streams reach the file only here; releasing the root without a commit
  // would discard them.
  if (FAILED(root->Commit(STGC_DEFAULT))) std::abort();
  root->Release();
}

uint64_t ReadCompound(const std::string& path, std::vector<uint8_t>& buf) {
  IStorage* root = nullptr;
  std::u16string name = PfUtf8ToUtf16(path);
  if (FAILED(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root))) std::abort();
  uint64_t total = 0;
  for (int i = 0; i < kStreams; ++i) {
    IStream* s = nullptr;
    std::u16string n = PfUtf8ToUtf16(Name(i));
    if (FAILED(root->OpenStream(n.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s))) std::abort();
    ULONG got = 0;
    // Callers size buf to kStreamSize, so one call has room for a whole stream.
    s->Read(buf.data(), ULONG(buf.size()), &got);
    total += got;
    s->Release();
  }
  root->Release();
  return total;
}

void WritePlain(const std::string& dir, bool sync) {
  for (int i = 0; i < kStreams; ++i) {
    int fd = ::open((dir + "/" + Name(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // A short write counts as a failure too, and a bad descriptor never reaches write.
    if (fd < 0 || ::write(fd, Data().data(), kStreamSize) != ssize_t(kStreamSize)) std::abort();
    if (sync) ::fsync(fd);
    ::close(fd);
  }
  // Flushing a file need not make its directory entry durable, so the folder is flushed once after
  // all the files.
  if (sync) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dfd);
    ::close(dfd);
  }
}

uint64_t ReadPlain(const std::string& dir, std::vector<uint8_t>& buf) {
  uint64_t total = 0;
  for (int i = 0; i < kStreams; ++i) {
    int fd = ::open((dir + "/" + Name(i)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // A failed read returns -1, which counts as 0 here instead of wrapping the unsigned total.
    total += uint64_t(n > 0 ? n : 0);
    ::close(fd);
  }
  return total;
}

void Finish(benchmark::State& state) {
  // The cast comes first to make the product 64-bit: a round is 52,428,000 bytes, so 41 rounds
  // would overflow 32 bits. Write-and-read rounds count their bytes once.
  state.SetBytesProcessed(int64_t(state.iterations()) * kStreams * int64_t(kStreamSize));
}

void BM_CompoundWrite(benchmark::State& state) {
  std::string dir = Folder();
  for (auto _ : state) WriteCompound(dir + "/doc.stg");
  Finish(state);
  fs::remove_all(dir);
}

void BM_CompoundRead(benchmark::State& state) {
  std::string dir = Folder();
  WriteCompound(dir + "/doc.stg");
  std::vector<uint8_t> buf(kStreamSize);
  for (auto _ : state) benchmark::DoNotOptimize(ReadCompound(dir + "/doc.stg", buf));
  Finish(state);
  fs::remove_all(dir);
}

void BM_CompoundWriteAndRead(benchmark::State& state) {
  std::string dir = Folder();
  std::vector<uint8_t> buf(kStreamSize);
  for (auto _ : state) {
    WriteCompound(dir + "/doc.stg");
    benchmark::DoNotOptimize(ReadCompound(dir + "/doc.stg", buf));
  }
  Finish(state);
  fs::remove_all(dir);
}

// Removes the files of the last round, outside the timing, so that each round
// writes new files as a save would.
void ClearPlain(benchmark::State& state, const std::string& dir) {
  state.PauseTiming();
  // In the first round there is nothing to remove, and the failing unlink calls are ignored.
  for (int i = 0; i < kStreams; ++i) ::unlink((dir + "/" + Name(i)).c_str());
  state.ResumeTiming();
}

void BM_PlainWrite(benchmark::State& state) {
  std::string dir = Folder();
  for (auto _ : state) {
    ClearPlain(state, dir);
    WritePlain(dir, state.range(0) != 0);
  }
  Finish(state);
  fs::remove_all(dir);
}

void BM_PlainRead(benchmark::State& state) {
  std::string dir = Folder();
  // Written without a flush, since writing is not measured here.
  WritePlain(dir, false);
  std::vector<uint8_t> buf(kStreamSize);
  for (auto _ : state) benchmark::DoNotOptimize(ReadPlain(dir, buf));
  Finish(state);
  fs::remove_all(dir);
}

void BM_PlainWriteAndRead(benchmark::State& state) {
  std::string dir = Folder();
  std::vector<uint8_t> buf(kStreamSize);
  for (auto _ : state) {
    ClearPlain(state, dir);
    WritePlain(dir, state.range(0) != 0);
    benchmark::DoNotOptimize(ReadPlain(dir, buf));
  }
  Finish(state);
  fs::remove_all(dir);
}

}  // namespace

// Wall time is used because waiting for the disk takes hardly any processor time.
BENCHMARK(BM_CompoundWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompoundRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompoundWriteAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();
// Registers two runs, fsync:0 and fsync:1; the argument reaches WritePlain as its sync flag.
BENCHMARK(BM_PlainWrite)->Arg(0)->Arg(1)->ArgName("fsync")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteAndRead)->Arg(0)->Arg(1)->ArgName("fsync")->Unit(benchmark::kMillisecond)->UseRealTime();
