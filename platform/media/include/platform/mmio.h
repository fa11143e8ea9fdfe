// Buffered file I/O and RIFF chunk access (the multimedia file calls).
//
// A file is opened by name (either separator; a name that does not exist as
// written is matched without regard to case) or on a file descriptor that is
// already open. I/O is unbuffered unless a buffer is asked for (MMIO_ALLOCBUF,
// a caller's buffer, or mmioSetBuffer); the buffer can be read and written
// directly through mmioGetInfo, mmioAdvance and mmioSetInfo.
//
// RIFF rules kept here: a chunk is a four-character code, a 32-bit
// little-endian size and that many bytes, followed by one pad byte when the
// size is odd; the pad byte is not counted in the size. mmioDescend never
// reads past its parent chunk or the end of the file: a chunk that claims more
// bytes than its parent or the file holds is not found. mmioAscend from a chunk
// made by mmioCreateChunk (or flagged MMIO_DIRTY) writes its real size and the
// pad byte.
//
// Offsets are LONG, so a file is used up to 2 GiB - 1 bytes. Every call checks
// its handle: a null, invented or closed handle gives MMSYSERR_INVALHANDLE (or
// -1 for the calls that return a count or a position). Sharing flags are
// accepted and not enforced.
#pragma once

#include <cstdio>  // SEEK_SET, SEEK_CUR, SEEK_END

#include "platform/media_types.h"

typedef DWORD FOURCC;
typedef char* HPSTR;
PF_DECLARE_HANDLE(HMMIO);

// I/O procedures of the caller's own are not supported; the field exists so
// that a zeroed MMIOINFO reads as "the standard file procedure".
typedef LRESULT (*LPMMIOPROC)(LPSTR info, UINT message, LPARAM param1, LPARAM param2);

#define mmioFOURCC(ch0, ch1, ch2, ch3) \
  ((FOURCC)(BYTE)(ch0) | ((FOURCC)(BYTE)(ch1) << 8) | ((FOURCC)(BYTE)(ch2) << 16) | ((FOURCC)(BYTE)(ch3) << 24))

#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')
#define FOURCC_DOS mmioFOURCC('D', 'O', 'S', ' ')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')

// Results.
#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)
#define MMIOERR_UNBUFFERED (MMIOERR_BASE + 10)
#define MMIOERR_PATHNOTFOUND (MMIOERR_BASE + 11)
#define MMIOERR_ACCESSDENIED (MMIOERR_BASE + 12)
#define MMIOERR_SHARINGVIOLATION (MMIOERR_BASE + 13)
#define MMIOERR_NETWORKERROR (MMIOERR_BASE + 14)
#define MMIOERR_TOOMANYOPENFILES (MMIOERR_BASE + 15)
#define MMIOERR_INVALIDFILE (MMIOERR_BASE + 16)

// mmioOpen.
#define MMIO_RWMODE 0x00000003u
#define MMIO_SHAREMODE 0x00000070u
#define MMIO_READ 0x00000000u
#define MMIO_WRITE 0x00000001u
#define MMIO_READWRITE 0x00000002u
#define MMIO_COMPAT 0x00000000u
#define MMIO_EXCLUSIVE 0x00000010u
#define MMIO_DENYWRITE 0x00000020u
#define MMIO_DENYREAD 0x00000030u
#define MMIO_DENYNONE 0x00000040u
#define MMIO_CREATE 0x00001000u
#define MMIO_DELETE 0x00000200u
#define MMIO_EXIST 0x00004000u
#define MMIO_ALLOCBUF 0x00010000u
// MMIOINFO.dwFlags and MMCKINFO.dwFlags: the buffer holds unwritten bytes /
// the chunk's size is to be fixed on ascent.
#define MMIO_DIRTY 0x10000000u

// mmioClose: leave a descriptor that was handed to mmioOpen open.
#define MMIO_FHOPEN 0x0010u
// mmioFlush: empty the buffer after writing it.
#define MMIO_EMPTYBUF 0x0010u
// mmioStringToFOURCC: upper-case the characters.
#define MMIO_TOUPPER 0x0010u
// mmioDescend.
#define MMIO_FINDCHUNK 0x0010u
#define MMIO_FINDRIFF 0x0020u
#define MMIO_FINDLIST 0x0040u
// mmioCreateChunk.
#define MMIO_CREATERIFF 0x0020u
#define MMIO_CREATELIST 0x0040u

// The buffer size of MMIO_ALLOCBUF when none is given.
#define MMIO_DEFAULTBUFFER 8192

// The state of an open file. To mmioOpen: fccIOProc 0 or FOURCC_DOS; with a
// null file name, adwInfo[0] is an open file descriptor; pchBuffer/cchBuffer
// give a caller's buffer, or cchBuffer alone the size for MMIO_ALLOCBUF; the
// result of a failed open is left in wErrorRet. From mmioGetInfo: the buffer
// and its pointers for direct access (pchNext the next byte, pchEndRead the end
// of the valid bytes, pchEndWrite the end of the buffer), lBufOffset the file
// offset of the buffer's first byte, lDiskOffset the descriptor's offset.
struct mmioinfo_tag {
  DWORD dwFlags;
  FOURCC fccIOProc;
  LPMMIOPROC pIOProc;
  UINT wErrorRet;
  LONG cchBuffer;
  HPSTR pchBuffer;
  HPSTR pchNext;
  HPSTR pchEndRead;
  HPSTR pchEndWrite;
  LONG lBufOffset;
  LONG lDiskOffset;
  DWORD adwInfo[3];
  HMMIO hmmio;
};
typedef mmioinfo_tag MMIOINFO;
typedef MMIOINFO* LPMMIOINFO;
typedef const MMIOINFO* LPCMMIOINFO;

// A chunk: its id, the size of its data (without the pad byte), the form or
// list type of a RIFF or LIST chunk, the file offset of its data (for RIFF and
// LIST, of the form type), and MMIO_DIRTY for a chunk being written.
struct mmckinfo_tag {
  FOURCC ckid;
  DWORD cksize;
  FOURCC fccType;
  DWORD dwDataOffset;
  DWORD dwFlags;
};
typedef mmckinfo_tag MMCKINFO;
typedef MMCKINFO* LPMMCKINFO;
typedef const MMCKINFO* LPCMMCKINFO;

// The first four characters of a string, padded with spaces (0 for null).
FOURCC mmioStringToFOURCC(LPCSTR sz, UINT uFlags);

// Opens a file (MMIO_READ, MMIO_WRITE or MMIO_READWRITE, with MMIO_CREATE to
// create or truncate it, MMIO_ALLOCBUF for a buffer of this layer). Returns the
// handle, or null with the reason in lpmmioinfo->wErrorRet. MMIO_EXIST returns
// a non-null value (not a handle) when the file exists; MMIO_DELETE deletes the
// file and returns non-null on success. The name is not written back.
HMMIO mmioOpen(LPCSTR szFileName, LPMMIOINFO lpmmioinfo, DWORD dwOpenFlags);
// Writes the buffer and closes the file; the handle is gone even when the
// buffer could not be written (MMIOERR_CANNOTWRITE).
MMRESULT mmioClose(HMMIO hmmio, UINT wFlags);
// Bytes read (0 at the end of the file) or -1.
LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch);
// Bytes written or -1.
LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch);
// The new position, or -1 (a bad origin, a position before the start or beyond
// 2 GiB - 1, a buffer that could not be written). A position past the end is
// allowed: reads there give 0, writes extend the file.
LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin);

MMRESULT mmioGetInfo(HMMIO hmmio, LPMMIOINFO lpmmioinfo, UINT wFlags);
// Ends direct buffer access: takes pchNext, and MMIO_DIRTY when the caller
// wrote into the buffer. Bytes already waiting to be written stay so even when
// the caller's dwFlags lacks MMIO_DIRTY.
MMRESULT mmioSetInfo(HMMIO hmmio, LPCMMIOINFO lpmmioinfo, UINT wFlags);
// Writes the buffer when it holds unwritten bytes, then moves it to the current
// position and fills it from the file (when the file can be read). MMIO_READ on
// a file opened for writing only fails; use MMIO_WRITE there.
MMRESULT mmioAdvance(HMMIO hmmio, LPMMIOINFO lpmmioinfo, UINT wFlags);
// A caller's buffer (pchBuffer), one of this layer (null, cchBuffer > 0), or
// none (cchBuffer 0). The old buffer is written first.
MMRESULT mmioSetBuffer(HMMIO hmmio, LPSTR pchBuffer, LONG cchBuffer, UINT wFlags);
MMRESULT mmioFlush(HMMIO hmmio, UINT fuFlush);

// Finds a chunk from the current position: the next one (no flags), one with
// lpck->ckid (MMIO_FINDCHUNK), or a RIFF or LIST chunk of type lpck->fccType.
// The search stays inside lpckParent when given and inside the file. On
// success the position is at the chunk's data (past the type of RIFF and LIST);
// on failure (MMIOERR_CHUNKNOTFOUND, MMIOERR_CANNOTREAD) it is left where it
// was.
MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO lpck, LPCMMCKINFO lpckParent, UINT wFlags);
// Moves past the chunk and its pad byte. For a chunk being written (MMIO_DIRTY)
// the current position is its end: its size field is corrected when it differs
// from cksize (and cksize updated), and a zero pad byte follows an odd size.
MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO lpck, UINT wFlags);
// Writes a chunk header at the current position (MMIO_CREATERIFF and
// MMIO_CREATELIST set ckid and write fccType too) and marks lpck MMIO_DIRTY.
MMRESULT mmioCreateChunk(HMMIO hmmio, LPMMCKINFO lpck, UINT wFlags);
