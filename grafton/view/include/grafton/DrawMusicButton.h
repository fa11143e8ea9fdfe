// The picture of a palette button's element, drawn by the notation's own
// display objects: a new bitmap as large as the item, in the colours of the
// item's state (2, disabled: grey text, so elements are ghosted and clefs,
// keys and meters stand on grey lines). The caller owns the bitmap; the
// item's DC is left in the twips mapping. Installed for the palette's
// buttons with MCMusicButton::SetDrawItemFunc.
#pragma once

#include "platform/cdc.h"
#include "platform/controls.h"
#include "platform/ui.h"

class CObject;

CBitmap* DrawMusicButton(CObject* button, DRAWITEMSTRUCT* item);
