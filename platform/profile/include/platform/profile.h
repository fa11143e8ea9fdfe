// The application profile and private profile (INI) files.
//
// The profile folder: $PF_PROFILE_DIR when set (tests point it at a temporary
// folder); otherwise the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config) followed by the registry key (the company) set with
// PfProfileSetRegistryKey, or by the application name when none is set.
// In it live <application>.reg (HKEY_CURRENT_USER), <application>-machine.reg
// (HKEY_LOCAL_MACHINE) and the private profile files named without a folder.
//
// Every file is written whole to a temporary file of the same folder, synced
// and renamed over the old one, under an advisory lock (<file>.lock), so a
// crash never leaves a half-written file and two processes never interleave.
// A registry file that cannot be read is kept aside as
// <file>.damaged-<date>-<time>, reported once, and the program goes on with
// what could be read.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "platform/registry.h"
#include "platform/types.h"

// ---------------------------------------------------------------------------
// The application's names. The framework's application object forwards its
// SetRegistryKey and profile name here. Set them before the first profile
// call; changing them later writes the open store and moves to the new one.
void PfProfileSetRegistryKey(LPCTSTR company);
// The profile name; by default the program's file name without extension.
void PfProfileSetAppName(LPCTSTR name);
CString PfProfileGetRegistryKey();
CString PfProfileGetAppName();
// The folder described above, without a trailing separator.
CString PfProfileFolder();

// ---------------------------------------------------------------------------
// The framework's profile calls, over the key
// HKEY_CURRENT_USER\Software\<company>\<application>\<section> (without the
// company level when no registry key is set). Sections may hold '\' for
// sub-sections. Reading never creates keys.

// Software\<company>\<application>, created when missing, opened for reading
// and writing; the caller closes it. nullptr on failure.
HKEY PfGetAppRegistryKey();
// The section's key below it, created when missing; the caller closes it.
HKEY PfGetSectionKey(LPCTSTR section);

// A REG_DWORD value; a text value is read as GetPrivateProfileInt reads text
// (a leading decimal number, 0 when there is none, the default when empty);
// a missing value or one of another type gives the default.
UINT PfGetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
BOOL PfWriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
// A text value; a missing value or one of another type gives the default.
CString PfGetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
// A null entry deletes the section's key (refused, FALSE, when it has
// sub-sections); a null value deletes the entry.
BOOL PfWriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
// A REG_BINARY value in a new array (the caller frees it with delete[]);
// FALSE with *data null and *bytes 0 when there is none.
BOOL PfGetProfileBinary(LPCTSTR section, LPCTSTR entry, BYTE** data, UINT* bytes);
BOOL PfWriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes);

// Writes every changed root to its file now; FALSE when one could not be
// written (the changes stay in memory and are tried again).
BOOL PfProfileFlush();

// ---------------------------------------------------------------------------
// Private profile (INI) files. A file is read once and kept in memory until
// its size, modification time or identity changes (a file changed less than
// two seconds before it was read is compared byte by byte at each use, as the
// file system's clock may not tell two changes apart); writes go to the file
// at once, under its lock, and keep what they wrote.
//
// A file name without a folder is a file of the profile folder; '\' and '/'
// are both separators, and a name that does not exist as written is found
// without regard to case. Sections and keys are found without regard to
// case; the first of several equal ones counts. Values lose their surrounding
// blanks and one pair of enclosing quotes (' or "). Lines beginning with ';'
// are comments. Lines that are not valid UTF-8 are read as windows-1252.
//
// Lists (section names, keys, key=value lines) are strings each ended by a
// zero, the list ended by a second zero. A value that does not fit the buffer
// is cut and the answer is size - 1; a list that does not fit is cut, still
// ends with two zeros, and the answer is size - 2. A missing file, section or
// key gives the default (null reads as ""), without its trailing blanks; a
// missing or empty section asked for its keys gives the default as well.

// A null section lists the section names; a null key lists the section's keys.
DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer, DWORD size,
                              LPCTSTR fileName);
// The value's leading decimal number (with its sign); 0 when the value holds
// none; the default when the key is missing or its value is empty.
UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, INT defaultValue, LPCTSTR fileName);
// The section's "key=value" lines.
DWORD GetPrivateProfileSection(LPCTSTR section, LPTSTR buffer, DWORD size, LPCTSTR fileName);
DWORD GetPrivateProfileSectionNames(LPTSTR buffer, DWORD size, LPCTSTR fileName);
// Sets a key, creating the file, the section (appended at the end) or the
// key (after the section's last entry) as needed; a null value deletes the
// key, a null key deletes the section. Every other line of the file stays as
// it was. Names or values that would break the file's lines (line breaks, a
// key with '=' or beginning with '[' or ';', a section with ']') are refused
// with ERROR_INVALID_PARAMETER.
BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR fileName);
// The path a private profile file name stands for.
CString PfPrivateProfilePath(LPCTSTR fileName);
// The file's content as the calls above read it now, for a caller that keeps
// what it derives from it: the same object while the file reads the same,
// another once it changes. Null when the file cannot be read.
std::shared_ptr<const void> PfPrivateProfileContent(LPCTSTR fileName);

// ---------------------------------------------------------------------------
// For tests.

// Forgets everything held in memory without writing it: the roots are read
// again from their files at next use and every handle but the roots is
// closed. The names stay.
void PfProfileTestReset();
// Forgets as PfProfileTestReset does and writes text as the whole of the
// file at path, as another program would, with the store held throughout:
// the writer thread has no change of this process left to write over it.
// False when the file cannot be written.
BOOL PfProfileTestWriteFile(LPCTSTR path, LPCTSTR text);
// While set, every save stops after the temporary file is written, before it
// is renamed over the old file, and fails, as a crash at that point would.
void PfProfileTestFailBeforeRename(BOOL fail);
