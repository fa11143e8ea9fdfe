// The registry: a tree of keys with typed values under two roots,
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, reached through handles.
//
// Key and value names are found without regard to case and keep the case in
// which they were first written. Sub-key paths use '\' between names. Text is
// UTF-8; the data size of a REG_SZ value counts its terminating zero. Every
// call checks its handle (an unknown or closed one gives ERROR_INVALID_HANDLE)
// and may be made from any thread.
//
// Each root is kept in a text file of the profile folder (see profile.h),
// read at first use and written back shortly after a change, on
// RegFlushKey/PfProfileFlush and at normal process exit.
#pragma once

#include "platform/types.h"

typedef HKEY* PHKEY;
typedef DWORD REGSAM;

// The predefined roots, with the platform's values.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)(LONG_PTR)(LONG)0x80000001)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)(LONG_PTR)(LONG)0x80000002)

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

// Access rights of a key handle.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE 0x00020019u
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

// Longest key name (one path component) and value name, in bytes.
#define PF_REG_MAX_KEY_NAME 255
#define PF_REG_MAX_VALUE_NAME 16383

// All calls return ERROR_SUCCESS or an error code.
//
// A subkey path may be null or empty (the key itself). Empty components (a
// leading, trailing or doubled '\') are passed over. A key name with control
// characters or that is not UTF-8 is refused with ERROR_INVALID_PARAMETER.
LONG RegCreateKeyEx(HKEY key, LPCTSTR subKey, DWORD reserved, LPTSTR keyClass, DWORD options, REGSAM desired,
                    void* securityAttributes, PHKEY result, LPDWORD disposition);
// Creates or opens with all access; an empty subkey gives back the same handle.
LONG RegCreateKey(HKEY key, LPCTSTR subKey, PHKEY result);
// ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Opens with all access; an empty subkey gives back the same handle.
LONG RegOpenKey(HKEY key, LPCTSTR subKey, PHKEY result);
LONG RegCloseKey(HKEY key);

// A null or empty value name is the key's default value. data null with size
// given: the size only. A buffer too small: ERROR_MORE_DATA and the needed
// size in *dataSize (the buffer is left as it was).
LONG RegQueryValueEx(HKEY key, LPCTSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG RegSetValueEx(HKEY key, LPCTSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValue(HKEY key, LPCTSTR valueName);

// Enumeration: sub-keys in the order of their names without regard to case,
// values in the order they were first written; ERROR_NO_MORE_ITEMS past the
// end. *nameLength holds the buffer size in characters (with the zero) and
// receives the name's length (without it); a name that does not fit gives
// ERROR_MORE_DATA and leaves *nameLength as it was (RegQueryInfoKey gives the
// longest). Data that does not fit gives ERROR_MORE_DATA with the needed size.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPTSTR name, LPDWORD nameLength, LPDWORD reserved, LPTSTR keyClass,
                  LPDWORD classLength, PFILETIME lastWriteTime);
LONG RegEnumKey(HKEY key, DWORD index, LPTSTR name, DWORD nameSize);
LONG RegEnumValue(HKEY key, DWORD index, LPTSTR valueName, LPDWORD valueNameLength, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD dataSize);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has some).
// An empty subkey deletes the key of the handle itself; the roots cannot be
// deleted. Handles to a deleted key answer ERROR_KEY_DELETED.
LONG RegDeleteKey(HKEY key, LPCTSTR subKey);
// Deletes a key with everything below it; a null subkey deletes the sub-keys
// and values of the key itself and keeps the key.
LONG RegDeleteTree(HKEY key, LPCTSTR subKey);

// Counts and longest names (characters, without the zero) and data (bytes).
// Keys have no class: the class comes back empty.
LONG RegQueryInfoKey(HKEY key, LPTSTR keyClass, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys,
                     LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                     LPDWORD maxValueLength, LPDWORD securityDescriptorSize, PFILETIME lastWriteTime);
// Writes the root of the key to its file now.
LONG RegFlushKey(HKEY key);
