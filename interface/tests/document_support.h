// Helpers of the document tests: a profile and a folder of their own, message
// boxes and dialogs that answer as the test says and remember what they were
// asked, a stand-in for the MIDI-file library, a performance with content,
// and the bytes of a compound file's "Contents" stream.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interface/document/MCDocumentSeams.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/debug.h"
#include "platform/profile.h"
#include "platform/storage.h"
#include "sequencer/Sequencer.h"

namespace doctest {

typedef std::vector<unsigned char> Bytes;

// Message boxes and dialogs under the test's control.
struct Answers : MCDocumentDialogs {
  std::deque<int> boxes;           // answers of message boxes, default button when empty
  std::vector<std::string> asked;  // texts of the boxes shown
  std::deque<std::string> saveAs;  // paths the save dialog chooses ("" cancels)
  std::deque<int> saveFormats;     // formats it chooses (current when empty)
  int saveDialogs = 0;
  std::deque<std::string> passwords;  // texts typed into the prompt ("" cancels)
  int prompts = 0;

  BOOL GetSavePath(CString& path, int& format, BOOL) override {
    ++saveDialogs;
    if (saveAs.empty() || saveAs.front().empty()) {
      if (!saveAs.empty()) saveAs.pop_front();
      return FALSE;
    }
    path = saveAs.front().c_str();
    saveAs.pop_front();
    if (!saveFormats.empty()) {
      format = saveFormats.front();
      saveFormats.pop_front();
    }
    return TRUE;
  }
  // Tries each typed text in turn, as a user would until OK is accepted.
  BOOL PromptPassword(const CString&, const std::function<bool(const CString&)>& check) override {
    ++prompts;
    while (!passwords.empty()) {
      const std::string text = passwords.front();
      passwords.pop_front();
      if (text.empty()) return FALSE;
      if (check(text.c_str())) return TRUE;
    }
    return FALSE;
  }
  void Reset() { *this = Answers(); }
};

inline Answers& TheAnswers() {
  static Answers answers;
  return answers;
}

inline int AnswerBox(HWND, const char* text, const char*, UINT type) {
  Answers& a = TheAnswers();
  a.asked.push_back(text ? text : "");
  if (a.boxes.empty()) return PfDefaultMessageBoxAnswer(type);
  const int answer = a.boxes.front();
  a.boxes.pop_front();
  return answer;
}

// The stand-in for the MIDI-file library: a file of "MThd", the format and
// the number of staves; loading makes that many staves.
struct FakeMidi : MCMidiFileIO {
  BOOL LoadRmiFile(CArchive&, MCOpusDoc*) override { return 0; }
  BOOL LoadMidiFile(CArchive& ar, MCOpusDoc* doc) override {
    ar.Flush();
    CFile* file = ar.GetFile();
    const ULONGLONG start = file->GetPosition();
    char magic[4] = {};
    if (file->Read(magic, 4) != 4 || memcmp(magic, "MThd", 4) != 0) {
      file->Seek((LONGLONG)start, CFile::begin);
      return 0;
    }
    int type = 0, staves = 0;
    if (file->Read(&type, 4) != 4 || file->Read(&staves, 4) != 4 || staves < 0 || staves > 64)
      AfxThrowArchiveException(CArchiveException::endOfFile);
    ECPerformance* perf = doc->CreatePerformance(TRUE);
    for (int i = 1; i <= staves; ++i) perf->GetConductor()->GetTrack(1, i, 1);
    doc->GetSequence()->Attach(perf);
    doc->GetHeader()->SetFormat(type + 1);
    return 1;
  }
  void SaveMidiFile(CArchive& ar, MCOpusDoc* doc, int type, long) override {
    if (failSave) AfxThrowFileException(CFileException::diskFull);
    ar.Write("MThd", 4);
    const int staves = doc->GetBaseEvent()->GetConductor()->GetMaxTrackNumber(1);
    ar << type << staves;
    ++saves;
  }
  bool failSave = false;
  int saves = 0;
};

inline FakeMidi& TheMidi() {
  static FakeMidi midi;
  return midi;
}

// A fresh folder, a profile in it, the hooks installed.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/doctest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("PF_PROFILE_DIR", (dir + "/profile").c_str(), 1);
    PfProfileTestReset();
    static const int registered = InitSequencer();
    (void)registered;
    TheAnswers().Reset();
    TheMidi() = FakeMidi();
    m_previousHook = PfSetMessageBoxHook(&AnswerBox);
    MCSetDocumentDialogs(&TheAnswers());
    MCSetMidiFileIO(&TheMidi());
  }
  void TearDown() override {
    MCOpusDoc::SetActiveDoc(nullptr);
    EXPECT_TRUE(MCOpusDoc::WaitThreadsFinished(FALSE));
    MCCommandMgr::OnIdle();  // undo steps that fell off go at idle time, as in the program
    PfSetMessageBoxHook(m_previousHook);
    MCSetDocumentDialogs(nullptr);
    MCSetMidiFileIO(nullptr);
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
    const std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  std::string dir;

 private:
  PfMessageBoxHook m_previousHook = nullptr;
};

// Staves, a 4/4 meter, a tempo of the given value and measures with notes.
inline void Fill(MCOpusDoc& doc, int staves, int measures, int notesPerMeasure, float tempoValue = 120.0f) {
  ECPerformance* perf = doc.GetBaseEvent();
  ECConductor* conductor = perf->GetConductor();
  for (int i = 1; i <= staves; ++i) conductor->GetTrack(1, i, 1);
  ECConductorStaff* cs = conductor->GetConductorStaff();
  ECMeter* meter = new ECMeter(4, 4, ECMeter::kComputeType);
  MCTime zero(0.0f);
  meter->SetTime(&zero);
  cs->GetMeterEnv()->AddChild(meter, 1);
  ECTempo* tempo = new ECTempo;
  tempo->SetValue(tempoValue);
  tempo->SetTime(&zero);
  cs->GetTempoEnv()->AddChild(tempo, 1);
  if (measures > 0) conductor->GetMeasure(0, MCTime(measures * 4.0f - 0.001f), 1, 1);
  for (int s = 1; s <= staves; ++s)
    for (int m = 1; m <= measures; ++m) {
      ECMeasure* measure = conductor->GetMeasure(s, m);
      if (!measure) continue;
      for (int n = 0; n < notesPerMeasure; ++n) {
        const float step = 4.0f / (float)notesPerMeasure;
        ECNote* note = new ECNote(MCTime((m - 1) * 4.0f + n * step), MCTime(step));
        note->SetVoiceTrack(0, s);
        measure->AddChild(note, 1);
      }
    }
}

inline Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// The "Contents" stream of a compound file; empty when there is none.
inline Bytes ContentsOf(const std::string& path) {
  Bytes bytes;
  IStorage* storage = nullptr;
  const std::u16string wide = PfUtf8ToUtf16(path);
  if (FAILED(StgOpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_TRANSACTED | STGM_SHARE_DENY_NONE, nullptr, 0,
                            &storage)))
    return bytes;
  COleStreamFile file;
  if (file.OpenStream(storage, "Contents", CFile::modeRead | CFile::shareExclusive)) {
    bytes.resize((size_t)file.GetLength());
    if (!bytes.empty()) file.Read(bytes.data(), (UINT)bytes.size());
    file.Close();
  }
  storage->Release();
  return bytes;
}

// A compound file holding the bytes as "Contents".
inline void WriteCompound(const std::string& path, const Bytes& contents) {
  IStorage* storage = nullptr;
  const std::u16string wide = PfUtf8ToUtf16(path);
  ASSERT_TRUE(
      SUCCEEDED(StgCreateDocfile(wide.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage)));
  COleStreamFile file;
  ASSERT_TRUE(file.CreateStream(storage, "Contents"));
  if (!contents.empty()) file.Write(contents.data(), (UINT)contents.size());
  file.Close();
  storage->Commit(STGC_DEFAULT);
  storage->Release();
}

inline std::string Hex(const Bytes& bytes, size_t count) {
  std::ostringstream out;
  for (size_t i = 0; i < count && i < bytes.size(); ++i) {
    char b[4];
    snprintf(b, sizeof b, "%02x", bytes[i]);
    out << b;
  }
  return out.str();
}

}  // namespace doctest
