/*
 * Paints the face of a music button into a new bitmap, which passes to the caller. DrawMusicButton
 * sets up a memory context in twips, fills the background by the item state and picks a helper by
 * the event id of the button's element. Apart from a group, an element goes through Prepared,
 * which resets its display data before DrawInRect uses it.
 */
#include "grafton/DrawMusicButton.h"

#include "grafton/ACDraw.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeter.h"
#include "grafton/DCsvNotate.h"
#include "interface/controls/MCMusicButton.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/states/Preferences.h"

namespace {

// The element's notation data in the colour, at the origin, to be drawn.
DCsvBase* Prepared(ECBase* element, COLORREF color) {
  auto* data = element ? dynamic_cast<DCsvBase*>(element->GetData(2, 1)) : nullptr;
  if (!data) return nullptr;
  data->SetColor(color);
  data->SetPosition(CPoint(0, 0), 0, 0);
  data->SetFrameDirty(1);
  return data;
}

int DrawPlain(ECBase* element, COLORREF color, CDC* dc, CRect* rect) {
  DCsvBase* data = Prepared(element, color);
  if (!data) return 0;
  // Set both ways, so that an element once drawn grey loses the mark when it is next drawn in the
  // normal colour.
  data->SetGhosted(color == ::GetSysColor(COLOR_GRAYTEXT) ? 1 : 0);
  return data->DrawInRect(dc, rect);
}

int DrawNote(ECBase* note, COLORREF color, CDC* dc, CRect* rect) {
  // Asked before Prepared, whose GetData(2, 1) can give the note its data; asked later, the test
  // could not tell a first drawing from a repeated one.
  const bool fresh = note->GetData(2, 0) == nullptr;
  auto* data = dynamic_cast<DCsvNote*>(Prepared(note, color));
  if (!data) return 0;
  // The palette's notehead style is taken once, when the button's note first
  // gets its drawing.
  if (fresh)
    data->SetNoteheadStyle((unsigned char)LoadIntPreference("Components\\Brightmoor\\Notes", "NoteheadStyle", 0), 0);
  MCTime* length = note->GetDuration();
  // Seconds become 256ths, rounded to the nearest: 1.5 gives 384 and a third gives 85. A note
  // without a duration gets 0.
  data->SetValue((unsigned short)(length ? length->GetSeconds() * 256.0f + 0.5f : 0), 0);
  return data->DrawInRect(dc, rect);
}

int DrawRest(ECBase* element, COLORREF color, CDC* dc, CRect* rect) {
  auto* rest = dynamic_cast<ECRest*>(element);
  auto* data = dynamic_cast<DCsvNotate*>(Prepared(element, color));
  if (!rest || !data) return 0;
  // The length follows from the rest's type, not from the element's own duration; a null length
  // leaves the data's value as it was.
  const MCTime length = ECRest::GetRestDuration(rest->GetRestType(), 0);
  if (length != MCTime::TimeNull()) data->SetValue((unsigned short)(length.GetSeconds() * 256.0f + 0.5f), 0);
  return data->DrawInRect(dc, rect);
}

// Clefs, keys and meters are drawn inside a temporary grey measure.
int DrawInMeasure(ECBase* element, COLORREF color, CDC* dc, CRect* rect) {
  const COLORREF grey = ::GetSysColor(COLOR_GRAYTEXT);
  auto* measure = new ECMeasure;
  measure->Ref();
  ECClef* clef = nullptr;
  if (element->GetEventId() == 29) {
    clef = new ECClef;
    clef->SetClefType(0);
    measure->AddChild(clef, 1);
    Prepared(clef, grey);
  }
  measure->AddChild(element, 1);
  DCsvBase* data = Prepared(element, color);
  if (auto* key = dynamic_cast<DCsvKey*>(data)) {
    auto* k = static_cast<ECKey*>(element);
    key->SetClef(0);
    // Flats count as negative: three flats and no sharps give -3.
    key->SetKey((int)k->GetNumSharps() - (int)k->GetNumFlats(), k->GetMode());
  } else if (auto* meter = dynamic_cast<DCsvMeter*>(data)) {
    auto* m = static_cast<ECMeter*>(element);
    switch (m->GetMeterType()) {
      case 0: meter->SetMeter(DCsvMeter::kCommon); break;
      case 1: meter->SetMeter(DCsvMeter::kCut); break;
      case 6: {
        CByteArray numerators, denominators;
        numerators.Copy(m->GetCompoundNumerator());
        denominators.Copy(m->GetCompoundDenominator());
        meter->SetMeter(numerators, denominators);
        break;
      }
      default: meter->SetMeter(m->GetNumerator(), m->GetDenominator()); break;
    }
  }
  int result = 0;
  if (DCsvBase* frame = Prepared(measure, grey)) result = frame->DrawInRect(dc, rect);
  // The element belongs to the button, so it is taken out before the temporary measure is let go.
  measure->RemoveChild(element, 0);
  if (clef) measure->RemoveChild(clef, 0);
  measure->Unref(1);
  return result;
}

void DrawGroup(ECBase* group, CDC* dc, CRect* rect) {
  ACDrawInRect draw;
  draw.SetDC(dc);
  draw.SetParent(group);
  draw.SetRect(rect);
  draw.Apply(group);
}

}  // namespace

CBitmap* DrawMusicButton(CObject* button, DRAWITEMSTRUCT* item) {
  auto* music = dynamic_cast<MCMusicButton*>(button);
  if (!music || !item) return nullptr;
  ECBase* element = music->GetEvent();
  CDC* target = CDC::FromHandle(item->hDC);
  const CRect device = item->rcItem;
  auto* bitmap = new CBitmap;
  if (device.IsRectEmpty() || !bitmap->CreateCompatibleBitmap(target, device.Width(), device.Height())) {
    delete bitmap;
    return nullptr;
  }
  CDC mem;
  mem.CreateCompatibleDC(target);
  CBitmap* oldBitmap = mem.SelectObject(bitmap);
  // The mode must be set before DPtoLP, which turns pixels into twips with y growing upward. Where
  // a pixel is 15 twips, 32 by 32 pixels become (0, 0, 480, -480), so PatBlt gets a negative
  // height.
  mem.SetMapMode(MM_TWIPS);
  mem.SetBkMode(TRANSPARENT);
  CRect rect(0, 0, device.Width(), device.Height());
  mem.DPtoLP(&rect);
  COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT), back = ::GetSysColor(COLOR_BTNFACE);
  // The state is matched as a whole value, so a combination such as 3 keeps the default colours.
  switch (item->itemState) {
    case 0: break;
    case 1: back = ::GetSysColor(COLOR_WINDOW); break;
    case 2: text = ::GetSysColor(COLOR_GRAYTEXT); break;
    default: break;
  }
  CBrush brush(back);
  CBrush* oldBrush = mem.SelectObject(&brush);
  mem.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATCOPY);
  if (element) {
    switch (element->GetEventId()) {
      case 37: DrawNote(element, text, &mem, &rect); break;
      case 51: DrawRest(element, text, &mem, &rect); break;
      case 14:
      case 29:
      case 33: DrawInMeasure(element, text, &mem, &rect); break;
      case 28: DrawGroup(element, &mem, &rect); break;
      default: DrawPlain(element, text, &mem, &rect); break;
    }
  }
  // The brush is destroyed before the context, and the bitmap outlives it, so both must be
  // deselected first.
  mem.SelectObject(oldBrush);
  mem.SelectObject(oldBitmap);
  // The caller's own context is left in twips as well.
  target->SetMapMode(MM_TWIPS);
  return bitmap;
}
