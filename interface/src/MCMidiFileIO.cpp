// The document's road to the MIDI-file readers and writer.
#include "interface/MCDocumentSeams.h"
#include "interface/MCMidiFile.h"
#include "interface/MCOpusDoc.h"
#include "platform/debug.h"
#include "platform/exceptions.h"

namespace {

class MidiFiles : public MCMidiFileIO {
 public:
  BOOL LoadRmiFile(CArchive& ar, MCOpusDoc* doc) override {
    MCRmiRead reader;
    if (reader.LoadRmiFile(ar, doc)) return TRUE;
    // A RIFF MIDI file whose contents do not check out is damaged, not foreign.
    if (reader.IsRmiFile() && reader.GetError()) Refuse(reader.GetError());
    return FALSE;
  }
  BOOL LoadMidiFile(CArchive& ar, MCOpusDoc* doc) override {
    MCMidiRead reader(nullptr, nullptr);
    if (reader.LoadMidiFile(ar, doc)) return TRUE;
    // A file that began as a MIDI file but does not check out is damaged.
    const int error = reader.GetError();
    if (error && error != MIDIFILE_NOCHUNK && error != MIDIFILE_NOTHEADER) Refuse(error);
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
  static void Refuse(int error) {
    TRACE("MIDI file refused: %s\n", GetMidiErrorText(error));
    AfxThrowArchiveException(CArchiveException::badSchema);
  }
};

}  // namespace

void MCInstallMidiFiles() {
  static MidiFiles files;
  MCSetMidiFileIO(&files);
}
