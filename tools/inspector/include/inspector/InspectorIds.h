// Resource ids of the Inspector library: its window, sheet and pages.
#pragma once

enum : unsigned {
  // The tool window: template, message text and the caption, messages and
  // sheet title strings.
  IDD_INSPECTOR = 4096,
  IDC_INSPECTOR_MESSAGE = 4097,
  IDS_INSPECTOR = 4096,
  IDS_NOTHING_SELECTED = 4112,
  IDS_MULTIPLE_SELECTION = 4113,
  IDS_NO_PROPERTIES = 4114,
  IDS_PROPERTIES_TITLE = 4115,
  // The empty page the sheet starts with.
  IDD_PROPS_EMPTY = 4130,
  // The accent performance page.
  IDD_ACCENT_PAGE = 4140,
  IDC_ACCENT_DURATION = 4141,
  IDC_ACCENT_VELOCITY = 4142,
  // The staff performance page.
  IDD_STAFF_PERFORM = 4340,
  IDC_PERFORM_DIRECTION = 4341,
  IDC_PERFORM_INTERVAL = 4342,
  IDC_PERFORM_OCTAVES = 4343,
  IDC_PERFORM_HALFSTEPS = 4344,
  // The document information page.
  IDD_INFO_PAGE = 4400,
  IDC_INFO_ICON = 4401,
  IDC_INFO_NAME = 4402,
  IDC_INFO_PATH = 4403,
  IDC_INFO_CREATED = 4404,
  IDC_INFO_MODIFIED = 4405,
  IDC_INFO_ACCESSED = 4406,
  IDI_NATIVE_DOCUMENT = 4412,
  IDI_MIDI_DOCUMENT = 4413,
};

// The auto-collapse timer of the tool window.
#define INSPECTOR_COLLAPSE_TIMER 4096
