// What the parts of the clipboard module share.
#pragma once

#include <vector>

#include "platform/clipboard.h"

namespace pfclip {

// A new global block holding a copy of the bytes; null when memory ran out.
HGLOBAL NewBlock(const BYTE* data, size_t size, UINT flags);
// The bytes of a block; FALSE for a handle that names no block.
BOOL CopyBlock(HGLOBAL hMem, std::vector<BYTE>& bytes);
BOOL IsBlock(HGLOBAL hMem);

// The clipboard's content as it stands, whoever has the clipboard open.
BOOL ReadClipboard(UINT format, std::vector<BYTE>& bytes);
BOOL ClipboardHas(UINT format);
// While this thread builds new content: the data source whose content it is.
// The clipboard takes over one reference and releases it when the content is
// replaced. FALSE when no content is being built.
BOOL SetClipboardOwner(IUnknown* owner);

}  // namespace pfclip
