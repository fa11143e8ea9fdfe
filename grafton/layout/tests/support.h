// Helpers shared by the layout tests: archives in memory and byte fixtures in
// the archive format.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

#include "archive_support.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/file.h"

// Whether fn is refused as an argument outside the collection.
inline bool RefusedArgument(const std::function<void()>& fn) {
  try {
    fn();
  } catch (CInvalidArgException* e) {
    e->Delete();
    return true;
  }
  return false;
}
