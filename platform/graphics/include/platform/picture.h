// PfPicture: a picture read from the bytes of a PNG, JPEG or SVG file, as the
// stand-in for the static pictures and embedded objects of the platform.
//
// The bytes are kept exactly as given (documents store them unchanged); the
// picture is decoded from them. Sizes: the natural size is in pixels at 96
// per inch (an SVG's default size, which it states in CSS pixels), and in
// HIMETRIC (2540 per inch). Drawing takes a rectangle in the DC's logical
// units and stretches the picture into it; an SVG stays vectors on every
// device, so a PDF holds it as paths.
//
// Limits: at most kMaxBytes bytes, and kMaxSide pixels each way, checked from
// the header before anything is decoded. Anything else than the three formats,
// a damaged file, or an SVG that names outside resources (only "#" and "data:"
// references are taken: nothing outside the bytes is ever opened) is refused.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi.h"

class CDC;

class PfPicture {
 public:
  enum Format { kNone = 0, kPng = 1, kJpeg = 2, kSvg = 3 };
  enum Status { kOk = 0, kUnknownFormat, kTooLarge, kDamaged };
  static constexpr size_t kMaxBytes = 64u * 1024u * 1024u;
  static constexpr int kMaxSide = 16384;

  PfPicture();
  ~PfPicture();
  PfPicture(const PfPicture&) = delete;
  PfPicture& operator=(const PfPicture&) = delete;

  // Reads a picture; on any failure the picture is left as it was and the
  // reason is returned.
  Status Load(const void* data, size_t size);
  // The format a file's first bytes announce (kNone for anything else).
  static Format Sniff(const void* data, size_t size);
  // Empties the picture.
  void Clear();

  BOOL IsEmpty() const { return m_format == kNone; }
  Format GetFormat() const { return m_format; }
  const std::vector<BYTE>& GetBytes() const { return m_bytes; }
  // Natural size in pixels at 96 per inch; 0 x 0 when empty.
  SIZE GetSizePixels() const { return m_size; }
  // Natural size in HIMETRIC; 0 x 0 when empty.
  SIZE GetSizeHimetric() const;

  // Stretches the picture into a rectangle of logical units (either corner
  // first; mirrored rectangles draw the picture upright). The DC's clip
  // applies. FALSE when empty or the DC cannot draw.
  BOOL Draw(HDC hdc, const RECT& rect) const;
  BOOL Draw(CDC* dc, const RECT& rect) const;

 private:
  struct Decoded;
  Format m_format = kNone;
  std::vector<BYTE> m_bytes;
  SIZE m_size{0, 0};
  std::unique_ptr<Decoded> m_decoded;
};
