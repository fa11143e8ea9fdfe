// The effects setup dialog: one edit field per setting, limited to its
// range when OK is pressed, and the channel choice.
#include <strings.h>

#include <cstdio>
#include <iterator>

#include "lorvane/lorvane.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "trevanta/trevanta.h"

namespace {

// Picks only the unit that Show puts after the number; the limits in Take don't depend on it.
enum Kind { kPercent, kTime, kCount };

// One entry drives an edit control, its limits and its profile key. Exactly one of value32 and
// value is set, because the settings mix int32_t and int members; the loops test value32 and fall
// back to value.
struct Field {
  int id;
  const char* key;  // in [Effects] of the profile
  const char* label;
  Kind kind;
  int32_t low, high;
  int32_t EffectSettings::*value32;
  int EffectSettings::*value;
};

// P and L fill the last two members of Field in their declared order, one pointer and one null, so
// reordering value32 and value there means changing both macros.
#define P(m) nullptr, &EffectSettings::m
#define L(m) &EffectSettings::m, nullptr
const Field kFields[] = {
    {101, "DCOffset", "&DC Offset (1-100 %):", kPercent, 1, 100, P(dcOffset)},
    {102, "AdjustPercent", "&Adjust percent (-99%-999 %):", kPercent, -99, 999, P(adjustPercent)},
    {103, "CompressionGain", "Com&pression gain (1-999 %):", kPercent, 1, 999, P(compressionGain)},
    {104, "CompressionCeiling", "Co&mpression ceiling (1-100 %):", kPercent, 1, 100, P(compressionCeiling)},
    {105, "DistortionLevel", "Di&stortion level (1-100 %):", kPercent, 1, 100, P(distortionLevel)},
    {106, "SilenceAdd", "S&ilence length to add (1-50000 ms.):", kTime, 1, 50000, L(silenceAdd)},
    {107, "SilenceMinimum", "Mi&nimum silence detect (1-5000 ms.):", kTime, 1, 5000, L(silenceMinimum)},
    {108, "SilenceMaximum", "Ma&ximum length removed (1-50000 ms.):", kTime, 1, 50000, L(silenceMaximum)},
    {109, "EchoDelay", "&Echo delay (1-1000 ms.):", kTime, 1, 1000, L(echoDelay)},
    {110, "EchoDecay", "Ec&ho decay (1-100 %):", kPercent, 1, 100, P(echoDecay)},
    {111, "EchoCount", "M&ultiple echo count (1-9):", kCount, 1, 9, P(echoCount)},
    {112, "ChorusDelay", "Chorus dela&y (1-1000 ms.):", kTime, 1, 1000, L(chorusDelay)},
    {113, "FlangeDelay", "&Flange delay (1-1000 ms.):", kTime, 1, 1000, L(flangeDelay)},
    {114, "FlangeRate", "Flan&ge rate (10-10000 ms.]:", kTime, 10, 10000, L(flangeRate)},
    {115, "ReplicateCount", "Re&plicate count (&2-1000):", kCount, 2, 1000, P(replicateCount)},
};
#undef P
#undef L

constexpr int kLeft = 120, kRight = 121;
constexpr int kFieldCount = (int)std::size(kFields);

// Kept in [Effects] of the profile from one run to the next.
const char kSection[] = "Effects";

// Expands to two items, the label and then its edit field, in that order so that the label's
// mnemonic leads to the field after it. Rows are 14 units apart: row 14 puts its label at 6 + 14 *
// 14 = 202, just above the channel boxes at 218.
#define ITEM_ROW(i)                                                                                                 \
  {"Static", kFields[i].label, -1, WS_VISIBLE | SS_LEFT, 0, 6, (short)(6 + 14 * (i)), 150, 10}, {                   \
    "Edit", "", kFields[i].id, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 160, (short)(4 + 14 * (i)), \
        70, 12                                                                                                      \
  }
// A new entry in kFields needs its own ITEM_ROW here, with the boxes and buttons below moved down.
const PfDialogItem kItems[] = {
    ITEM_ROW(0),
    ITEM_ROW(1),
    ITEM_ROW(2),
    ITEM_ROW(3),
    ITEM_ROW(4),
    ITEM_ROW(5),
    ITEM_ROW(6),
    ITEM_ROW(7),
    ITEM_ROW(8),
    ITEM_ROW(9),
    ITEM_ROW(10),
    ITEM_ROW(11),
    ITEM_ROW(12),
    ITEM_ROW(13),
    ITEM_ROW(14),
    {"Button", "Apply to &left channel", kLeft, WS_VISIBLE | BS_CHECKBOX | WS_TABSTOP, 0, 6, 218, 110, 10},
    {"Button", "Apply to &right channel", kRight, WS_VISIBLE | BS_CHECKBOX | WS_TABSTOP, 0, 120, 218, 110, 10},
    {"Button", "OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 60, 236, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, 130, 236, 50, 14},
};
#undef ITEM_ROW

const PfDialogTemplate kDialogs[] = {
    {TREVANTA_EFFECTS_DIALOG, DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 240,
     256, "Effects Setup", "MS Sans Serif", 8, kItems, std::size(kItems), nullptr, 0},
};

// Registers the dialog table during static initialisation, ahead of an eff_SetupDialog call made
// from main, and withdraws it under the same name on destruction.
struct Registration {
  Registration() { RegisterDialogTable("trevanta", kDialogs, std::size(kDialogs)); }
  ~Registration() { UnregisterDialogTable("trevanta"); }
} g_registration;

void Show(HWND dlg) {
  const EffectSettings& s = *eff_Settings();
  char unitTime[64], unitCount[64], text[96];
  GetString(1545, unitTime, sizeof unitTime);
  GetString(1546, unitCount, sizeof unitCount);
  for (const Field& f : kFields) {
    long v = f.value32 ? (long)(s.*f.value32) : (long)(s.*f.value);
    if (f.kind == kPercent)
      std::snprintf(text, sizeof text, "%ld %%", v);
    else
      std::snprintf(text, sizeof text, "%ld %s", v, f.kind == kTime ? unitTime : unitCount);
    SetDlgItemText(dlg, f.id, text);
  }
  CheckDlgButton(dlg, kLeft, s.left ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dlg, kRight, s.right ? BST_CHECKED : BST_UNCHECKED);
}

// Numbers out of range are pulled to the nearest limit without a message: 1500 for AdjustPercent
// becomes 999, and -200 becomes -99.
void Take(HWND dlg) {
  EffectSettings& s = *eff_Settings();
  char text[31];
  for (const Field& f : kFields) {
    GetDlgItemText(dlg, f.id, text, sizeof text);
    long low = f.low;
    // Works only because SilenceMinimum comes before SilenceMaximum in kFields, so the new minimum
    // is already stored: with a minimum of 2000, a maximum of 500 becomes 2000. The minimum is
    // held to 5000 at most, so low stays below the upper limit of 50000.
    if (f.value32 == &EffectSettings::silenceMaximum) low = s.silenceMinimum;  // read just before
    long v = Asci2Long(text);
    v = v < low ? low : v > f.high ? f.high : v;
    if (f.value32)
      s.*f.value32 = (int32_t)v;
    else
      s.*f.value = (int)v;
  }
  s.left = IsDlgButtonChecked(dlg, kLeft) == BST_CHECKED;
  s.right = IsDlgButtonChecked(dlg, kRight) == BST_CHECKED;
}

}  // namespace

INT_PTR CALLBACK dlg_Effect(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: Show(dlg); return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kLeft:
        case kRight: {
          if (HIWORD(wParam) != BN_CLICKED) break;
          int id = LOWORD(wParam), other = id == kLeft ? kRight : kLeft;
          // BS_CHECKBOX boxes don't change by themselves, so the new state is the opposite of the
          // one shown.
          bool on = IsDlgButtonChecked(dlg, id) != BST_CHECKED;
          CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED);
          // Keeps at least one channel chosen: clearing left while right is clear checks right.
          if (!on && IsDlgButtonChecked(dlg, other) != BST_CHECKED) CheckDlgButton(dlg, other, BST_CHECKED);
          return TRUE;
        }
        case IDOK:
          Take(dlg);
          EndDialog(dlg, 1);
          return TRUE;
        // Nothing is stored while the user types, so leaving without Take keeps the old settings.
        case IDCANCEL: EndDialog(dlg, 2); return TRUE;
      }
      break;
  }
  return FALSE;
}

// Returns 1 for OK and 2 for Cancel, the values dlg_Effect gives EndDialog; the profile is written
// only after 1.
int eff_SetupDialog(HWND owner) {
  const int result = (int)DialogBoxParam(nullptr, MAKEINTRESOURCE(TREVANTA_EFFECTS_DIALOG), owner, dlg_Effect, 0);
  if (result == 1) eff_WriteProfile();
  return result;
}

void eff_ReadProfile() {
  EffectSettings& s = *eff_Settings();
  for (const Field& f : kFields) {
    const long now = f.value32 ? (long)(s.*f.value32) : (long)(s.*f.value);
    long low = f.low;
    if (f.value32 == &EffectSettings::silenceMaximum) low = s.silenceMinimum;  // read just before
    const long v = LvGetProfileNumber(kSection, f.key, (int32_t)now, (int32_t)low, f.high);
    if (f.value32)
      s.*f.value32 = (int32_t)v;
    else
      s.*f.value = (int)v;
  }
  char text[8];
  GetPrivateProfileString(kSection, "Left", s.left ? "Yes" : "No", text, sizeof text, LV_PROFILE);
  // A missing key gives back the current choice, and text other than No, in upper or lower case,
  // counts as on.
  const bool left = strcasecmp(text, "No") != 0;
  GetPrivateProfileString(kSection, "Right", s.right ? "Yes" : "No", text, sizeof text, LV_PROFILE);
  const bool right = strcasecmp(text, "No") != 0;
  // Never both channels off.
  s.left = left || !right;
  s.right = right;
}

// Stores bare numbers without the units of Show, under the keys eff_ReadProfile looks up; 16 bytes
// hold even -2147483648.
void eff_WriteProfile() {
  const EffectSettings& s = *eff_Settings();
  char text[16];
  for (const Field& f : kFields) {
    std::snprintf(text, sizeof text, "%ld", f.value32 ? (long)(s.*f.value32) : (long)(s.*f.value));
    WritePrivateProfileString(kSection, f.key, text, LV_PROFILE);
  }
  WritePrivateProfileString(kSection, "Left", s.left ? "Yes" : "No", LV_PROFILE);
  WritePrivateProfileString(kSection, "Right", s.right ? "Yes" : "No", LV_PROFILE);
}
