// Copy, cut, paste, drag and drop between two performances through the
// clipboard and a drag, with undo; damaged and hostile transfers refused
// without change; and copying a staff with its contents inside one
// performance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "conductor_support.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "kernwood/transfer/CCCopyTracks.h"
#include "kernwood/transfer/MCClipFormat.h"
#include "support.h"

namespace copypaste_test {

namespace {

CLIPFORMAT InfoFormat() { return MCClipFormat(MC_MUSIC_INFO_FORMAT); }
CLIPFORMAT DataFormat() { return MCClipFormat(MC_MUSIC_DATA_FORMAT); }

std::vector<ECBase*> Items(MCEventList* list) {
  std::vector<ECBase*> out;
  if (list)
    for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(static_cast<ECBase*>(list->GetNext(pos)));
  return out;
}

void ClearClipboard() {
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
}

// Puts raw bytes on the clipboard under the formats.
void PutBytes(const std::vector<std::pair<CLIPFORMAT, Bytes>>& formats) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  for (auto& f : formats) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, f.second.size());
    if (!f.second.empty()) std::memcpy(GlobalLock(h), f.second.data(), f.second.size());
    GlobalUnlock(h);
    SetClipboardData(f.first, h);
  }
  CloseClipboard();
}

// A note with engine data (so the engine would play it) unless silent.
ECNote* Note(float time, int voice, int track, bool sounding = true) {
  ECNote* note = new ECNote(MCTime(time), MCTime(1.0f));
  note->SetVoiceTrack(voice, track);
  if (sounding) note->GetData(0, 1);
  return note;
}

template <class T>
T* At(T* e, float time) {
  MCTime t(time);
  e->SetTime(&t);
  return e;
}

// One document: a performance with staves of 4/4 measures, a state handler
// that records the codes of the states, and a picture of its whole tree.
class Document {
 public:
  Document(int staves, float end) {
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    perf->AddStateHandler(&Document::OnState, this);
    for (int i = 1; i <= staves; ++i) conductor->GetTrack(1, i, 1);
    conductor->GetMeasure(0, MCTime(end - 0.001f), 1, 1);
  }
  ~Document() {
    perf->ClearUndo();
    MCCommandMgr::OnIdle();
    perf->RemoveChildren(1);
    perf->Unref(1);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  ECMeasure* Measure(int staff, int number) { return conductor->GetMeasure(staff, number); }
  ECStaff* Staff(int number) { return static_cast<ECStaff*>(conductor->GetTrack(1, number, 0)); }

  // Applies a command synchronously; the caller holds it meanwhile.
  void Apply(CCBase* command) {
    command->SetSynchronous(1);
    EXPECT_EQ(command->Apply(perf), 1);
  }
  // Runs the commands applied by fn as one undo step.
  void Step(const char* label, const std::function<void()>& fn) {
    MCCommandMgr::BeginUndo(perf, label);
    fn();
    MCCommandMgr::EndUndo(perf);
  }
  // Adds the elements to the parent as one undo step.
  void AddAll(const std::vector<ECBase*>& events, ECBase* parent) {
    Step("Paste", [&] {
      CCAdd* add = new CCAdd;
      for (ECBase* e : events) add->Add(e, parent, FCMidi::MidiNull());
      Apply(add);
    });
  }

  // Every element below the conductor: class, time, duration, voice, track,
  // whether it has engine data, and its children.
  std::string Picture() {
    std::ostringstream out;
    Draw(conductor, out, 0);
    return out.str();
  }

  static int OnState(ECBase*, int, void* data, void* user) {
    static_cast<Document*>(user)->states.push_back(static_cast<SCBase*>(data)->GetCode());
    return 0;
  }

  ECPerformance* perf;
  ECConductor* conductor;
  std::vector<int> states;

 private:
  static void Draw(ECBase* e, std::ostringstream& out, int depth) {
    out << std::string((size_t)depth * 2, ' ') << e->GetRuntimeClass()->m_lpszClassName << " t" << TimeOf(e);
    if (MCTime* d = e->GetDuration()) out << " d" << d->GetSeconds();
    out << " v" << e->GetVoice() << " tr" << e->GetTrack() << (e->GetData(0, 0) ? " data" : "") << "\n";
    for (ECBase* child : Items(e->GetChildren())) Draw(child, out, depth + 1);
  }
};

// Engine data for notes, so that copies carry it and track copies keep them.
class CopyPasteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CPluginData::AddPlugin(&m_engine);
    ClearClipboard();
  }
  void TearDown() override {
    ClearClipboard();
    CPluginData::RemovePlugin(&m_engine);
  }

  // Applies a paste (of both formats, or the one given) to the document and
  // hands it back held by the caller.
  CCPaste* Paste(Document& doc, WORD format = 0) {
    CCPaste* paste = new CCPaste;
    paste->Ref();
    paste->SetFormat(format);
    doc.Apply(paste);
    return paste;
  }

  CPluginData m_engine{RUNTIME_CLASS(DCBase), 0, 37};
};

}  // namespace

TEST_F(CopyPasteTest, NotesCopiedInOneArePastedIntoTheOther) {
  Document a(1, 8.0f), b(1, 8.0f);
  ECMeasure* m = a.Measure(1, 1);
  ECBase* n1 = Note(0.0f, 2, 1);
  ECBase* n3 = Note(3.0f, 1, 1);
  ECBase* chord = At(new ECChord, 1.0f);
  ECBase* inChord = Note(1.0f, 0, 1);
  chord->AddChild(inChord, 0);
  chord->AddChild(Note(1.0f, 0, 1), 0);
  for (ECBase* e : {n1, chord, n3}) m->AddChild(e, 1);
  const std::string pictureA = a.Picture(), pictureB = b.Picture();

  // Copy: given out of order, the chord's own note with it, and no document.
  CCCopy* copy = new CCCopy;
  copy->Ref();
  copy->CopyEvent(n3);
  copy->CopyEvent(inChord);
  copy->CopyEvent(chord);
  copy->CopyEvent(n1);
  copy->CopyInfo(5, (void*)"xyz", 3);
  EXPECT_EQ(std::memcmp(copy->GetInfo(5), "xyz", 3), 0);
  EXPECT_EQ(copy->GetInfo(6), nullptr);
  a.Apply(copy);
  EXPECT_EQ(copy->GetDataOut(), nullptr);  // the clipboard has it
  EXPECT_EQ(Items(&copy->GetEvents()), (std::vector<ECBase*>{n1, chord, n3}));
  copy->Unref(1);
  EXPECT_EQ(a.Picture(), pictureA);
  EXPECT_EQ(a.perf->GetUndoCount(), 0);  // neither copy nor paste is undoable
  EXPECT_EQ(CCPaste::ClipboardHasFormat(DataFormat(), 0), 1);
  EXPECT_EQ(CCPaste::ClipboardHasFormat(InfoFormat(), 0), 1);
  EXPECT_EQ(CCPaste::ClipboardHasFormat(DataFormat(), 1), 0);  // no embeddable object
  EXPECT_EQ(CCPaste::ClipboardHasValidData(), 0);

  // Paste into the other document.
  CCPaste* paste = Paste(b);
  ASSERT_NE(paste->GetDataInfo(), nullptr);
  EXPECT_EQ(paste->GetDataInfo()->GetEventType(), -2);  // notes and a chord
  EXPECT_EQ(std::memcmp(paste->GetInfo(5), "xyz", 3), 0);
  std::vector<ECBase*> pasted = Items(&paste->GetEvents());
  ASSERT_EQ(pasted.size(), 3u);
  EXPECT_EQ(TimeOf(pasted[0]), 0.0f);
  EXPECT_EQ(TimeOf(pasted[1]), 1.0f);
  EXPECT_EQ(TimeOf(pasted[2]), 3.0f);
  EXPECT_EQ(pasted[1]->GetChildren()->GetCount(), 2);
  EXPECT_EQ(pasted[0]->GetVoice(), 2);
  EXPECT_NE(pasted[0]->GetData(0, 0), nullptr);  // the engine data came along
  EXPECT_EQ(b.Picture(), pictureB);              // a paste changes nothing itself

  b.AddAll(pasted, b.Measure(1, 1));
  paste->Unref(1);
  const std::string pastedB = b.Picture();
  EXPECT_NE(pastedB, pictureB);
  EXPECT_EQ(b.Measure(1, 1)->GetChildren()->GetCount(), 3);
  b.perf->Undo(1);
  EXPECT_EQ(b.Picture(), pictureB);
  b.perf->Redo(1);
  EXPECT_EQ(b.Picture(), pastedB);
  EXPECT_EQ(a.Picture(), pictureA);
}

TEST_F(CopyPasteTest, MeasureCutFromOnePastedIntoTheOther) {
  Document a(1, 12.0f), b(1, 12.0f);
  ECMeasure* source = a.Measure(1, 2);
  source->AddChild(Note(4.0f, 0, 1), 1);
  source->AddChild(Note(6.0f, 1, 1), 1);
  source->AddChild(At(new ECClef(2), 5.0f), 1);
  const std::string pictureA = a.Picture(), pictureB = b.Picture();

  // Cut: the measure goes to the clipboard and its contents leave it.
  a.Step("Cut", [&] {
    CCCopy* copy = new CCCopy;
    copy->Ref();
    copy->CopyEvent(source);
    a.Apply(copy);
    copy->Unref(1);
    CCRemove* remove = new CCRemove;
    for (ECBase* e : Items(source->GetChildren())) remove->Remove(e);
    a.Apply(remove);
  });
  EXPECT_EQ(source->GetChildren()->GetCount(), 0);
  const std::string cutA = a.Picture();

  CCPaste* paste = Paste(b);
  EXPECT_EQ(paste->GetDataInfo()->GetEventType(), 32);
  std::vector<ECBase*> pasted = Items(&paste->GetEvents());
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_STREQ(pasted[0]->GetRuntimeClass()->m_lpszClassName, "ECMeasure");
  // The pasted measure's contents go into the same measure of the other document.
  MCEventList contents;  // held while they move
  contents.AddEvents(static_cast<MCEventList*>(pasted[0]->GetChildren()), 0);
  ASSERT_EQ(contents.GetCount(), 3);
  for (ECBase* e : Items(&contents)) pasted[0]->RemoveChild(e, 0);
  b.AddAll(Items(&contents), b.Measure(1, 2));
  paste->Unref(1);
  std::vector<ECBase*> landed = Items(b.Measure(1, 2)->GetChildren());
  ASSERT_EQ(landed.size(), 3u);
  EXPECT_EQ(TimeOf(landed[0]), 4.0f);
  EXPECT_EQ(TimeOf(landed[1]), 5.0f);
  EXPECT_STREQ(landed[1]->GetRuntimeClass()->m_lpszClassName, "ECClef");
  EXPECT_EQ(TimeOf(landed[2]), 6.0f);

  a.perf->Undo(1);
  EXPECT_EQ(a.Picture(), pictureA);
  b.perf->Undo(1);
  EXPECT_EQ(b.Picture(), pictureB);
  a.perf->Redo(1);
  EXPECT_EQ(a.Picture(), cutA);
}

TEST_F(CopyPasteTest, TrackCopiedInOneIsPastedIntoTheOther) {
  Document a(2, 8.0f), b(1, 8.0f);
  a.Measure(2, 1)->AddChild(Note(1.0f, 3, 2), 1);
  a.Measure(2, 2)->AddChild(Note(5.0f, 3, 2), 1);
  const std::string pictureA = a.Picture(), pictureB = b.Picture();

  CCCopy* copy = new CCCopy;
  copy->Ref();
  copy->CopyEvent(a.Staff(2));
  a.Apply(copy);
  copy->Unref(1);

  CCPaste* paste = Paste(b);
  std::vector<ECBase*> pasted = Items(&paste->GetEvents());
  ASSERT_EQ(pasted.size(), 1u);
  ECStaff* staff = dynamic_cast<ECStaff*>(pasted[0]);
  ASSERT_NE(staff, nullptr);
  b.Step("Paste Track", [&] {
    CCAddTrack* add = new CCAddTrack(staff, -1);
    b.Apply(add);
  });
  paste->Unref(1);
  ASSERT_EQ(b.conductor->GetMaxTrackNumber(1), 2);
  EXPECT_EQ(b.Staff(2), staff);
  EXPECT_EQ(TimeOf(Items(b.Measure(2, 2)->GetChildren())[0]), 5.0f);
  EXPECT_EQ(b.Measure(2, 1)->GetTrack(), 2);
  const std::string pastedB = b.Picture();

  b.perf->Undo(1);
  EXPECT_EQ(b.Picture(), pictureB);
  b.perf->Redo(1);
  EXPECT_EQ(b.Picture(), pastedB);
  EXPECT_EQ(a.Picture(), pictureA);
}

namespace {

PfDragState Input(LONG x, LONG y, DWORD keys) { return PfDragState{{x, y}, keys, FALSE}; }

// The mouse of the test: each wait delivers the next state; what lies at x of
// 100 and more is the other document's window.
class ScriptedInput : public PfDragInput {
 public:
  ScriptedInput(PfDragState start, std::deque<PfDragState> script) : m_state(start), m_script(std::move(script)) {
    m_previous = PfSetDragInput(this);
  }
  ~ScriptedInput() override { PfSetDragInput(m_previous); }
  void GetState(PfDragState& state) override { state = m_state; }
  BOOL WaitState(DWORD, PfDragState& state) override {
    if (m_script.empty()) return FALSE;
    m_state = m_script.front();
    m_script.pop_front();
    state = m_state;
    return TRUE;
  }
  IDropTarget* TargetFromPoint(POINT pt) override { return pt.x >= 100 ? m_target : nullptr; }

  PfDragState m_state;
  std::deque<PfDragState> m_script;
  IDropTarget* m_target = nullptr;

 private:
  PfDragInput* m_previous;
};

// The other document's view as a drop target: it takes a move, reads the drop
// with a drop command and adds what came into a measure.
class DocumentView : public IDropTarget {
 public:
  DocumentView(Document& doc, ECBase* measure) : m_doc(doc), m_measure(measure) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    COleDataObject object;
    object.Attach(data, FALSE);
    if (!object.IsDataAvailable(DataFormat())) *effect = DROPEFFECT_NONE;
    *effect &= DROPEFFECT_MOVE;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect &= DROPEFFECT_MOVE;
    return S_OK;
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    COleDataObject object;
    object.Attach(data, FALSE);
    CCDrop* drop = new CCDrop;
    drop->Ref();
    drop->SetDataObject(&object);
    m_doc.Apply(drop);
    m_usableAfter = object.GetIDataObject() == data && object.IsDataAvailable(DataFormat());
    m_dropped = Items(&drop->GetEvents());
    if (!m_dropped.empty()) m_doc.AddAll(m_dropped, m_measure);
    drop->Unref(1);
    *effect = m_dropped.empty() ? DROPEFFECT_NONE : (*effect & DROPEFFECT_MOVE);
    return S_OK;
  }

  Document& m_doc;
  ECBase* m_measure;
  std::vector<ECBase*> m_dropped;
  bool m_usableAfter = false;
};

}  // namespace

TEST_F(CopyPasteTest, NotesDraggedFromOneDropIntoTheOther) {
  Document a(1, 8.0f), b(1, 8.0f);
  ECBase* n1 = Note(1.0f, 0, 1);
  ECBase* n2 = Note(2.0f, 0, 1);
  a.Measure(1, 1)->AddChild(n1, 1);
  a.Measure(1, 1)->AddChild(n2, 1);
  const std::string pictureA = a.Picture(), pictureB = b.Picture();

  DocumentView view(b, b.Measure(1, 1));
  ScriptedInput input(Input(10, 10, MK_LBUTTON),
                      {Input(20, 10, MK_LBUTTON), Input(150, 10, MK_LBUTTON), Input(150, 10, 0)});
  input.m_target = &view;
  EXPECT_EQ(CCDrag::DragDetect(nullptr), 1);  // moved past the distance with the button held

  // The source view: the drag command, then the drag; a move takes the
  // originals away.
  input.m_state = Input(10, 10, MK_LBUTTON);
  input.m_script = {Input(20, 10, MK_LBUTTON), Input(150, 10, MK_LBUTTON), Input(150, 10, 0)};
  CCDrag* drag = new CCDrag;
  drag->Ref();
  EXPECT_EQ(drag->GetDropEffect(), (DWORD)(DROPEFFECT_COPY | DROPEFFECT_MOVE));
  drag->CopyEvent(n2);
  drag->CopyEvent(n1);
  a.Apply(drag);
  ASSERT_NE(drag->GetDataOut(), nullptr);                      // the drag keeps it
  EXPECT_EQ(CCPaste::ClipboardHasFormat(DataFormat(), 0), 0);  // the clipboard is not touched
  EXPECT_EQ(drag->DoDragDrop(), (DROPEFFECT)DROPEFFECT_MOVE);
  EXPECT_EQ(drag->GetDropEffect(), (DWORD)DROPEFFECT_MOVE);
  if (drag->GetDropEffect() == DROPEFFECT_MOVE) {
    a.Step("Move", [&] {
      CCRemove* remove = new CCRemove;
      remove->Remove(&drag->GetEvents());
      a.Apply(remove);
    });
  }
  drag->Unref(1);

  EXPECT_TRUE(view.m_usableAfter);
  ASSERT_EQ(view.m_dropped.size(), 2u);
  EXPECT_EQ(TimeOf(view.m_dropped[0]), 1.0f);
  EXPECT_EQ(b.Measure(1, 1)->GetChildren()->GetCount(), 2);
  EXPECT_EQ(a.Measure(1, 1)->GetChildren()->GetCount(), 0);
  a.perf->Undo(1);
  b.perf->Undo(1);
  EXPECT_EQ(a.Picture(), pictureA);
  EXPECT_EQ(b.Picture(), pictureB);
}

TEST_F(CopyPasteTest, DamagedOrHostileTransfersChangeNothing) {
  Document b(1, 8.0f);
  b.Measure(1, 1)->AddChild(Note(1.0f, 0, 1), 1);
  // A sound transfer to build the damaged ones from.
  Bytes good;
  {
    MCEventList events;
    ECNote* note = new ECNote(MCTime(2.0f), MCTime(1.0f));
    events.AddTail(note);
    MCOleDataOut out;
    ASSERT_EQ(out.CacheEvents(events), 1);
    FORMATETC fmt{DataFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium;
    ASSERT_EQ(out.GetData(&fmt, &medium), S_OK);
    good.resize(GlobalSize(medium.hGlobal));
    std::memcpy(good.data(), GlobalLock(medium.hGlobal), good.size());
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
  }
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes beyond = good;
  beyond[0] = 0x30;  // 48 elements said, one there
  const Bytes goodInfo = ByteWriter().u32(37).u16(0).get();
  struct {
    const char* what;
    std::vector<std::pair<CLIPFORMAT, Bytes>> formats;
  } cases[] = {
      {"unknown class",
       {{InfoFormat(), goodInfo}, {DataFormat(), ByteWriter().u16(1).cls("ECNoSuchKind").u8(0).get()}}},
      {"count beyond the data", {{InfoFormat(), goodInfo}, {DataFormat(), beyond}}},
      {"truncated", {{InfoFormat(), goodInfo}, {DataFormat(), truncated}}},
      {"damaged description", {{InfoFormat(), ByteWriter().u32(37).u16(9).get()}, {DataFormat(), good}}},
  };
  const std::string before = b.Picture();
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutBytes(c.formats);
    b.states.clear();
    CCPaste* paste = Paste(b);
    EXPECT_TRUE(paste->GetEvents().IsEmpty());
    EXPECT_EQ(paste->GetDataInfo(), nullptr);
    EXPECT_EQ(b.states, std::vector<int>{501});  // refused, and said so
    paste->Unref(1);
    EXPECT_EQ(b.Picture(), before);
    EXPECT_EQ(b.perf->GetUndoCount(), 0);
  }

  // The same through a drop.
  COleDataSource source;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, truncated.size());
  std::memcpy(GlobalLock(h), truncated.data(), truncated.size());
  GlobalUnlock(h);
  source.CacheGlobalData(DataFormat(), h);
  COleDataObject dropped;
  dropped.Attach(&source, FALSE);
  CCDrop* drop = new CCDrop;
  drop->Ref();
  drop->SetDataObject(&dropped);
  b.states.clear();
  b.Apply(drop);
  EXPECT_TRUE(drop->GetEvents().IsEmpty());
  EXPECT_EQ(b.states, std::vector<int>{501});
  EXPECT_EQ(dropped.GetIDataObject(), static_cast<IDataObject*>(&source));
  drop->Unref(1);
  EXPECT_EQ(b.Picture(), before);

  // Nothing usable at all is no damage: empty events, no description, success.
  ClearClipboard();
  b.states.clear();
  CCPaste* paste = Paste(b);
  EXPECT_TRUE(paste->GetEvents().IsEmpty());
  EXPECT_EQ(paste->GetDataInfo(), nullptr);
  EXPECT_TRUE(b.states.empty());  // no abort
  paste->Unref(1);
}

TEST_F(CopyPasteTest, PasteOfOneFormatAndFormatQuestions) {
  Document a(1, 8.0f);
  ECBase* note = Note(1.0f, 0, 1);
  a.Measure(1, 1)->AddChild(note, 1);
  CCCopy* copy = new CCCopy;
  copy->Ref();
  copy->SetDocument(nullptr);
  copy->CopyEvent(note);
  a.Apply(copy);
  copy->Unref(1);

  CCPaste* info = Paste(a, InfoFormat());
  ASSERT_NE(info->GetDataInfo(), nullptr);
  EXPECT_EQ(info->GetDataInfo()->GetEventType(), 37);
  EXPECT_TRUE(info->GetEvents().IsEmpty());
  info->Unref(1);

  CCPaste* asked = new CCPaste;
  EXPECT_EQ(asked->HasFormat(DataFormat(), 0), 0);  // no reader before a document
  asked->SetDocument(nullptr);
  EXPECT_EQ(asked->HasFormat(DataFormat(), 0), 1);
  EXPECT_EQ(asked->HasFormat(DataFormat(), 1), 0);
  EXPECT_EQ(asked->GetDataIn()->GetDataObject()->GetIDataObject(), nullptr);  // let go again
  delete asked;
}

TEST_F(CopyPasteTest, DeepCopiesWithoutTheClipboard) {
  ClearClipboard();
  MCEventList in, out;
  ECBase* chord = At(new ECChord, 1.0f);
  chord->AddChild(Note(1.0f, 0, 1), 0);
  in.AddTail(chord);
  ECBase* kept = Note(9.0f, 0, 1);
  out.AddTail(kept);
  MCEventList none;
  EXPECT_EQ(CCCopy::DoCopyEvents(out, none, nullptr), 0);
  EXPECT_EQ(Items(&out), std::vector<ECBase*>{kept});  // left as it was

  EXPECT_EQ(CCCopy::DoCopyEvents(out, in, nullptr), 1);
  ASSERT_EQ(out.GetCount(), 1);
  ECBase* copy = static_cast<ECBase*>(out.GetHead());
  EXPECT_NE(copy, chord);
  EXPECT_EQ(copy->GetChildren()->GetCount(), 1);
  EXPECT_FALSE(IsClipboardFormatAvailable(DataFormat()));
  copy->RemoveChildren(1);
  out.RemoveAll();

  ECBase* single = CCCopy::DoCopyEvent(chord, nullptr);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->GetRefCount(), 1);  // only its note's parent entry
  EXPECT_EQ(single->GetChildren()->GetCount(), 1);
  single->Ref();
  single->RemoveChildren(1);
  single->Unref(1);

  ECBase* loose = Note(2.0f, 0, 1);  // held by nobody: survives being copied
  ECBase* looseCopy = CCCopy::DoCopyEvent(loose, nullptr);
  ASSERT_NE(looseCopy, nullptr);
  EXPECT_EQ(looseCopy->GetRefCount(), 0);
  EXPECT_EQ(loose->GetRefCount(), 0);
  delete looseCopy;
  delete loose;
  chord->RemoveChildren(1);
}

// ---------------------------------------------------------------------------
// Copying a staff with its contents

TEST_F(CopyPasteTest, StaffCopiedWithItsContents) {
  Document a(3, 12.0f);
  ECStaff* source = a.Staff(1);
  ECMeasure* m1 = a.Measure(1, 1);
  ECMeasure* m2 = a.Measure(1, 2);
  m1->AddChild(At(new ECClef(1), 0.0f), 1);
  m1->AddChild(At(new ECKey(2, 0, 0), 0.0f), 1);
  m1->AddChild(Note(0.0f, 2, 1), 1);
  m1->AddChild(Note(1.0f, 0, 1, false), 1);  // silent: not copied
  ECBase* chord = At(new ECChord, 2.0f);
  chord->SetVoiceTrack(1, 1);
  chord->AddChild(Note(2.0f, 1, 1), 0);
  chord->AddChild(Note(2.0f, 1, 1), 0);
  m1->AddChild(chord, 1);
  m2->AddChild(At(new ECClef(3), 4.0f), 1);
  ECBase* sharp = Note(5.0f, 3, 1);
  sharp->AddChild(new ECAccidental(1), 0);  // copied with its note, and kept whole for a redo
  m2->AddChild(sharp, 1);
  CString words("words");
  ECText* text = At(new ECText(1, words), 0.0f);
  text->SetVoiceTrack(0, 1);
  source->AddChild(text, 1);
  ECBase* envelope = At(new ECControllerEnv, 0.0f);
  envelope->SetVoiceTrack(0, 1);
  ECBase* point = At(new ECControlChange, 1.0f);
  point->SetVoiceTrack(0, 1);
  envelope->AddChild(point, 1);
  source->AddChild(envelope, 1);
  const std::string before = a.Picture();

  std::vector<int> ids;
  a.perf->AddCommandHandler(
      [](ECBase*, int phase, void* data, void* user) {
        if (phase == 1)
          for (POSITION pos = static_cast<MCCommandList*>(data)->GetHeadPosition(); pos;)
            static_cast<std::vector<int>*>(user)->push_back(
                static_cast<MCCommandList*>(data)->GetNextCommand(pos)->GetCommandId());
        return 1;
      },
      &ids);
  CCCopyTracks* copyTracks = new CCCopyTracks;
  copyTracks->SetInsertPosition(2);
  copyTracks->CopyTrack(source);
  a.Step("Copy Staff", [&] { a.Apply(copyTracks); });
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 18), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 1), 2);  // a clef command per copied clef
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 4), 1);  // and a key command

  ASSERT_EQ(a.conductor->GetMaxTrackNumber(1), 4);
  ECStaff* copy = a.Staff(2);
  ASSERT_NE(copy, source);
  EXPECT_EQ(a.Staff(1), source);
  std::vector<ECBase*> first = Items(a.Measure(2, 1)->GetChildren());
  // Clef, key, the sounding note and the two notes of the chord, now loose.
  ASSERT_EQ(first.size(), 5u);
  std::vector<std::pair<float, int>> notes;  // time and voice
  for (ECBase* e : first) {
    EXPECT_EQ(e->GetTrack(), 2);
    if (e->GetEventId() == 37) {
      notes.push_back({TimeOf(e), e->GetVoice()});
      EXPECT_NE(e->GetData(0, 0), nullptr);
    }
  }
  std::sort(notes.begin(), notes.end());
  EXPECT_EQ(notes, (std::vector<std::pair<float, int>>{{0.0f, 2}, {2.0f, 1}, {2.0f, 1}}));  // voices kept
  std::vector<ECBase*> second = Items(a.Measure(2, 2)->GetChildren());
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1]->GetVoice(), 3);
  EXPECT_EQ(second[1]->GetChildren()->GetCount(), 1);
  // The text and the envelope, which takes the new track as well as its point.
  std::vector<ECBase*> staffLevel;
  for (ECBase* e : Items(copy->GetChildren()))
    if (e->GetEventId() != 32) staffLevel.push_back(e);
  ASSERT_EQ(staffLevel.size(), 2u);
  for (ECBase* e : staffLevel) {
    EXPECT_EQ(e->GetTrack(), 2);
    for (ECBase* child : Items(e->GetChildren())) EXPECT_EQ(child->GetTrack(), 2);
  }
  EXPECT_EQ(a.Staff(3)->GetTrack(), 3);  // the old staff 2 moved on
  const std::string after = a.Picture();

  a.perf->Undo(1);
  EXPECT_EQ(a.Picture(), before);
  a.perf->Redo(1);
  EXPECT_EQ(a.Picture(), after);  // the same copies, whole again
  a.perf->Undo(1);
  EXPECT_EQ(a.Picture(), before);
}

TEST_F(CopyPasteTest, WaveTrackCopiedEmpty) {
  Document a(1, 4.0f);
  ECTrack* wave = a.conductor->GetTrack(2, 1, 1);
  ASSERT_NE(wave, nullptr);
  CCCopyTracks* copyTracks = new CCCopyTracks;
  ECTrack* plain = new ECTrack;  // not a kind that is copied
  plain->Ref();
  copyTracks->CopyTrack(plain);
  copyTracks->CopyTrack(nullptr);
  copyTracks->CopyTrack(wave);
  EXPECT_EQ(copyTracks->GetSources().GetCount(), 1);
  a.Step("Copy Track", [&] { a.Apply(copyTracks); });
  ASSERT_EQ(a.conductor->GetMaxTrackNumber(2), 2);
  ECTrack* copy = a.conductor->GetTrack(2, 2, 0);
  EXPECT_NE(copy, wave);
  EXPECT_TRUE(copy->GetChildren()->IsEmpty());
  a.perf->Undo(1);
  EXPECT_EQ(a.conductor->GetMaxTrackNumber(2), 1);
  plain->Unref(1);
}

}  // namespace copypaste_test
