// The library's resource tables, registered once when it is loaded.
#pragma once

#include <stddef.h>

#include "platform/cstring.h"
#include "platform/dialogs.h"

void InspectorRegisterResources();
// The document icons 4412 and 4413, drawn when first needed.
void InspectorRegisterPictures();
// The tables themselves, for checks that each id answers the library's own.
const PfStringEntry* InspectorStrings(size_t* count);
const PfDialogTemplate* InspectorTemplates(size_t* count);
