// What the mixer's sources share: element kinds and the colour keys of the
// library's pictures.
#pragma once

#include "interface/controls/MCBitmap.h"

namespace mixerdetail {

const int kStaffId = 55, kTextId = 59, kPerformanceId = 44;
// The colour keys of the library's pictures, replaced by the button colours.
const COLORREF kFaceKey = 0xFF0000, kLightKey = 0x00FF00, kShadowKey = 0x0000FF;

inline void LoadImage(UINT id) { MCImageMgr::GetImageMgr().AddImage(id, kFaceKey, kLightKey, kShadowKey); }

}  // namespace mixerdetail
