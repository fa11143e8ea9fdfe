/*
 * Reads and writes the header block at the start of a document and asks for the passwords that
 * guard it. Passwords are held as records made by MCPasswordHash, whether they arrive through the
 * setters or from a file. Serialize settles format and version from the first bytes and then reads
 * the protected fields only for versions it can handle. The two Verify methods choose a record and
 * a wording and leave the decision to Prompt.
 */
#include "interface/document/MCOpusHeader.h"

#include <cstring>

#include "interface/document/MCDocumentSeams.h"
#include "interface/document/MCPasswordHash.h"

IMPLEMENT_SERIAL(MCOpusHeader, CObject, 0x80000001)

MCOpusHeader::MCOpusHeader()
    : m_nFormat(-1), m_nVersion(kCurrentVersion), m_timeProtection(0), m_nProtectionLevel(0), m_nPrintCount(-1) {}

// Once either record is set the block must be marked as hashed: under version 3 or 4 the reader
// would take the record for clear text and hash it again.
int MCOpusHeader::GetWrittenVersion() const {
  if (!m_strPassword.IsEmpty() || !m_strUserID.IsEmpty()) return kHashedVersion;
  return m_nVersion == kHashedVersion ? kCurrentVersion : m_nVersion;
}

void MCOpusHeader::SetPassword(const CString& password) { m_strPassword = MCPasswordHash::MakeRecord(password); }

void MCOpusHeader::SetUserID(const CString& userID) { m_strUserID = MCPasswordHash::MakeRecord(userID); }

// Versions 3 and 4 hold the clear text, which is turned into a record at
// once; version 5 holds the record itself.
CString MCOpusHeader::ReadSecret(CArchive& ar, int version) {
  CString text;
  ar >> text;
  if (version >= kHashedVersion) return text;
  return MCPasswordHash::MakeRecord(text);
}

void MCOpusHeader::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The field order from here on must stay the same as in the reading half below.
    ar.Write("QZMF", 4);
    ar << GetWrittenVersion();
    ar << m_strPassword;
    ar << m_strUserID;
    ar << (int)m_timeProtection.GetTime();
    ar << m_nProtectionLevel;
    ar << m_nPrintCount;
    return;
  }
  char magic[4] = {};
  const UINT got = ar.Read(magic, 4);
  // Fields are reset before the magic is examined, so a reused header keeps no passwords from an
  // earlier read when the block is skipped.
  m_strPassword.Empty();
  m_strUserID.Empty();
  m_timeProtection = CTime(0);
  m_nProtectionLevel = 0;
  m_nPrintCount = -1;
  if (got == 4 && memcmp(magic, "QZMF", 4) == 0) {
    ar >> m_nVersion;
    m_nFormat = 0;
  } else if (got == 4 && memcmp(magic, "OPUS", 4) == 0) {
    m_nVersion = 0;
    m_nFormat = 0;
  } else {
    m_nVersion = -1;
    m_nFormat = -1;
    return;
  }
  // A newer version's block is not read: the reader refuses the file.
  if (m_nVersion >= 3 && m_nVersion <= kHashedVersion) {
    m_strPassword = ReadSecret(ar, m_nVersion);
    m_strUserID = ReadSecret(ar, m_nVersion);
    int seconds = 0;
    ar >> seconds;
    // Going through unsigned keeps times beyond the signed range: a stored -2147483648 comes back
    // as 2147483648 seconds, not as a negative time.
    m_timeProtection = CTime((time_t)(unsigned)seconds);
    ar >> m_nProtectionLevel;
    ar >> m_nPrintCount;
  }
}

// Returns 1 to allow and 0 to refuse. An empty record means no password was set and passes without
// a dialog, while a missing dialog provider refuses.
int MCOpusHeader::Prompt(const CString& prompt, const CString& record) {
  if (prompt.IsEmpty() || record.IsEmpty()) return 1;
  MCDocumentDialogs* dialogs = MCGetDocumentDialogs();
  if (!dialogs) return 0;
  return dialogs->PromptPassword(prompt,
                                 [&record](const CString& entered) { return MCPasswordHash::Matches(record, entered); })
             ? 1
             : 0;
}

int MCOpusHeader::VerifyOperation(int operation) {
  // The level is a bit mask of protected operations. Pass one flag per call, because the switch
  // compares the whole value.
  if (!(m_nProtectionLevel & operation)) return 1;
  const char* verb = nullptr;
  switch (operation) {
    case kOpen: verb = "open"; break;
    case kEdit: verb = "edit"; break;
    case kPrint: verb = "print"; break;
    case kCopy: verb = "copy information from"; break;
    default: return 1;
  }
  CString prompt;
  prompt.Format("This document is protected.  In order to %s this document you must enter a valid password.", verb);
  return Prompt(prompt, m_strUserID);
}

int MCOpusHeader::VerifyCreator() { return Prompt("You must enter the creator password to continue.", m_strPassword); }
