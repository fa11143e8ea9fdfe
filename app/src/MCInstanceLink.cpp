/*
 * Gives the platform's instance link a check that turns down any handed-over line the command-line
 * check refuses.
 */
#include "app/MCInstanceLink.h"

#include "app/MCCommandLine.h"

namespace {

bool TakesLine(const std::string& line) {
  std::string reason;
  return MCCheckHandedOverLine(line.c_str(), nullptr, &reason) != MCHandOverRequest::Refused;
}

}  // namespace

BOOL MCInstanceLink::Listen(const char* title, HWND target, UINT message) {
  return PfInstanceLink::Listen(title, target, message, &TakesLine);
}
