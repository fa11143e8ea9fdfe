// Whether this build runs under the address sanitizer. Pools and caches of
// freed memory step aside then, so that every block comes from the heap and
// a use after free is caught.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPfAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPfAddressSanitizer = true;
#else
inline constexpr bool kPfAddressSanitizer = false;
#endif
#else
inline constexpr bool kPfAddressSanitizer = false;
#endif
