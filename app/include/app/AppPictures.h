// The main program's pictures, drawn in code and registered as bitmap
// resources: the splash picture (bitmap 200, 530 x 460) and the tile of the
// built-in "Wallpaper.DLL" module (its picture 24576).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"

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
