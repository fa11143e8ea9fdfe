// The main program's pictures, drawn in code and registered as bitmap
// resources: the splash picture (bitmap 200, 530 x 460) and the tile of the
// built-in "Wallpaper.DLL" module (its picture 24576).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

class QImage;

// Registers the pictures once (later calls do nothing).
void RegisterAppPictures();
// The resource key under which a built-in module's picture is registered:
// the module's name and the id ("Wallpaper.DLL#24576"); empty when the
// module has no built-in pictures. The name is compared without case.
std::string BuiltInPictureKey(const char* module, int id);

// Sizes of the pictures.
constexpr int kSplashWidth = 530, kSplashHeight = 460;
constexpr int kWallpaperTile = 96;
constexpr UINT kSplashBitmapId = 200;
constexpr int kDefaultWallpaperId = 24576;

// A bottom-up 24-bit packed bitmap of the image.
std::vector<BYTE> PackedDib(const QImage& image);
// A button face of w x h pixels on the transparent colour (blue): black where
// ink(x, y) holds (x and y counted from the top left), grey when disabled.
std::vector<BYTE> FaceDib(int w, int h, bool disabled, const std::function<bool(int x, int y)>& ink);
