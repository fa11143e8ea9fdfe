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

// How many times the room of a real-time test grows under a sanitizer: there
// every thread runs several times slower, and a thread that wakes for a
// deadline (a timer, a poll, a mixer) is late by as much more. Other builds
// keep the test's own room.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kPfSanitizerTimeScale = 3;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr int kPfSanitizerTimeScale = 3;
#else
inline constexpr int kPfSanitizerTimeScale = kPfAddressSanitizer ? 2 : 1;
#endif
#else
inline constexpr int kPfSanitizerTimeScale = kPfAddressSanitizer ? 2 : 1;
#endif
