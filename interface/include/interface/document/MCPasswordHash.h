// Passwords of documents kept as salted hashes: PBKDF2 with HMAC-SHA-256
// over a random salt of the document's own. A record reads
//   "pbkdf2-sha256$<iterations>$<salt, hex>$<key, hex>"
// An empty password stays empty (nothing protected by it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cstring.h"

namespace MCPasswordHash {

// SHA-256 of the bytes.
std::vector<uint8_t> Sha256(const void* data, size_t size);
// HMAC-SHA-256 of the message under the key.
std::vector<uint8_t> HmacSha256(const std::vector<uint8_t>& key, const void* data, size_t size);
// PBKDF2-HMAC-SHA-256, a derived key of length bytes.
std::vector<uint8_t> Pbkdf2(const std::string& password, const std::vector<uint8_t>& salt, unsigned iterations,
                            size_t length);

// The iterations of new records, and the most a record read may ask for
// (a damaged or hostile file never makes a check take long).
constexpr unsigned kIterations = 20000;
constexpr unsigned kMaxIterations = 1000000;

// The record of a clear password with a new random salt; "" stays "".
CString MakeRecord(const CString& password);
// Whether the text is a record of this form.
bool IsRecord(const CString& text);
// Whether the entered text is the password of the record (compared in
// constant time). A damaged record matches nothing.
bool Matches(const CString& record, const CString& entered);

}  // namespace MCPasswordHash
