// The strings and dialog templates of the engine pages, registered when the
// library is loaded, beside the library's own.
#include <iterator>

#include "inspector/EnginePageIds.h"
#include "platform/dialogs.h"
#include "platform/framework.h"

namespace {

const char kEngineModule[] = "Inspector.engine";
const DWORD kEnginePageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
const char kEngineFont[] = "Liberation Sans";

const PfStringEntry kEngineStrings[] = {
    {IDS_CHANNEL_MODE_PROPERTIES, "Channel Mode Properties"},
    {IDS_PITCH_BEND_PROPERTIES, "Pitch Bend Properties"},
    {IDS_SYSEX_PROPERTIES, "SysEx Properties"},
};

const PfDialogItem kChannelModeItems[] = {
    {"Static", "<< CHANNEL MODE >>", -1, WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 7, 40, 176, 12},
};

const PfDialogItem kControlChangeItems[] = {
    {"Static", "Time", -1, WS_VISIBLE, 0, 7, 9, 60, 10},
    {"Edit", "", IDC_CC_TIME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 7, 70, 13},
    {"Static", "Controller Type:", -1, WS_VISIBLE, 0, 7, 29, 60, 10},
    {"Edit", "", IDC_CC_CONTROLLER, WS_VISIBLE | WS_BORDER | WS_DISABLED | ES_READONLY, 0, 70, 27, 113, 13},
    {"Static", "Value", -1, WS_VISIBLE, 0, 7, 49, 60, 10},
    {"Edit", "", IDC_CC_VALUE, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 70, 47, 40, 13},
};

const PfDialogItem kPitchBendItems[] = {
    {"Static", "Time", -1, WS_VISIBLE, 0, 7, 9, 60, 10},
    {"Edit", "", IDC_PB_TIME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 7, 70, 13},
    {"Static", "Value", -1, WS_VISIBLE, 0, 7, 29, 60, 10},
    {"Edit", "", IDC_PB_VALUE, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 70, 27, 50, 13},
};

const PfDialogItem kSysExItems[] = {
    {"Static", "Name", -1, WS_VISIBLE, 0, 7, 9, 40, 10},
    {"Edit", "", IDC_SX_NAME, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 50, 7, 133, 13},
    {"Static", "Time", -1, WS_VISIBLE, 0, 7, 29, 40, 10},
    {"Edit", "", IDC_SX_TIME, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 50, 27, 70, 13},
    {"Edit", "", IDC_SX_DATA, WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, 0, 7, 47,
     176, 90},
};

const PfDialogTemplate kEngineTemplates[] = {
    {IDD_CHANNEL_MODE_PAGE, kEnginePageStyle, 0, 0, 0, 190, 93, "&Performance", kEngineFont, 8, kChannelModeItems,
     std::size(kChannelModeItems), nullptr, 0},
    {IDD_CONTROL_CHANGE_PAGE, kEnginePageStyle, 0, 0, 0, 190, 67, "&Performance", kEngineFont, 8, kControlChangeItems,
     std::size(kControlChangeItems), nullptr, 0},
    {IDD_PITCH_BEND_PAGE, kEnginePageStyle, 0, 0, 0, 190, 47, "&Performance", kEngineFont, 8, kPitchBendItems,
     std::size(kPitchBendItems), nullptr, 0},
    {IDD_SYSEX_PAGE, kEnginePageStyle, 0, 0, 0, 190, 145, "&Performance", kEngineFont, 8, kSysExItems,
     std::size(kSysExItems), nullptr, 0},
};

struct EngineRegistration {
  EngineRegistration() { InspectorRegisterEngineResources(); }
} s_engineRegistration;

}  // namespace

void InspectorRegisterEngineResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(kEngineModule, kEngineStrings, std::size(kEngineStrings));
  RegisterDialogTable(kEngineModule, kEngineTemplates, std::size(kEngineTemplates));
}

const PfStringEntry* InspectorEngineStrings(size_t* count) {
  *count = std::size(kEngineStrings);
  return kEngineStrings;
}

const PfDialogTemplate* InspectorEngineTemplates(size_t* count) {
  *count = std::size(kEngineTemplates);
  return kEngineTemplates;
}
