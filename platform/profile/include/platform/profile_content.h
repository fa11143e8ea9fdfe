// Look-ups in a private profile file's content as PfPrivateProfileContent
// gave it, for a caller that reads many keys of one file: what
// GetPrivateProfileString gives for the file as it read then, without
// finding and checking the file again for each key.
#pragma once

#include <memory>

#include "platform/types.h"

DWORD PfPrivateProfileContentString(const std::shared_ptr<const void>& content, LPCTSTR section, LPCTSTR key,
                                    LPCTSTR defaultValue, LPTSTR buffer, DWORD size);
