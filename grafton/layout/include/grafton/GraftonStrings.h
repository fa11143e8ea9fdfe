// Ids of the notation library's string table.
#pragma once

enum {
  IDS_TOO_MANY_TRACKS = 13333,  // a system of every shown staff is taller than the page
  IDS_TRACKS_HIDDEN = 13337,    // staves were hidden so that one system fits
  IDS_PAGINATING = 14097,       // the progress text of a pagination
};
