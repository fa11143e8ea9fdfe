// Helpers of the storage tests: a temporary folder, owning pointers for the
// interfaces, and whole-stream reads and writes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/storage.h"

namespace stgtest {

namespace fs = std::filesystem;

// Each instance gets its own new folder under /tmp, so tests running side by side do not share
// files. The folder is deleted with everything in it when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/pf_storage_XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec, so the destructor does not
    // throw.
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

template <class T>
class Ptr {
 public:
  Ptr() = default;
  ~Ptr() { Reset(); }
  Ptr(const Ptr&) = delete;
  Ptr& operator=(const Ptr&) = delete;
  // Lets a Ptr be passed directly as an out parameter. The held reference is released first, so
  // reusing a Ptr does not leak, but merely taking its address empties it.
  T** operator&() {
    Reset();
    return &p_;
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

inline std::u16string W(const std::string& s) { return PfUtf8ToUtf16(s); }

// The mt19937 sequence is fixed by the standard, so the same n and seed give the same bytes on
// every run.
inline std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline HRESULT PutStream(IStorage* stg, const std::string& name, const std::vector<uint8_t>& data) {
  Ptr<IStream> s;
  HRESULT hr = stg->CreateStream(W(name).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
  if (FAILED(hr)) return hr;
  ULONG put = 0;
  hr = s->Write(data.data(), ULONG(data.size()), &put);
  // A short write that reports success still becomes E_FAIL.
  return FAILED(hr) ? hr : put == data.size() ? S_OK : E_FAIL;
}

// The stream's whole content; an empty optional-like pair on failure.
inline HRESULT GetStream(IStorage* stg, const std::string& name, std::vector<uint8_t>& out) {
  Ptr<IStream> s;
  HRESULT hr = stg->OpenStream(W(name).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
  if (FAILED(hr)) return hr;
  STATSTG st;
  // STATFLAG_NONAME leaves the name out, so there is no pwcsName to free here.
  hr = s->Stat(&st, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  // From here on out has been overwritten, even if the read then fails; earlier failures leave it
  // untouched.
  out.assign(size_t(st.cbSize.QuadPart), 0);
  ULONG got = 0;
  hr = s->Read(out.data(), ULONG(out.size()), &got);
  if (FAILED(hr)) return hr;
  return got == out.size() ? S_OK : E_FAIL;
}

inline std::vector<std::string> Names(IStorage* stg) {
  std::vector<std::string> names;
  Ptr<IEnumSTATSTG> e;
  // A failed enumeration returns an empty list, just as an empty storage does.
  if (FAILED(stg->EnumElements(0, nullptr, 0, &e))) return names;
  STATSTG st;
  ULONG n;
  while (e->Next(1, &st, &n) == S_OK) {
    names.push_back(PfUtf16ToUtf8(st.pwcsName));
    // The caller owns each returned name, so it is freed once converted.
    CoTaskMemFree(st.pwcsName);
  }
  return names;
}

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

}  // namespace stgtest
