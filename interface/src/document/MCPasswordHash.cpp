/*
 * Turns passwords into salted records and checks entered text against them. MakeRecord draws a
 * random salt, derives a key with Pbkdf2 and joins prefix, iteration count, salt and key into one
 * line of text. Matches parses such a line, repeats the derivation with the salt and count found
 * in it and compares the keys. Pbkdf2 is built on HmacSha256, which in turn runs two passes of the
 * Sha256State class.
 */
#include "interface/document/MCPasswordHash.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace MCPasswordHash {

namespace {

// One constant for each round of Compress. With any value changed, records already stored would no
// longer match their passwords.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, because a shift by 32 is undefined; the calls here use 2 to 25.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Computes one SHA-256 digest from data fed in pieces. Finish pads through the same buffer and
// counters, so an object serves one message and each new message needs a fresh one.
class Sha256State {
 public:
  void Update(const uint8_t* p, size_t n) {
    m_total += n;
    while (n) {
      // Between calls m_fill stays below 64. A first call with 100 bytes compresses 64 of them and
      // keeps 36 in the block for the next call.
      const size_t take = std::min(n, (size_t)64 - m_fill);
      memcpy(m_block + m_fill, p, take);
      m_fill += take;
      p += take;
      n -= take;
      if (m_fill == 64) {
        Compress(m_block);
        m_fill = 0;
      }
    }
  }
  std::vector<uint8_t> Finish() {
    // The length must be taken before the padding, since Update adds the padding bytes to m_total
    // too.
    const uint64_t bits = m_total * 8;
    const uint8_t one = 0x80, zero = 0;
    // Zeros follow the marker until 56 bytes are filled, which leaves eight for the length. With
    // 60 bytes waiting, the marker makes 61, three zeros complete that block, and 56 more go into
    // another.
    Update(&one, 1);
    while (m_fill != 56) Update(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = (uint8_t)(bits >> (56 - 8 * i));
    // These eight bytes fill the block exactly, so the last Compress runs here and m_h is final
    // afterwards.
    Update(length, 8);
    std::vector<uint8_t> out(32);
    for (int i = 0; i < 8; ++i)
      for (int b = 0; b < 4; ++b) out[i * 4 + b] = (uint8_t)(m_h[i] >> (24 - 8 * b));
    return out;
  }

 private:
  void Compress(const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = (uint32_t)block[i * 4] << 24 | (uint32_t)block[i * 4 + 1] << 16 | (uint32_t)block[i * 4 + 2] << 8 |
             block[i * 4 + 3];
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4], f = m_h[5], g = m_h[6], h = m_h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The shift runs from h down to a so that each variable takes its neighbour's old value, and
      // e uses d before d is overwritten.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding to the earlier state, not replacing it, chains each block to all those before it.
    m_h[0] += a;
    m_h[1] += b;
    m_h[2] += c;
    m_h[3] += d;
    m_h[4] += e;
    m_h[5] += f;
    m_h[6] += g;
    m_h[7] += h;
  }

  uint32_t m_h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t m_block[64] = {};
  size_t m_fill = 0;
  uint64_t m_total = 0;
};

const char kPrefix[] = "pbkdf2-sha256$";

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Accepts lower case only, as Hex writes it, and at most 256 digits, or 128 bytes. For "a3" v
// becomes 10, then 160 | 3 = 163. After a false return out may hold part of the result.
bool Unhex(const std::string& text, std::vector<uint8_t>& out) {
  if (text.empty() || text.size() % 2 || text.size() > 256) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = text[k];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= c - '0';
      else if (c >= 'a' && c <= 'f')
        v |= c - 'a' + 10;
      else
        return false;
    }
    out.push_back((uint8_t)v);
  }
  return true;
}

struct Record {
  unsigned iterations = 0;
  std::vector<uint8_t> salt, key;
};

// Splits prefix, count, salt and key at the dollar signs. Fields of record may be partly filled on
// failure, so use it only after a true return.
bool Parse(const std::string& text, Record& record) {
  if (text.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
  const size_t a = sizeof kPrefix - 1;
  const size_t b = text.find('$', a);
  // At most seven digits are let through, so the sum below cannot exceed 9999999 or overflow.
  if (b == std::string::npos || b == a || b - a > 7) return false;
  const size_t c = text.find('$', b + 1);
  if (c == std::string::npos) return false;
  unsigned long iterations = 0;
  for (size_t i = a; i < b; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    iterations = iterations * 10 + (unsigned)(text[i] - '0');
  }
  // The upper limit bounds how long Matches can run on a count that comes from a file.
  if (iterations < 1 || iterations > kMaxIterations) return false;
  record.iterations = (unsigned)iterations;
  // A further dollar sign ends up in the key text, where Unhex rejects it. The 32 byte rule fixes
  // the key length that Matches derives and compares.
  return Unhex(text.substr(b + 1, c - b - 1), record.salt) && Unhex(text.substr(c + 1), record.key) &&
         record.key.size() == 32;
}

}  // namespace

std::vector<uint8_t> Sha256(const void* data, size_t size) {
  Sha256State state;
  state.Update(static_cast<const uint8_t*>(data), size);
  return state.Finish();
}

std::vector<uint8_t> HmacSha256(const std::vector<uint8_t>& key, const void* data, size_t size) {
  // A key longer than the 64 byte block is hashed to 32 bytes first; after that every key is
  // padded with zeros to 64.
  std::vector<uint8_t> k = key.size() > 64 ? Sha256(key.data(), key.size()) : key;
  k.resize(64, 0);
  uint8_t inner[64], outer[64];
  for (int i = 0; i < 64; ++i) {
    inner[i] = k[i] ^ 0x36;
    outer[i] = k[i] ^ 0x5c;
  }
  Sha256State in;
  in.Update(inner, 64);
  in.Update(static_cast<const uint8_t*>(data), size);
  const std::vector<uint8_t> innerHash = in.Finish();
  Sha256State out;
  out.Update(outer, 64);
  out.Update(innerHash.data(), innerHash.size());
  return out.Finish();
}

std::vector<uint8_t> Pbkdf2(const std::string& password, const std::vector<uint8_t>& salt, unsigned iterations,
                            size_t length) {
  const std::vector<uint8_t> key(password.begin(), password.end());
  std::vector<uint8_t> out;
  for (uint32_t block = 1; out.size() < length; ++block) {
    std::vector<uint8_t> message = salt;
    // The block number, starting at 1, follows the salt with its high byte first, so each 32 byte
    // block of output differs. A length of 40 takes two blocks and is cut back at the end.
    for (int s = 24; s >= 0; s -= 8) message.push_back((uint8_t)(block >> s));
    std::vector<uint8_t> u = HmacSha256(key, message.data(), message.size());
    std::vector<uint8_t> t = u;
    // Starts at 1 because the first round is already in u. Each later round hashes the one before
    // and is folded into t.
    for (unsigned i = 1; i < iterations; ++i) {
      u = HmacSha256(key, u.data(), u.size());
      for (size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    out.insert(out.end(), t.begin(), t.end());
  }
  out.resize(length);
  return out;
}

CString MakeRecord(const CString& password) {
  // An empty password gives an empty record, which MCOpusHeader treats as no password set.
  if (password.IsEmpty()) return CString();
  std::vector<uint8_t> salt(16);
  size_t got = 0;
  while (got < salt.size()) {
    // The call may deliver fewer bytes than asked or be interrupted by a signal, so it repeats
    // until the salt is full. Other errors throw, and no record is made.
    const ssize_t n = getrandom(salt.data() + got, salt.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes for a password salt");
    }
    got += (size_t)n;
  }
  const std::vector<uint8_t> key = Pbkdf2(password.str(), salt, kIterations, 32);
  // The count is written into the record, so kIterations can change later and older records still
  // match, as long as their count stays within kMaxIterations.
  return CString(std::string(kPrefix) + std::to_string(kIterations) + "$" + Hex(salt) + "$" + Hex(key));
}

bool IsRecord(const CString& text) {
  Record record;
  return Parse(text.str(), record);
}

bool Matches(const CString& record, const CString& entered) {
  Record r;
  // Text that is not a valid record, the empty string included, matches no password.
  if (!Parse(record.str(), r)) return false;
  const std::vector<uint8_t> key = Pbkdf2(entered.str(), r.salt, r.iterations, r.key.size());
  uint8_t diff = 0;
  // Differences are gathered over the whole key with no early exit, so the time taken does not
  // show how many leading bytes agreed.
  for (size_t i = 0; i < key.size(); ++i) diff |= key[i] ^ r.key[i];
  return diff == 0;
}

}  // namespace MCPasswordHash
