// The document's road to the MIDI-file readers and writer.
#include "interface/document/MCDocumentSeams.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/midifile/MCMidiFile.h"
#include "platform/debug.h"
#include "platform/exceptions.h"

namespace {

class MidiFiles : public MCMidiFileIO {
 public:
  BOOL LoadRmiFile(CArchive& ar, MCOpusDoc* doc) override {
    MCRmiRead reader;
    if (reader.LoadRmiFile(ar, doc)) return TRUE;
    // A RIFF MIDI file whose contents do not check out is damaged, not foreign.
    if (reader.IsRmiFile()) Refuse(reader.GetDamageText());
    return FALSE;
  }
  BOOL LoadMidiFile(CArchive& ar, MCOpusDoc* doc) override {
    MCMidiRead reader(nullptr, nullptr);
    if (reader.LoadMidiFile(ar, doc)) return TRUE;
    // A file whose header checked out but whose chunks do not (one cut
    // short, fewer than the header counts, a damaged event) is damaged.
    if (reader.GetError() &&
        (reader.HeaderRead() || (reader.GetError() != MIDIFILE_NOCHUNK && reader.GetError() != MIDIFILE_NOTHEADER)))
      Refuse(reader.GetDamageText());
    return FALSE;
  }
  void SaveMidiFile(CArchive& ar, MCOpusDoc* doc, int type, long ppq) override {
    MCMidiWrite writer;
    if (!writer.SaveMidiFile(ar, doc, type, (int)ppq)) {
      if (!writer.GetRefusal().IsEmpty()) AfxMessageBox(writer.GetRefusal(), MB_OK | MB_ICONEXCLAMATION);
      AfxThrowNotSupportedException();
    }
  }

 private:
  [[noreturn]] static void Refuse(const CString& text) {
    TRACE("MIDI file refused: %s\n", (LPCTSTR)text);
    throw new MCMidiFileDamaged(text);
  }
};

}  // namespace

void MCInstallMidiFiles() {
  static MidiFiles files;
  MCSetMidiFileIO(&files);
}
