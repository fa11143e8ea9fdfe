// Numbers shared by the plug-in registries, the view frames and the main
// frame: command ranges of the built menus, the menu titles they look for
// and the texts of the template's and the utilities' messages. The texts
// are registered when the library is loaded (MCPluginStrings.cpp).
#pragma once

#include "platform/types.h"

enum : UINT {
  // Command ranges of the built menus, handled by the main frame.
  ID_VIEW_PLUGIN_FIRST = 38630,  // + view code
  ID_VIEW_PLUGIN_LAST = 38649,
  ID_PREFS_PLUGIN_FIRST = 38650,  // + category
  ID_PREFS_PLUGIN_LAST = 38659,
  ID_EFFECT_PLUGIN_FIRST = 38700,  // effects, one per record
  ID_EFFECT_PLUGIN_LAST = 38955,
  ID_MUSIC_PLUGIN_FIRST = 38960,  // + position in the palette registry
  ID_MUSIC_PLUGIN_LAST = 38999,

  // Messages of a file that cannot be opened, with the path.
  IDS_FILE_NOT_FOUND = 11510,
  IDS_FILE_BAD_PATH = 11511,
  IDS_FILE_TOO_MANY_OPEN = 11512,
  IDS_FILE_ACCESS_DENIED = 11513,
  IDS_FILE_HARDWARE = 11514,
  IDS_FILE_SHARING = 11515,
  IDS_FILE_GENERIC = 11516,

  // Titles of the menu bar's popups.
  IDS_MENU_EDIT = 11570,
  IDS_MENU_VIEW = 11571,
  IDS_MENU_MUSIC = 11572,
  IDS_MENU_ACTIONS = 11573,
  IDS_MENU_TOOLS = 11574,
  IDS_MENU_PALETTE = 11575,
  IDS_MENU_PREFERENCES = 11576,

  // + category (0 to 3): the preference categories' menu texts.
  IDS_PREFS_CATEGORY_FIRST = 11744,

  // Icons of the element kinds (16 pixels), by event id (MCGetEventIcon).
  IDI_EVENT_ACCENT = 11820,
  IDI_EVENT_ACCIDENTAL = 11821,
  IDI_EVENT_BANK = 11822,
  IDI_EVENT_OTHER = 11823,
  IDI_EVENT_CLEF = 11824,
  IDI_EVENT_CONDUCTOR_STAFF = 11825,
  IDI_EVENT_CONTROL = 11826,
  IDI_EVENT_DYNAMIC = 11827,
  IDI_EVENT_KEY = 11828,
  IDI_EVENT_MEASURE = 11829,
  IDI_EVENT_METER = 11830,
  IDI_EVENT_NOTE = 11831,
  IDI_EVENT_PERFORMANCE = 11832,
  IDI_EVENT_PITCH_BEND = 11833,
  IDI_EVENT_PROGRAM = 11834,
  IDI_EVENT_REST = 11835,
  IDI_EVENT_STAFF = 11836,
  IDI_EVENT_SYSTEM = 11837,
  IDI_EVENT_TEMPO = 11838,
  IDI_EVENT_TEXT = 11839,
};
