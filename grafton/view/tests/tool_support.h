// Helpers of the tool tests: a document of a score built in code (staves of
// 4/4 measures, a treble clef and C major on each, notes with the display
// data the notation gives them), paginated and shown in the view stand-in's
// window; client points from display data; the recording output; pictures.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display_support.h"
#include "grafton/ACsvBase.h"
#include "grafton/CAutoNote.h"
#include "grafton/CGrafton.h"
#include "grafton/CMusicCursor.h"
#include "grafton/CNotateInfo.h"
#include "grafton/CPaginate.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/framework.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"
#include "sequencer/Sequencer.h"

namespace tooltest {

// The view's side of the tool protocol, as far as the tests need it: while
// the dragging flag is set, moves go to the tool's OnMouseDrag and the
// release (and Escape, as a release at (0, 0)) to its OnMouseUp; timers go
// to the tool first.
class ProtocolView : public CGrafton {
 public:
  CMusicCursor* tool = nullptr;
  std::vector<CPoint> ends;
  void OnMouseDragContinue(UINT flags, CPoint& pt) override {
    if (!tool || !tool->OnMouseDrag(flags, &pt)) CGrafton::OnMouseDragContinue(flags, pt);
  }
  void OnMouseDragEnd(UINT flags, CPoint& pt) override {
    ends.push_back(pt);
    if (!tool || !tool->OnMouseUp(flags, &pt)) CGrafton::OnMouseDragEnd(flags, pt);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TIMER && tool && tool->OnTimer((UINT)wParam)) return 0;
    return CGrafton::WindowProc(message, wParam, lParam);
  }
};

class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Score", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 940, 760, nullptr, 0); }
  ~Host() override { DestroyWindow(); }
};

inline void Pump() {
  for (int i = 0; i < 3; ++i) PfUiProcessPending();
}

inline QRect Q(CRect r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

inline DCsvBase* Data(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

struct Sounded {
  int note, channel, velocity;
  double offAfterMs;
};

// The note-ons recorded, each with the delay to its note-off.
inline std::vector<Sounded> SoundedNotes() {
  std::vector<Sounded> out;
  const std::vector<PfRecordedMidi> all = PfMediaRecorded();
  for (size_t i = 0; i < all.size(); ++i) {
    const std::vector<BYTE>& m = all[i].bytes;
    if (m.size() != 3 || (m[0] & 0xF0) != 0x90 || m[2] == 0) continue;
    Sounded s{m[1], m[0] & 0x0F, m[2], -1};
    for (size_t j = i + 1; j < all.size(); ++j)
      if (all[j].bytes.size() == 3 && all[j].bytes[1] == s.note &&
          (all[j].bytes[0] == (0x80 | s.channel) || (all[j].bytes[0] == (0x90 | s.channel) && all[j].bytes[2] == 0))) {
        s.offAfterMs = (all[j].deliveredNs - all[i].deliveredNs) / 1e6;
        break;
      }
    out.push_back(s);
  }
  return out;
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tool-test-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    m_folder = pattern;
    ::setenv("PF_PROFILE_DIR", m_folder.c_str(), 1);
    PfProfileSetRegistryKey("Suite");
    PfProfileSetAppName("ToolTests");
    PfProfileTestReset();
    WriteProfile({});
    MCLayoutMgr::LoadPreferences();
    static const int sequencer = InitSequencer();
    (void)sequencer;
    RegisterDisplayData();
    {
      TwipsSurface s(10, 10, 96);
      MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
      MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
    }
    SCMode::SetMode(1502);
    SCMode::SetEventFunc(nullptr, nullptr);
    doc = new MCOpusDoc;
    MCOpusDoc::SetActiveDoc(doc);
    perf = doc->CreatePerformance(TRUE);
    conductor = perf->GetConductor();
    perf->AddStateHandler(&ToolTest::OnState, this);
    perf->AddCommandHandler(&ToolTest::OnCommand, this);
  }
  void TearDown() override {
    if (view) view->tool = nullptr;
    tool.reset();
    if (view && view->m_hWnd) view->DestroyWindow();  // deletes the view
    view = nullptr;
    host.reset();
    if (CPortlane::GetPortlane()) CPortlane::ExitPortlane();
    SCMode::SetEventFunc(nullptr, nullptr);
    MCOpusDoc::SetActiveDoc(nullptr);
    doc->OnCloseDocument();
    EXPECT_TRUE(MCOpusDoc::WaitThreadsFinished(FALSE));
    MCCommandMgr::OnIdle();
    PfProfileTestReset();
    ::unsetenv("PF_PROFILE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    MCLayoutMgr::LoadPreferences();  // the defaults again
  }
  static int OnState(ECBase*, int, void* state, void* user) {
    auto* self = static_cast<ToolTest*>(user);
    auto* s = static_cast<SCBase*>(state);
    if (auto* status = dynamic_cast<SCStatus*>(s); status && status->GetCode() == 1800)
      self->statuses.push_back((const char*)status->GetMessage());
    return 0;
  }
  struct Added {
    ECBase* child;
    ECBase* parent;
    DWORD midi;
  };
  // The adds of every processed batch, with their MIDI values.
  static int OnCommand(ECBase*, int phase, void* data, void* user) {
    auto* self = static_cast<ToolTest*>(user);
    auto* list = static_cast<MCCommandList*>(data);
    if (phase != 1 || !list) return 1;
    for (POSITION pos = list->GetHeadPosition(); pos;)
      if (auto* add = dynamic_cast<CCAdd*>(list->GetNextCommand(pos)))
        for (POSITION i = add->GetAddList().GetHeadPosition(); i;) {
          auto* item = static_cast<CCAddItem*>(add->GetAddList().GetNext(i));
          self->added.push_back({item->GetChild(), item->GetParent(), item->GetMidiData().GetValue()});
        }
    return 1;
  }
  // "Section" lines of the .reg form per section name. The tools are tested
  // on pages of four systems of the layout's number of measures, with four
  // spaces above and below each staff, below a first-system indent of 1.75
  // inches; a section given may set these again.
  void WriteProfile(const std::vector<std::pair<std::string, std::string>>& sections) {
    std::string text =
        "[HKEY_CURRENT_USER\\Software\\Suite\\ToolTests\\Settings\\Notation]\n"
        "\"FillLines\"=dword:00000000\n\"SystemsPerPage\"=dword:00000004\n"
        "\"StaffLedgerAbove\"=dword:00000004\n\"StaffLedgerBelow\"=dword:00000004\n\n"
        "[HKEY_CURRENT_USER\\Software\\Suite\\ToolTests\\PlugIns\\Views\\Music Score]\n"
        "\"IndentY\"=\"1.75\"\n\n";
    for (auto& [section, lines] : sections)
      text += "[HKEY_CURRENT_USER\\Software\\Suite\\ToolTests\\" + section + "]\n" + lines + "\n";
    ASSERT_TRUE(PfProfileTestWriteFile((m_folder + "/ToolTests.reg").c_str(), text.c_str()));
  }

  // Staves of 4/4 measures; a treble clef and C major (or the key given) at
  // 0 on each staff; staff types by number (1 grand, 3 percussion).
  void MakeScore(int staves, int measures, std::vector<int> types = {}, int sharps = 0) {
    for (int i = 1; i <= staves; ++i) {
      ECStaff* staff = dynamic_cast<ECStaff*>(conductor->GetTrack(1, i, 1));
      if ((int)types.size() >= i && types[i - 1]) staff->SetStaffType((unsigned char)types[i - 1]);
    }
    ECConductorStaff* cs = conductor->GetConductorStaff();
    ECMeter* meter = new ECMeter(4, 4, 255);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    cs->GetMeterEnv()->AddChild(meter, 1);
    conductor->GetMeasure(0, MCTime(4.0f * measures - 0.001f), 1, 1);
    for (int i = 1; i <= staves; ++i) {
      ECBase* first = cs->GetMeasure(i, 1);
      const bool grand = (int)types.size() >= i && types[i - 1] == 1;
      for (int hand = 0; hand <= (grand ? 1 : 0); ++hand) {
        ECClef* clef = new ECClef(hand ? 3 : 0);  // treble, and bass below
        clef->SetHand((BYTE)hand);
        clef->SetTime(&zero);
        first->AddChild(clef, 1);
        ECKey* key = new ECKey((BYTE)sharps, 0, 0);
        key->SetHand((BYTE)hand);
        key->SetTime(&zero);
        first->AddChild(key, 1);
      }
    }
    ACCreateData create;
    create.CreateAll(1);
    create.Apply(conductor);
    for (int i = 1; i <= staves; ++i) {
      ECBase* first = cs->GetMeasure(i, 1);
      CTypedPtrList<MCEventList, ECBase*>* children = first->GetChildren();
      for (POSITION pos = children->GetHeadPosition(); pos;)
        if (auto* key = dynamic_cast<DCsvKey*>(Data(children->GetNext(pos)))) key->SetKey(sharps, 0);
    }
    doc->GetSequence()->Attach(perf);
    // The staves' engine data, as the sequencer makes it for a loaded score.
    for (int i = 1; i <= staves; ++i)
      if (auto* track = dynamic_cast<DCsqTrack*>(Staff(i)->GetData(0, 1))) track->SetSequence(doc->GetSequence());
  }
  ECMeasure* M(int staff, int number) { return conductor->GetConductorStaff()->GetMeasure(staff, number); }
  ECStaff* Staff(int n) { return dynamic_cast<ECStaff*>(conductor->GetTrack(1, n, 0)); }
  // A note of a staff measure with the display data the notation gives it:
  // ticks of 256 to the quarter from the measure's start.
  ECNote* AddNote(ECBase* parent, ECMeasure* measure, int tick, int ticks, int pitch, int voice = 0) {
    MCTime at = *measure->GetTime();
    MCTime offset;
    offset.SetTicks(tick, 256);
    at += offset;
    MCTime length;
    length.SetTicks(ticks, 256);
    auto* note = new ECNote(at, length);
    note->SetVoiceTrack(voice, measure->GetTrack());
    parent->AddChild(note, 1);
    if (auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1))) {
      data->SetTickStart((unsigned short)tick);
      data->SetTickDuration((unsigned short)ticks);
      data->SetTotalWidths(120, 240);
      MCPitch spelled((BYTE)pitch, 0);
      data->SetPitch(spelled);
    }
    return note;
  }
  // The full pagination, and the view shown over page 1.
  void Show(int zoom = 100) {
    view = new ProtocolView;
    view->SetDocument(doc);
    paginator.Attach(view);
    paginator.SetNotateInfo(&info, &dirty);
    {
      info.SetPaginateRange(0);
      ECPerformanceLock lock(perf);
      paginator.Prepare(&screen.dc);
      paginator.BeginPaginate(1);
    }
    host = std::make_unique<Host>();
    view->SetZoom(zoom);
    ASSERT_TRUE(view->Create(nullptr, "score", WS_VISIBLE | WS_CHILD, CRect(0, 0, 920, 720), host.get(), 7));
    view->UpdateViewSize();
    view->SetNeedsDraw(TRUE);
    view->Invalidate(FALSE);
    view->UpdateWindow();
    Pump();
    added.clear();
  }
  // Client points of view points, and back.
  CPoint Client(CPoint vp) {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    view->VPtoDP(&dc, &vp, 1);
    return vp;
  }
  CPoint ViewPoint(CPoint client) {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    view->DPtoVP(&dc, &client, 1);
    return client;
  }
  // The client rectangle of a view rectangle (normalised).
  CRect ClientRect(CRect vp) {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    view->VPtoDP(&dc, &vp);
    vp.NormalizeRect();
    return vp;
  }
  // A view point of staff measure (staff, number): x twips right of the
  // column's start and `steps` staff steps (half spaces) above the top line.
  CPoint At(int staff, int number, int x, int steps) {
    auto* m = dynamic_cast<DCsvMeasure*>(Data(M(staff, number)));
    auto* column = dynamic_cast<DCsvConductorMeasure*>(Data(M(0, number)));
    const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
    const CPoint top = m->GetPosition(0, 1, 0, 0);
    // An eighth of a space up: a step's height survives the round trip
    // through device pixels.
    return CPoint(column->GetX(0, 0, 0, 0) + x, top.y + steps * space / 2 + space / 8);
  }
  // The first x of column `number` (from its start) whose snapped time is
  // at least `tick` (256 to the quarter) past the measure's start.
  int XAtTick(int number, int tick, int snap = 1) {
    auto* column = dynamic_cast<DCsvConductorMeasure*>(Data(M(0, number)));
    const float start = M(0, number)->GetTime()->GetSeconds();
    const int x0 = column->GetX(0, 0, 0, 0), x1 = column->GetEndPosition().x;
    // The middle of the stretch that snaps to that time.
    int first = -1;
    float at = 0;
    for (int x = x0; x < x1; x += 5) {
      const float t = column->GetTimeForXPosition(x, snap).GetSeconds() - start;
      if (first < 0 && t >= tick / 256.0f - 1e-4f) {
        first = x;
        at = t;
      } else if (first >= 0 && t > at + 1e-4f) {
        return (first + x) / 2 - x0;
      }
    }
    return first < 0 ? x1 - 1 - x0 : (first + x1) / 2 - x0;
  }
  // The window in client pixels: at a screen scale the picture's own pixels
  // are sampled (the top-left one of each client pixel).
  QImage Grab() {
    QImage shot = PfGrabWindow(view->m_hWnd);
    const double ratio = shot.devicePixelRatio();
    if (ratio == 1.0) return shot;
    QImage client(qRound(shot.width() / ratio), qRound(shot.height() / ratio), shot.format());
    for (int y = 0; y < client.height(); ++y)
      for (int x = 0; x < client.width(); ++x) client.setPixel(x, y, shot.pixel(qRound(x * ratio), qRound(y * ratio)));
    return client;
  }
  // Pictures of a run at a screen scale carry it in their names.
  void Save(const std::string& name) {
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    const std::string suffix = scale.isEmpty() || scale == "1" ? "" : "-scale" + scale.toStdString();
    PfSaveWindowPng(view->m_hWnd, ArtifactPath(name + suffix + ".png").c_str());
  }
  // The recording output opened; every voice of the staves on it.
  void OpenRecordingOutput() {
    CPortlane* portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    portlane->Initialize(0xFFFF);
    portlane->OpenDevices();
    portlane->StartDevices();
    for (int s = 1; s <= conductor->GetMaxTrackNumber(1); ++s) {
      auto* track = dynamic_cast<DCsqTrack*>(Staff(s)->GetData(0, 0));
      ASSERT_NE(track, nullptr);
      for (unsigned v = 0; v < 8; ++v) {
        track->GetVoiceMap(v)->SetDevice(1);
        track->GetVoiceMap(v)->SetChannel((BYTE)(v + 2));
      }
    }
    PfMediaClearRecorded();
  }
  // The palette's prototype: a new element of the id each time it is asked.
  void Palette(int id, std::function<ECBase*()> make) {
    s_make = std::move(make);
    SCMode::SetMode(1502);
    SCMode::SetEventType(id);
    SCMode::SetEventFunc([](void*) -> ECBase* { return s_make(); }, nullptr);
  }
  // The label of the step Undo would reverse, and the number of steps.
  std::string UndoLabel() {
    CString text;
    perf->GetUndoString(text, -1);
    return (const char*)text;
  }

  // Makes the tool the view's current one.
  template <class T>
  T* Use(T* made) {
    tool.reset(made);
    view->tool = made;
    return made;
  }
  int Move(CPoint vp) {
    CPoint c = Client(vp);
    return tool->OnMouseMove(&c);
  }

  static inline std::function<ECBase*()> s_make;
  std::string m_folder;
  MCOpusDoc* doc = nullptr;
  ECPerformance* perf = nullptr;
  ECConductor* conductor = nullptr;
  std::unique_ptr<Host> host;
  ProtocolView* view = nullptr;
  std::unique_ptr<CMusicCursor> tool;
  CNotateInfo info;
  DirtyRect dirty;
  CPaginate paginator;
  TwipsSurface screen{16, 16, 96};
  std::vector<std::string> statuses;
  std::vector<Added> added;
};

}  // namespace tooltest
