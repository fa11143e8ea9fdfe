// A device context's mapping read at once: code that converts many points
// itself takes the four values with one look-up of the handle, not four.
#pragma once

#include "platform/gdi.h"

// The window and viewport origins and extents of hdc, as GetWindowOrgEx,
// GetViewportOrgEx, GetWindowExtEx and GetViewportExtEx give them; FALSE,
// with nothing written, for a handle that names no device context.
BOOL PfGetMapping(HDC hdc, POINT* windowOrg, POINT* viewportOrg, SIZE* windowExt, SIZE* viewportExt);

// Each point converted to device units and back, as LPtoDP and then DPtoLP
// give it (a logical point on the device's pixel), with one look-up of the
// handle; FALSE, with nothing written, for a handle that names no device
// context.
BOOL PfSnapToDevice(HDC hdc, POINT* points, int count);
