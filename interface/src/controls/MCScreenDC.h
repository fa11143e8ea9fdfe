#pragma once
// The screen's device context while it lives: bitmaps made compatible with
// it have the screen's colours (a fresh memory context would give one bit).
#include "platform/framework.h"

struct MCScreenDC {
  HDC hdc = ::GetDC(nullptr);
  CDC* dc = CDC::FromHandle(hdc);
  MCScreenDC() = default;
  MCScreenDC(const MCScreenDC&) = delete;
  MCScreenDC& operator=(const MCScreenDC&) = delete;
  ~MCScreenDC() { ::ReleaseDC(nullptr, hdc); }
};
