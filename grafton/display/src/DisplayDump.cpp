/*
 * Writes the display data of an element tree as text, one line for each element that has such
 * data, so that two states can be compared. DumpDisplayData starts a Walk at the root; Visit goes
 * depth first, building a path of child indexes, and Line prints id, time, class, flags, archived
 * bytes, points and frames. The walk shares one output string and one set of visited elements.
 */
#include "grafton/DisplayDump.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "grafton/DCsvBase.h"
#include "grafton/MCPosition.h"
#include "kernwood/spine/ECBase.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/file.h"

namespace {

enum : int { kConductorMeasureId = 16, kMeasureId = 32 };
// Bit 0 (data changed) and the dirty kinds only say what is still to be
// redone, which depends on what was painted so far.
constexpr unsigned kPendingBits = 0x1FFF;

// Formats with a single conversion simply ignore b. Conversions must take long, and text beyond 63
// characters is cut.
void Append(std::string& out, const char* format, long a, long b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  out += text;
}

// The data's archived form, as a document holds it, after the flags (which
// the line shows apart); its element (which it names) only as a reference.
std::string Archived(DCsvBase* data) {
  CMemFile file;
  std::string hex;
  try {
    CArchive ar(&file, CArchive::store);
    // The owner must be mapped before Serialize runs, or the archive would write the element out
    // in full at its first mention.
    if (data->GetOwner()) ar.MapObject(data->GetOwner());
    data->Serialize(ar);
    ar.Close();
  } catch (CException* e) {
    e->Delete();
    return "!";
  }
  // The length has to be read before Detach, which empties the file and hands its buffer to this
  // function; hence the free below.
  const ULONGLONG length = file.GetLength();
  BYTE* bytes = file.Detach();
  static const char kDigits[] = "0123456789abcdef";
  hex.reserve((size_t)length * 2);
  // DCBase's part begins with the field's flags and value, 4 bytes each.
  for (ULONGLONG i = 8; i < length; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  free(bytes);
  return hex;
}

struct Walk {
  BYTE layout;
  int lastMeasure;
  std::unordered_set<ECBase*> seen;
  std::string out;

  void Line(ECBase* e, DCsvBase* data, const std::string& path) {
    out += path;
    Append(out, " id=%ld", e->GetEventId(), 0);
    MCTime* time = e->GetTime();
    const double quarters = time ? (double)time->GetSeconds() : 0.0;
    // Time is printed in 1/256 steps, so 1.5 gives t=384. A missing, huge or NaN time prints as a
    // dash.
    if (time && std::fabs(quarters) < 1e7)
      Append(out, " t=%ld", std::lround(quarters * 256.0), 0);
    else
      out += " t=-";
    out += ' ';
    out += data->GetRuntimeClass()->m_lpszClassName;
    // Flags 0x00012345 print as 00012000, since the low 13 bits are masked out.
    Append(out, " f=%08lx", (long)((unsigned)data->GetFlagsValue() & ~kPendingBits), 0);
    out += " a=" + Archived(data);
    MCPosition* record = data->GetPositionRecord();
    // Without a position record no points are printed, but the frame still is, as for a single
    // piece.
    const int pieces = record ? record->GetSplitSize() : 1;
    const int points = record ? record->GetControlSize() : 0;
    for (int piece = 0; piece < pieces; ++piece) {
      if (pieces > 1) Append(out, " [%ld]", piece, 0);
      for (int point = 0; point < points; ++point) {
        const CPoint p = record->GetPosition(layout, 0, point, piece);
        const CPoint o = record->GetOffset(layout, point, piece);
        Append(out, " p=%ld,%ld", p.x, p.y);
        if (o.x || o.y) Append(out, "+%ld,%ld", o.x, o.y);
      }
      CRect frame;
      data->GetVirtualFrame(layout, &frame, 0, 0, piece);
      Append(out, " fr=%ld,%ld", frame.left, frame.top);
      Append(out, ",%ld,%ld", frame.right, frame.bottom);
    }
    out += '\n';
  }

  void Visit(ECBase* e, const std::string& path) {
    // An element reachable by several ways is printed once, under the first path met; this also
    // stops cycles.
    if (!seen.insert(e).second) return;
    if (auto* data = dynamic_cast<DCsvBase*>(e->GetData(2, 0))) Line(e, data, path);
    CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
    int index = 0, measures = 0;
    // The index advances for null and skipped children too, so a path gives the true place in the
    // list.
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos; ++index) {
      ECBase* child = children->GetNext(pos);
      if (!child) continue;
      const int id = child->GetEventId();
      // The count restarts for each parent. With lastMeasure 2 the third measure is skipped, yet
      // later siblings of other kinds are visited; 0 or less means no limit.
      if ((id == kMeasureId || id == kConductorMeasureId) && lastMeasure > 0 && ++measures > lastMeasure) continue;
      Visit(child, path + "." + std::to_string(index));
    }
  }
};

}  // namespace

std::string DumpDisplayData(ECBase* root, BYTE layout, int lastMeasure) {
  Walk walk{layout, lastMeasure, {}, {}};
  if (root) walk.Visit(root, "0");
  return std::move(walk.out);
}
