/*
 * Scales integers through 64 bits with rounding, and keeps one error code per thread.
 */
#include <climits>
#include <cstdlib>

#include "platform/types.h"

// Adding half the divisor to the magnitudes rounds halves away from zero: 5 * 1 / 2 gives (5 + 1)
// / 2 = 3, and -5 gives -3. A zero divisor or overflow yields -1, also a possible true result.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  long long product = (long long)number * numerator;
  bool negative = (product < 0) != (denominator < 0);
  unsigned long long p = product < 0 ? (unsigned long long)(-product) : (unsigned long long)product;
  unsigned long long d =
      denominator < 0 ? (unsigned long long)(-(long long)denominator) : (unsigned long long)denominator;
  unsigned long long q = (p + d / 2) / d;
  if (negative) {
    if (q > (unsigned long long)INT_MAX + 1) return -1;
    return (int)(-(long long)q);
  }
  if (q > (unsigned long long)INT_MAX) return -1;
  return (int)q;
}

static thread_local DWORD t_lastError = 0;
DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }
