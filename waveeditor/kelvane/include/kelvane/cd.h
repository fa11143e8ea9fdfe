// The tracks of an audio CD as objects beside waves and MIDI files, with
// titles and a play order kept in the CD player database "cdplayer.ini".
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelvane/kelvane.h"

#pragma pack(push, 4)
struct CdTrackObject {
  int32_t id;
  int32_t track;  // from 1
  uint32_t owner;
  char title[KV_NAME_SIZE];
  char title2[KV_NAME_SIZE];
  char discName[KV_NAME_SIZE];
  int32_t reserved;
  int32_t lengthTenths;  // minutes x 600 + seconds x 10
  uint16_t reserved2;
  uint16_t pad;
  char reserved3[64];
};
#pragma pack(pop)
static_assert(sizeof(CdTrackObject) == 876);
static_assert(offsetof(CdTrackObject, discName) == 536);
static_assert(offsetof(CdTrackObject, lengthTenths) == 804);
static_assert(offsetof(CdTrackObject, reserved3) == 812);

struct CdPlayObject {
  int32_t count;
  int32_t* entries;
};

int obj_InitCD();
int obj_LoadCD(HWND owner);
int obj_SaveCD();
int obj_PlayCD(HWND owner, const CdTrackObject* record, int32_t seconds);
int obj_StopCD(int any, int stop, int any2);
int obj_SetCDDoor(HWND owner, int* state);
int obj_GetCDCount();
int obj_GetCDPlayCount();
int obj_Xlate_Index(int i);
CdTrackObject* obj_GetCD(int mode, long key);
CdPlayObject* obj_GetCDPlayObject();
int32_t** obj_GetCDPlayOrderHandle();
int obj_EmptyCD(int any, int any2);
