// MCGroup: the groups of staves that a score shows with brackets, braces and
// shared barlines. The primary table holds the outer groups, the secondary
// table the groups nested in them (or lying on the same staves as an outer
// group). A group is addressed by its id (0 to 255), unique over both tables.
// Staves that belong to no group have single-staff placeholder entries of
// kind 2. Entries are freed in place and cleaned away (free entries dropped,
// the rest sorted by first staff) before the next structural change, so
// readers that walk the tables skip entries that are not in use.
#pragma once

#include "platform/collections.h"
#include "platform/types.h"

class CArchive;

class MCGroup {
 public:
  // One entry, a 32-bit word (also its archive form): bits 0-7 first staff,
  // 8-15 last staff, 16-17 kind, 18 in use, 19-26 id, 27 barlines through
  // the whole group, 28-31 zero.
  struct tag_group {
    enum : DWORD { kInUse = 1u << 18, kBarEntireGroup = 1u << 27 };
    // A new entry: free, with bit 27 set.
    tag_group() : value(kBarEntireGroup) {}
    explicit tag_group(DWORD word) : value(word) {}

    int GetFirst() const { return (int)(value & 0xFF); }
    int GetLast() const { return (int)((value >> 8) & 0xFF); }
    int GetKind() const { return (int)((value >> 16) & 0x3); }
    int IsInUse() const { return (value & kInUse) ? 1 : 0; }
    int GetId() const { return (int)((value >> 19) & 0xFF); }
    int IsBarEntireGroup() const { return (value & kBarEntireGroup) ? 1 : 0; }
    // Staff numbers beyond 255 are kept at 255, so that no field runs into another.
    void SetFirst(int staff) { value = (value & ~0xFFu) | Staff(staff); }
    void SetLast(int staff) { value = (value & ~0xFF00u) | (Staff(staff) << 8); }
    void SetKind(int kind) { value = (value & ~0x30000u) | ((DWORD)(kind & 0x3) << 16); }
    void SetInUse(int on) { value = on ? (value | kInUse) : (value & ~kInUse); }
    void SetId(int id) { value = (value & ~(0xFFu << 19)) | ((DWORD)(id & 0xFF) << 19); }
    void SetBarEntireGroup(int on) { value = on ? (value | kBarEntireGroup) : (value & ~kBarEntireGroup); }

    DWORD value;

   private:
    static DWORD Staff(int staff) { return (DWORD)(staff < 0 ? 0 : staff > 255 ? 255 : staff); }
  };
  typedef CArray<tag_group, tag_group> GroupTable;

  // The largest staff number an entry can hold.
  enum { kMaxStaff = 255 };

  MCGroup();
  virtual ~MCGroup();
  MCGroup(const MCGroup&) = delete;
  MCGroup& operator=(const MCGroup&) = delete;

  // Each table as an archive count followed by its raw words. Documents of
  // version 2 and lower get bit 27 set and new ids on every entry.
  virtual void Serialize(CArchive& ar);

  // Makes a group of the staves first..last; 1 with its id, 0 when refused
  // (a crossing range, an enclosing brace, a second group of another kind on
  // the same staves, staff numbers the entries cannot hold, or no free id).
  int GroupTracks(int first, int last, unsigned char kind, int& id);
  // 1 when a group had the id.
  int RemoveGroup(int id);
  // 1 with the group's first and last staff and kind; 0 (outputs unchanged)
  // when no group has the id.
  int GetGroupInfo(int id, int& first, int& last, int& kind);
  void SetBarEntireGroup(int id, int flag);
  int IsBarEntireGroup(int id);
  // A staff was inserted at number staff (the staves from there on moved up);
  // kind 1 for a staff of staff type 1, 2 for any other.
  void InsertTrack(int staff, unsigned char kind);
  // The staff with that number was removed.
  void RemoveTrack(int staff);
  // Frees every entry of both tables.
  void RemoveAll();

  GroupTable& GetPrimaryGroup() { return m_primary; }
  GroupTable& GetSecondaryGroup() { return m_secondary; }

 protected:
  enum { kEncloses = 1, kInside = 0, kCrossing = 2, kSame = 3, kFree = 4 };

  // How the staff range lies against the groups of the table.
  int Relation(GroupTable& table, int first, int last);
  int GroupPrimary(int first, int last, unsigned char kind, int& id);
  int GroupSecondary(int first, int last, unsigned char kind, int& id);
  void PromoteToSecondary(int first, int last, unsigned char kind, int id);
  int RemovePrimaryGroup(int id);
  int RemoveSecondaryGroup(int id);
  // Adds delta to the staves of every valid entry after position index.
  void UpdateFrom(GroupTable& table, INT_PTR index, int delta);
  void CleanTable(GroupTable& table);
  // The smallest id no valid entry uses; -1 when all 256 are taken.
  int GetNextAvailableID();

  // The index of the first free entry, appended when there is none.
  static INT_PTR FreeEntry(GroupTable& table);
  static INT_PTR FindId(GroupTable& table, int id);
  // Inserts or removes a staff in one table; InsertInTable answers whether
  // the staff joined a group of that table.
  bool InsertInTable(GroupTable& table, int staff, unsigned char kind);
  void RemoveFromTable(GroupTable& table, int staff);

  GroupTable m_primary;
  GroupTable m_secondary;
};
