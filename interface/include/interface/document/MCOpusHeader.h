// MCOpusHeader: the header at the start of a native document's "Contents"
// archive: magic, version and, from version 3, the protection block (two
// passwords, protection time, protection level, print count).
//
// The passwords are kept as salted hash records (MCPasswordHash), never in
// clear: the clear forms of versions 3 and 4 become records as they are read.
// A header holding a password is written as version 5, whose strings are
// records; a header without one is written as before.
#pragma once

#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/datetime.h"
#include "platform/file.h"
#include "platform/object.h"

class MCOpusHeader : public CObject {
  DECLARE_SERIAL(MCOpusHeader)
 public:
  // Versions: 4 is the element form of today; 5 is 4 with hashed passwords.
  enum { kCurrentVersion = 4, kHashedVersion = 5 };
  // Protected operations (bits of the protection level).
  enum { kOpen = 1, kEdit = 2, kPrint = 4, kCopy = 8 };

  MCOpusHeader();

  void Serialize(CArchive& ar) override;

  // 1 when the operation is not protected, else as the password prompt decides.
  int VerifyOperation(int operation);
  // Asks for the creator password.
  int VerifyCreator();
  BOOL IsProtected() const { return m_nProtectionLevel > 0; }

  int GetFormat() const { return m_nFormat; }
  void SetFormat(int format) { m_nFormat = format; }
  int GetVersion() const { return m_nVersion; }
  void SetVersion(int version) { m_nVersion = version; }
  // The version the element readers take: 5 reads as 4.
  int GetElementVersion() const { return m_nVersion == kHashedVersion ? kCurrentVersion : m_nVersion; }
  // The version Serialize writes.
  int GetWrittenVersion() const;
  const CFileStatus& GetStatus() const { return m_status; }
  void SetStatus(const CFileStatus& status) { m_status = status; }
  CTime GetCreateTime() const { return m_status.m_ctime; }
  CTime GetModificationTime() const { return m_status.m_mtime; }
  CTime GetAccessTime() const { return m_status.m_atime; }
  // The hash records ("" when there is no password).
  const CString& GetPassword() const { return m_strPassword; }
  const CString& GetUserID() const { return m_strUserID; }
  // Take clear passwords and keep their records.
  void SetPassword(const CString& password);
  void SetUserID(const CString& userID);
  CTime GetProtectionTime() const { return m_timeProtection; }
  void SetProtectionTime(CTime time) { m_timeProtection = time; }
  int GetProtectionLevel() const { return m_nProtectionLevel; }
  void SetProtectionLevel(int level) { m_nProtectionLevel = level; }
  int GetPrintCount() const { return m_nPrintCount; }
  void SetPrintCount(int count) { m_nPrintCount = count; }

 protected:
  // Shows the prompt; 1 when closed with OK on the right password.
  static int Prompt(const CString& prompt, const CString& record);
  static CString ReadSecret(CArchive& ar, int version);

  int m_nFormat;
  int m_nVersion;
  CFileStatus m_status;
  CString m_strPassword;
  CString m_strUserID;
  CTime m_timeProtection;
  int m_nProtectionLevel;
  int m_nPrintCount;
};
