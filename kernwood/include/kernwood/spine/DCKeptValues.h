// DCKeptValues: values of an element that the element's own archive record
// has no field for. The element keeps them in its per-view data under view
// code 1, a code that no view uses, so they are written and read with the
// element while its own record keeps its layout. Elements without such
// values carry no object and are written exactly as before.
#pragma once

#include "kernwood/spine/DCBase.h"
#include "platform/cstring.h"

class DCKeptValues : public DCBase {
  DECLARE_SERIAL(DCKeptValues)
 public:
  enum { kViewCode = 1 };

  DCKeptValues() : m_nValue(0) {}
  ~DCKeptValues() override;

  // The base's record, then the value (32 bits) and the text.
  void Serialize(CArchive& ar) override;

  int GetValue() const { return m_nValue; }
  const CString& GetText() const { return m_strText; }

  // The object kept in an element's data array, or null.
  static DCKeptValues* Find(const MCDataArray& data);
  // Keeps value and text in the data array of owner (whose flags word is
  // flags: bit 0 tells that the array holds archivable data). The object is
  // made when needed and removed again when the value is 0 and the text empty.
  static void Keep(MCDataArray& data, DWORD& flags, ECBase* owner, int value, const CString& text);

 private:
  int m_nValue;
  CString m_strText;
};
