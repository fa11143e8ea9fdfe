// The texts of the plug-in registries, the view frames and the shared
// utilities. Joined to the program's string tables when the library is loaded.
#include <iterator>

#include "interface/registry/MCPluginIds.h"
#include "platform/cstring.h"

namespace {

// The file messages take the file name at %s, so a caller has to format them with one string. In
// the menu titles & marks the access key. Preference texts are found by adding the category number
// to the first id: category 2 gives "Devices...".
const PfStringEntry kPluginStrings[] = {
    {IDS_FILE_NOT_FOUND, "The file, %s, cannot be found.  It has probably been deleted or moved to another location."},
    {IDS_FILE_BAD_PATH, "The file, %s, cannot be opened.  All or part of the path is invalid."},
    {IDS_FILE_TOO_MANY_OPEN, "The file, %s, cannot be opened.  The permitted number of open files was exceeded."},
    {IDS_FILE_ACCESS_DENIED, "The file, %s, cannot be opened.  The file could not be accessed."},
    {IDS_FILE_HARDWARE, "The file, %s, cannot be opened.  There was a hardware error."},
    {IDS_FILE_SHARING, "The file, %s, cannot be opened due to a sharing violation."},
    {IDS_FILE_GENERIC, "The file, %s, could not be opened."},
    {IDS_MENU_EDIT, "&Edit"},
    {IDS_MENU_VIEW, "&View"},
    {IDS_MENU_MUSIC, "&Music"},
    {IDS_MENU_ACTIONS, "&Actions"},
    {IDS_MENU_TOOLS, "&Tools"},
    {IDS_MENU_PALETTE, "&Palette"},
    {IDS_MENU_PREFERENCES, "&Preferences"},
    {IDS_PREFS_CATEGORY_FIRST + 0, "General..."},
    {IDS_PREFS_CATEGORY_FIRST + 1, "Sequencer..."},
    {IDS_PREFS_CATEGORY_FIRST + 2, "Devices..."},
    {IDS_PREFS_CATEGORY_FIRST + 3, "Notation..."},
};

// Ties the table's registration to the lifetime of one object. Both calls must use the same name,
// or the destructor would not take out what the constructor put in.
struct StringTableRegistration {
  StringTableRegistration() { RegisterStringTable("interface-plugins", kPluginStrings, std::size(kPluginStrings)); }
  ~StringTableRegistration() { UnregisterStringTable("interface-plugins"); }
};

// Constructing this static is what makes the texts available; no other code has to refer to it.
const StringTableRegistration s_pluginStrings;

}  // namespace
