// The mixer window: rebuilding on command batches and document changes,
// layouts, sizes, the scroll bar, profile values, the level timer, the
// master strip's speed and tempo, the play states and the MIDI-in lamp.
#include <math.h>

#include <QBackingStore>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "interface/document/MCDocumentSeams.h"
#include "interface/midifile/MCMidiFile.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCTrack.h"
#include "mixer_support.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "sequencer/CHighlightMgr.h"

using namespace mixertest;

namespace {

class MixerWindow : public MixerFixture {
 protected:
  // Renames staff n through a command of its own: one batch, one step.
  void Rename(int n, const char* name) {
    ECText* text = Data(doc, n)->GetTrackName();
    ASSERT_NE(text, nullptr);
    auto* edit = new CCEdit;
    static_cast<ECText*>(edit->EditEvent(text)->GetNewEvent())->SetText(name);
    edit->SetSynchronous(1);
    MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "Rename");
    MCCommandMgr::ApplyCommand(edit, doc->GetBaseEvent());
    MCCommandMgr::EndUndo(doc->GetBaseEvent());
  }
  SCROLLINFO Scroll() {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ::GetScrollInfo(mixer->GetStripArea().m_hWnd, SB_HORZ, &si);
    return si;
  }
};

// What a batch of commands rebuilds: everything once, or the strips named.
TEST_F(MixerWindow, CommandBatchesRebuildWhatChanged) {
  doc = NewDoc(4);
  for (int n = 1; n <= 4; ++n) NameStaff(doc, n, "Staff");
  MakeMixer();
  Forward();
  ECPerformance* perf = doc->GetBaseEvent();
  const struct {
    const char* what;
    std::function<void()> act;
    int rebuilds, strips, count;
  } cases[] = {
      {"one name edited", [&] { Rename(2, "Viola"); }, 0, 1, 4},
      {"a staff added and a name edited",
       [&] {
         MCCommandList list;
         auto* add = new CCAddTrack;
         add->AddMidiTrack(0, 1);
         add->SetSynchronous(1);
         list.AddTail(add);
         auto* edit = new CCEdit;
         static_cast<ECText*>(edit->EditEvent(Data(doc, 1)->GetTrackName())->GetNewEvent())->SetText("Cello");
         edit->SetSynchronous(1);
         list.AddTail(edit);
         MCCommandMgr::BeginUndo(perf, "Add Staff");
         MCCommandMgr::ApplyCommands(&list, perf);
         MCCommandMgr::EndUndo(perf);
       },
       1, 5, 5},
      // A track named before it has a strip: the strips are rebuilt.
      {"a name for a track without a strip",
       [&] {
         perf->GetConductor()->GetTrack(1, 6, 1);
         MCCommandMgr::BeginNotify(perf);
         NameStaff(doc, 6, "Harp");
         MCCommandMgr::EndNotify(perf);
       },
       1, 6, 6},
  };
  for (const auto& c : cases) {
    const int rebuilds = mixer->GetRebuildCount(), strips = mixer->GetStripUpdateCount();
    c.act();
    Pump();
    EXPECT_EQ(mixer->GetRebuildCount() - rebuilds, c.rebuilds) << c.what;
    EXPECT_EQ(mixer->GetStripUpdateCount() - strips, c.strips) << c.what;
    EXPECT_EQ(mixer->GetStripArea().GetTrackCount(), c.count) << c.what;
  }
  EXPECT_EQ(Strip(1)->GetName(), "Viola");
  EXPECT_EQ(Strip(0)->GetName(), "Cello");
  EXPECT_EQ(Strip(5)->GetName(), "Harp");
}

TEST_F(MixerWindow, DocumentsOfNoStavesAndClosedDocumentsShowNoStrips) {
  doc = NewDoc(0);
  MakeMixer();
  EXPECT_EQ(mixer->GetStripArea().GetTrackCount(), 0);
  CString text;
  mixer->GetMasterArea()->GetTempoEdit().GetWindowText(text);
  EXPECT_EQ(text, "");
  CloseDoc(doc);
  doc = NewDoc(4);
  mixer->OnUpdate(1301, nullptr);
  EXPECT_EQ(mixer->GetStripArea().GetTrackCount(), 4);
  mixer->GetMasterArea()->GetTempoEdit().GetWindowText(text);
  EXPECT_NE(text, "");
  EXPECT_FALSE(mixer->GetMasterArea()->GetTempoEdit().GetStyle() & ES_READONLY);
  mixer->OnUpdate(1303, nullptr);
  EXPECT_EQ(mixer->GetStripArea().GetTrackCount(), 0);
  EXPECT_EQ(mixer->GetDocument(), nullptr);
  mixer->GetMasterArea()->GetTempoEdit().GetWindowText(text);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(mixer->GetMasterArea()->GetTempoEdit().GetStyle() & ES_READONLY);
  EXPECT_NEAR(mixer->GetMasterArea()->GetSpeedFader().GetValue(), 0.5, 1e-9);
  // The timer without a document drives only the lamp.
  mixer->OnTrackTimer();
  // Hidden, the mixer's timer stops; shown, it runs again.
  EXPECT_NE(mixer->GetTimer(), 0u);
  mixer->ShowWindow(SW_HIDE);
  EXPECT_EQ(mixer->GetTimer(), 0u);
  mixer->ShowWindow(SW_SHOWNA);
  EXPECT_NE(mixer->GetTimer(), 0u);
}

TEST_F(MixerWindow, LayoutsRebuildTheStripsAndKeepTheValues) {
  doc = NewDoc(3);
  Data(doc, 2)->SetTrackGain(0.3f);
  Data(doc, 2)->SetTrackPan(-0.5f);
  Data(doc, 3)->SetTrackReverb(1.0f);
  Data(doc, 1)->UpdateMuteState(1, 1);
  MakeMixer();
  const int normal = CMixerWnd::s_sizeStrip.cy;
  std::map<int, int> heights;
  for (UINT id : {(UINT)ID_MIXER_MINI, (UINT)ID_MIXER_FULL, (UINT)ID_MIXER_NORMAL, 5132u}) {
    mixer->SendMessage(WM_COMMAND, id, 0);
    Pump();
    const int mode = CMixerWnd::GetMixerMode();
    EXPECT_EQ(mode, id == ID_MIXER_MINI ? 0 : id == ID_MIXER_NORMAL ? 1 : 2);
    heights[mode] = CMixerWnd::s_sizeStrip.cy;
    ASSERT_EQ(mixer->GetStripArea().GetTrackCount(), 3);
    EXPECT_TRUE(Strip(0)->IsMute());
    if (mode > 0) {
      EXPECT_EQ(Strip(1)->GetVolume(), 30);
    }
    if (mode == 2) {
      EXPECT_EQ(Strip(1)->GetPan(), -32);
      EXPECT_EQ(Strip(2)->GetReverb(), 127);
    }
    for (int m = 0; m < 3; ++m) EXPECT_EQ(mixer->GetLayoutButton(m).GetButtonState(), m == mode ? 1 : 0);
    EXPECT_EQ(mixer->GetDockedSize().cy,
              CMixerWnd::s_sizeStrip.cy + ::GetSystemMetrics(SM_CYHSCROLL) + 10 + 2 * ::GetSystemMetrics(SM_CYEDGE));
  }
  EXPECT_EQ(heights[1], normal);
  EXPECT_LT(heights[0], heights[1]);
  EXPECT_LT(heights[1], heights[2]);
  // The layout is kept in the profile when the window goes.
  DropMixer();
  EXPECT_EQ(LoadIntPreference("Components\\Mixer", "Layout", -1), 2);
}

// Profile values are used only within their ranges.
TEST_F(MixerWindow, ProfileValuesOutsideTheirRangesAreReplaced) {
  EXPECT_EQ(CMixerWnd::CheckedLayout(-1), 1);
  EXPECT_EQ(CMixerWnd::CheckedLayout(3), 1);
  EXPECT_EQ(CMixerWnd::CheckedLayout(0), 0);
  EXPECT_EQ(CMixerWnd::CheckedLayout(2), 2);
  for (float bad : {NAN, INFINITY, -0.1f, 1.5f}) EXPECT_EQ(CMixerWnd::CheckedFactor(bad), 0.75f) << bad;
  for (float good : {0.0f, 0.5f, 1.0f}) EXPECT_EQ(CMixerWnd::CheckedFactor(good), good);

  doc = NewDoc(2);
  SaveFloatPreference("Components\\Mixer", "Attack", NAN);
  SaveFloatPreference("Components\\Mixer", "Decay", 0.5f);
  SaveIntPreference("Components\\Mixer", "FloatWidth", 3);
  MakeMixer(7);
  EXPECT_EQ(CMixerWnd::GetMixerMode(), 1);
  EXPECT_EQ(Strip(0)->GetMeter().GetAttack(), 0.75f);
  EXPECT_EQ(Strip(0)->GetMeter().GetDecay(), 0.5f);
  // A NaN level never reaches the lit height.
  Strip(0)->GetMeter().SetLevel(1, 1);
  EXPECT_EQ(Strip(0)->GetMeter().GetLevel(), 0.75f);
  EXPECT_EQ(mixer->GetFloatWidth(), mixer->FloatWidthFor(0));
  DropMixer();
  SaveIntPreference("Components\\Mixer", "FloatWidth", 100000);
  MakeMixer(1);
  CRect client;
  CWnd::FromHandle(TheHost().frame->m_hWndMDIClient)->GetClientRect(&client);
  EXPECT_EQ(mixer->GetFloatWidth(), client.Width());
}

TEST_F(MixerWindow, FloatingWidthHoldsWholeStripsAndTheMaster) {
  doc = NewDoc(8);
  MakeMixer();
  const int strip = CMixerWnd::s_sizeStrip.cx;
  const int fixed = mixer->FloatWidthFor(0) - strip;
  ASSERT_GT(fixed, CMixerWnd::s_sizeMaster.cx);
  for (int length : {0, 10, fixed + strip - 1, fixed + strip, fixed + 3 * strip + 7, 2000}) {
    const int width = mixer->FloatWidthFor(length);
    EXPECT_EQ((width - fixed) % strip, 0) << length;
    EXPECT_GE(width, fixed + strip) << length;
    if (length >= fixed + strip) {
      EXPECT_LE(width, length);
    }
  }
  EXPECT_EQ(mixer->CalcDynamicLayout(fixed + 3 * strip + 7, 0).cx, fixed + 3 * strip);
  EXPECT_EQ(mixer->GetFloatWidth(), fixed + 3 * strip);
  // The strip area then shows exactly three strips beside the master.
  mixer->MoveWindow(0, 0, fixed + 3 * strip, mixer->GetDockedSize().cy);
  CRect area;
  mixer->GetStripArea().GetClientRect(&area);
  EXPECT_EQ(area.Width(), 3 * strip);
}

TEST_F(MixerWindow, ScrollBarRangePageAndClamping) {
  doc = NewDoc(64);
  MakeMixer();
  const int strip = CMixerWnd::s_sizeStrip.cx;
  CTrackScrollView& area = mixer->GetStripArea();
  ASSERT_EQ(area.GetTrackCount(), 64);
  EXPECT_EQ(area.GetTotalWidth(), 64 * strip);
  CRect client;
  area.GetClientRect(&client);
  SCROLLINFO si = Scroll();
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 32767);
  EXPECT_EQ(si.nPage, (UINT)lround((double)client.Width() / (64 * strip) * 32767));
  EXPECT_EQ(si.nPos, 0);
  const int most = 64 * strip - client.Width();
  const struct {
    UINT code;
    int expected;
  } steps[] = {
      {SB_LINERIGHT, strip}, {SB_PAGERIGHT, 6 * strip}, {SB_LINELEFT, 5 * strip},
      {SB_RIGHT, most},      {SB_LINERIGHT, most},      {SB_LEFT, 0},
      {SB_LINELEFT, 0},
  };
  for (const auto& s : steps) {
    area.SendMessage(WM_HSCROLL, s.code, 0);
    EXPECT_EQ(area.GetScrollOffset(), s.expected) << s.code;
    EXPECT_EQ(Scroll().nPos, (int)lround((double)s.expected / (64 * strip) * 32767)) << s.code;
  }
  // The strips move with the offset.
  area.ScrollTo(2 * strip);
  CRect r;
  Strip(2)->GetWindowRect(&r);
  area.ScreenToClient(&r);
  EXPECT_EQ(r.left, 0);
  area.ScrollTo(1 << 30);
  EXPECT_EQ(area.GetScrollOffset(), most);
  // All strips in view: the bar stays, disabled, and nothing scrolls.
  CloseDoc(doc);
  doc = NewDoc(2);
  mixer->OnUpdate(1301, nullptr);
  EXPECT_EQ(Scroll().nPage, 32768u);
  area.SendMessage(WM_HSCROLL, SB_RIGHT, 0);
  EXPECT_EQ(area.GetScrollOffset(), 0);
  EXPECT_TRUE(area.GetStyle() & WS_HSCROLL);
}

TEST_F(MixerWindow, TimerFeedsTheMetersFromTheEngine) {
  doc = NewDoc(4);
  MakeMixer();
  Data(doc, 3)->SetTrackGain(0.5f);
  CMeterLevelMgr* levels = doc->GetSequence()->GetMeterLevelMgr();
  levels->UpdateTrackCount();
  levels->SetMeterLevel(1, 64, 0);
  levels->SetMeterLevel(3, 128, 0);
  levels->SetMeterLevel(4, 127, 0);
  Strip(3)->SetActive(0);  // its level is not the master's
  mixer->OnTrackTimer();
  EXPECT_FLOAT_EQ(Strip(0)->GetMeter().GetLevel(), 0.75f * 0.5f);
  EXPECT_FLOAT_EQ(Strip(1)->GetMeter().GetLevel(), 0.0f);
  EXPECT_FLOAT_EQ(Strip(2)->GetMeter().GetLevel(), 0.75f * 0.5f);
  EXPECT_GT(Strip(3)->GetMeter().GetLevel(), 0.7f);
  const float gain = doc->GetSequence()->GetMasterGain();
  EXPECT_FLOAT_EQ(mixer->GetMasterArea()->GetMeter().GetLevel(), 0.75f * 0.5f * gain);
  // Stop: meters at 0, record buttons back in play mode and enabled.
  Strip(1)->SetMode(1);
  Notify(3300, new SCBase(3300));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Strip(i)->GetMeter().GetLevel(), 0.0f) << i;
    EXPECT_EQ(Strip(i)->GetMeter().GetLitHeight(), 0) << i;
    EXPECT_EQ(Strip(i)->GetMode(), 0);
  }
  EXPECT_EQ(mixer->GetMasterArea()->GetMeter().GetLevel(), 0.0f);
}

// Counts the paints Qt gives a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) : widget(w) { w->installEventFilter(this); }
  ~PaintCounter() override {
    if (widget) widget->removeEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  QPointer<QWidget> widget;
  int paints = 0;
};

// The bands a timer tick paints reach the screen (the main window's backing
// store) in that tick's turn of the loop, without Qt painting the meters'
// widgets one by one: the screen shows each meter as its own picture does.
TEST_F(MixerWindow, TimerBandsReachTheScreenWithoutPaintsOfTheMeters) {
  doc = NewDoc(4);
  MakeMixer();
  CMeterLevelMgr* levels = doc->GetSequence()->GetMeterLevelMgr();
  levels->UpdateTrackCount();
  std::vector<CMeter*> meters;
  for (int i = 0; i < 4; ++i) meters.push_back(&Strip(i)->GetMeter());
  meters.push_back(&mixer->GetMasterArea()->GetMeter());
  std::vector<std::unique_ptr<PaintCounter>> counters;
  for (CMeter* m : meters) counters.push_back(std::make_unique<PaintCounter>(PfClientWidget(m->m_hWnd)));
  const unsigned ticks[][4] = {{127, 64, 0, 100}, {0, 20, 127, 0}};
  for (const auto& tick : ticks) {
    for (unsigned t = 1; t <= 4; ++t) levels->SetMeterLevel(t, tick[t - 1], 0);
    mixer->OnTrackTimer();
    Pump();
    for (size_t i = 0; i < meters.size(); ++i) EXPECT_EQ(counters[i]->paints, 0) << "meter " << i;
  }
  ASSERT_GT(meters[2]->GetLitHeight(), 0);
  counters.clear();
  QWidget* top = PfClientWidget(meters[0]->m_hWnd)->window();
  QBackingStore* store = top->backingStore();
  store->beginPaint(QRegion());
  const QImage screen = static_cast<QImage*>(store->paintDevice())->copy();
  store->endPaint();
  ASSERT_EQ(screen.size(), top->size());
  screen.save(uitest::Artifact("mixer_meters_on_screen.png").c_str());
  for (size_t i = 0; i < meters.size(); ++i) {
    QWidget* client = PfClientWidget(meters[i]->m_hWnd);
    const QImage own = client->grab().toImage();
    const QPoint at = client->mapTo(top, QPoint(0, 0));
    int differ = 0;
    for (int y = 0; y < own.height(); ++y)
      for (int x = 0; x < own.width(); ++x)
        if (Pixel(own, x, y) != Pixel(screen, at.x() + x, at.y() + y)) ++differ;
    EXPECT_EQ(differ, 0) << "meter " << i;
  }
}

TEST_F(MixerWindow, PlayingDisablesRecordButtonsExceptInStepMode) {
  doc = NewDoc(2);
  MakeMixer();
  MCButton2& mode = Strip(0)->GetTrackState().ModeButton();
  Notify(3302, new SCBase(3302));
  EXPECT_FALSE(mode.IsWindowEnabled());
  Notify(3300, new SCBase(3300));
  EXPECT_TRUE(mode.IsWindowEnabled());
  Notify(3304, new SCBase(3304));
  EXPECT_FALSE(mode.IsWindowEnabled());
  Notify(3301, new SCBase(3301));
  EXPECT_TRUE(mode.IsWindowEnabled());
  EngineAccess::SetStepMode(doc->GetSequence(), 1);
  Notify(3302, new SCBase(3302));
  EXPECT_TRUE(mode.IsWindowEnabled());
  EngineAccess::SetStepMode(doc->GetSequence(), 0);
}

TEST_F(MixerWindow, SpeedPresetsTempoAndVolumeReachTheEngine) {
  doc = NewDoc(2, 60.0f);
  MakeMixer();
  CMasterArea* master = mixer->GetMasterArea();
  CSequence* engine = doc->GetSequence();
  const struct {
    UINT id;
    double position;
    float speed;
  } presets[] = {{5185, 0, 0.25f}, {5186, 0.25, 0.5f}, {5188, 0.75, 2.0f}, {5189, 1, 4.0f}, {5187, 0.5, 1.0f}};
  for (const auto& p : presets) {
    master->SendMessage(WM_COMMAND, MAKEWPARAM(p.id, BN_CLICKED), 0);
    EXPECT_DOUBLE_EQ(master->GetSpeedFader().GetValue(), p.position) << p.id;
    EXPECT_NEAR(engine->GetUserSpeed(), p.speed, 1e-6) << p.id;
  }
  EXPECT_EQ(engine->GetUserSpeed(), 1.0f);  // "ONE" is exactly normal speed
  // A typed tempo against the 60 in force.
  MCStaticEdit& tempo = master->GetTempoEdit();
  const struct {
    const char* text;
    double position;
    float speed;
  } typed[] = {{"120", 0.75, 2.0f}, {"600", 1.0, 4.0f}, {"60", 0.5, 1.0f}};
  for (const auto& t : typed) {
    tempo.SetWindowText(t.text);
    master->OnTempoEntered();
    EXPECT_DOUBLE_EQ(master->GetSpeedFader().GetValue(), t.position) << t.text;
    EXPECT_NEAR(engine->GetUserSpeed(), t.speed, 1e-5) << t.text;
  }
  // What is no positive number sends nothing; the field shows the tempo.
  master->SetTempo(60);
  for (const char* bad : {"abc", "", "0", "-120", "1e999"}) {
    tempo.SetWindowText(bad);
    master->OnTempoEntered();
    EXPECT_EQ(engine->GetUserSpeed(), 1.0f) << bad;
    CString shown;
    tempo.GetWindowText(shown);
    EXPECT_EQ(shown, "60.0") << bad;
  }
  // Master volume: the vertical fader's top is full volume.
  master->GetVolumeFader().SetValue(0.3);
  master->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MIXER_VOLUME, MCSlider::kChanged), 0);
  EXPECT_FLOAT_EQ(engine->GetMasterGain(), 0.7f);
  // A notification of the volume the fader shows leaves it untouched.
  auto* same = new SCMaster(3500);
  same->SetVolume(70);
  Notify(3500, same);
  EXPECT_EQ(master->GetVolumeFader().GetValue(), 0.3);
  auto* other = new SCMaster(3500);
  other->SetVolume(40);
  Notify(3500, other);
  EXPECT_NEAR(master->GetVolumeFader().GetValue(), 0.6, 1e-6);
  auto* bpm = new SCMaster(3502);
  bpm->SetBPM(96.5f);
  Notify(3502, bpm);
  CString shown;
  tempo.GetWindowText(shown);
  EXPECT_EQ(shown, "96.5");
  // The thru switch sets the device layer's flag and the profile; a click
  // on the lamp lights it.
  CPortlane* portlane = CPortlane::GetPortlane();
  ASSERT_NE(portlane, nullptr);
  for (int on : {1, 0}) {
    master->GetThru().SetButtonState(on);
    master->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MIXER_THRU, BN_CLICKED), 0);
    EXPECT_EQ(portlane->MidiThruEnabled(), on);
    EXPECT_EQ(LoadIntPreference("Sequencer\\Midi\\Thru", "Enabled", -1), on);
  }
  master->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MIXER_LAMP, BN_CLICKED), 0);
  EXPECT_TRUE(mixer->IsLampLit());
  auto* speed = new SCMaster(3501);
  speed->SetSpeed(0.5f);
  Notify(3501, speed);
  EXPECT_DOUBLE_EQ(master->GetSpeedFader().GetValue(), 0.25);
}

// Without a tempo in force a typed tempo sends nothing.
TEST_F(MixerWindow, TypedTempoWithoutATempoInForceSendsNothing) {
  doc = NewDoc(0);
  doc->GetBaseEvent()->GetConductor()->GetTrack(1, 1, 1);
  MakeMixer();
  CMasterArea* master = mixer->GetMasterArea();
  master->SetTempo(100);
  master->GetTempoEdit().SetWindowText("120");
  master->OnTempoEntered();
  EXPECT_EQ(doc->GetSequence()->GetUserSpeed(), 1.0f);
  CString shown;
  master->GetTempoEdit().GetWindowText(shown);
  EXPECT_EQ(shown, "100.0");
}

// Input on the loop device lights the lamp; without more it is dark within
// two ticks of the timer.
TEST_F(MixerWindow, MidiInputLightsTheLamp) {
  doc = NewDoc(1);
  MakeMixer();
  CPortlane* portlane = CPortlane::GetPortlane();
  ASSERT_NE(portlane, nullptr);
  ASSERT_NE(mixer->GetMidiInHandle(), 0);
  ASSERT_EQ(portlane->OpenDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, 0), 1);
  ASSERT_EQ(portlane->StartDevice(MD_KIND_MIDI, MD_DIR_INPUT, 0), 1);
  EXPECT_FALSE(mixer->IsLampLit());
  portlane->SendMidiMsg(0, 0x403C90, 0);
  EXPECT_TRUE(PumpUntil([&] { return mixer->IsLampLit() != 0; }, 3000));
  mixer->OnTrackTimer();
  mixer->OnTrackTimer();
  EXPECT_FALSE(mixer->IsLampLit());
  // Through the window's own timer.
  portlane->SendMidiMsg(0, 0x003C90, 0);
  EXPECT_TRUE(PumpUntil([&] { return mixer->IsLampLit() != 0; }, 3000));
  const auto lit = std::chrono::steady_clock::now();
  EXPECT_TRUE(PumpUntil([&] { return mixer->IsLampLit() == 0; }, 3000));
  EXPECT_LT(std::chrono::steady_clock::now() - lit, std::chrono::milliseconds(1000));
  // The recording ends with the window.
  const int handle = mixer->GetMidiInHandle();
  DropMixer();
  portlane->SendMidiMsg(0, 0x403C90, 0);
  usleep(50000);
  portlane->StopRecording(handle);  // already gone: nothing happens
  portlane->CloseDevice(MD_KIND_MIDI, MD_DIR_INPUT, 0);
  portlane->CloseDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, 0);
}

}  // namespace

namespace {

// The three layouts with four strips: one muted, one soloed, one recording,
// meters at different heights (saved for a look).
TEST_F(MixerWindow, PicturesOfTheThreeLayouts) {
  doc = NewDoc(4);
  NameStaff(doc, 1, "Flute");
  MakeMixer();
  mixer->MoveWindow(0, 0, 760, mixer->GetDockedSize().cy);
  const char* names[3] = {"mixer_mini.png", "mixer_normal.png", "mixer_full.png"};
  for (int mode : {0, 1, 2}) {
    mixer->SendMessage(WM_COMMAND, ID_MIXER_MINI + (UINT)mode, 0);
    mixer->MoveWindow(0, 0, 760, mixer->GetDockedSize().cy);
    Pump();
    Strip(0)->SetMute(1);
    Strip(1)->SetSolo(1);
    Strip(2)->SetMode(1);
    Strip(3)->SetPan(-40);
    const float levels[4] = {0.9f, 0.5f, 0.25f, 0.7f};
    for (int round = 0; round < 20; ++round)
      for (int i = 0; i < 4; ++i) Strip(i)->SetLevel(levels[i] / 3.0f);
    mixer->GetMasterArea()->SetLevel(0.3f);
    mixer->GetMasterArea()->SetMidiInLamp(1);
    Pump();
    const QImage shot = PfGrabWindow(mixer->m_hWnd);
    ASSERT_FALSE(shot.isNull());
    shot.save(uitest::Artifact(names[mode]).c_str());
    // The strips sit side by side, the master at the right.
    CRect a, b, master, bar;
    Strip(0)->GetWindowRect(&a);
    Strip(1)->GetWindowRect(&b);
    mixer->GetMasterArea()->GetWindowRect(&master);
    mixer->GetWindowRect(&bar);
    EXPECT_EQ(b.left - a.left, CMixerWnd::s_sizeStrip.cx) << mode;
    EXPECT_EQ(master.right, bar.right) << mode;
    if (mode > 0) {
      EXPECT_GT(Strip(0)->GetMeter().GetLitHeight(), Strip(2)->GetMeter().GetLitHeight()) << mode;
    }
  }
}

}  // namespace

// A MIDI file's names in the Western code page are shown as they were
// written, beside a name in UTF-8 (the strip showed "Sp\xEF\xBF\xBDr 1").
TEST_F(MixerWindow, NamesOfAMidiFileInTheWesternCodePageShowAsWritten) {
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string path = "/tmp/mixer_latin1_" + std::to_string(getpid()) + ".mid";
  ASSERT_EQ(
      system(("/usr/bin/python3 '" SUITE_SOURCE_DIR "/interface/tests/midifile_fixtures.py' make latin1 '" + path + "'")
                 .c_str()),
      0);
  MCInstallMidiFiles();
  doc = new MCOpusDoc;
  const BOOL opened = doc->OnOpenDocument(path.c_str());
  MCSetMidiFileIO(nullptr);
  unlink(path.c_str());
  ASSERT_TRUE(opened);
  MCOpusDoc::SetActiveDoc(doc);
  MakeMixer();
  ASSERT_EQ(mixer->GetStripArea().GetTrackCount(), 2);
  EXPECT_EQ(Strip(0)->GetName(), "Sp\xC3\xA5r 1");
  EXPECT_EQ(Strip(1)->GetName(), "Str\xC3\xB6m");
}

// A name wider than its strip keeps its beginning and its end with "..."
// between (it showed only its end, "channel 2)"), and the whole name stays
// for editing.
TEST_F(MixerWindow, LongNamesKeepTheirBeginningAndEnd) {
  struct Case {
    const char* name;
    size_t room;
    const char* shown;
  } cases[] = {
      {"Flute", 5, "Flute"},
      {"Piano (channel 2)", 9, "Pia... 2)"},
      {"Piano (channel 2)", 10, "Pian... 2)"},
      {"Piano (channel 2)", 2, "..."},
      // Whole characters only: the 2-byte "\xC3\xA5" is kept or dropped whole.
      {"Sp\xC3\xA5r (channel 2)", 8, "Sp...2)"},
      {"Sp\xC3\xA5r (channel 2)", 9, "Sp\xC3\xA5...2)"},
  };
  for (const Case& c : cases) {
    const CString shown =
        CTrackName::Shorten(c.name, [&](const CString& text) { return (size_t)text.GetLength() <= c.room; });
    EXPECT_EQ(shown, c.shown) << c.name << " in " << c.room;
  }

  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string path = "/tmp/mixer_long_" + std::to_string(getpid()) + ".mid";
  const std::string make =
      "/usr/bin/python3 -c \"import mido,sys\n"
      "f = mido.MidiFile(type=1)\n"
      "t = mido.MidiTrack(); f.tracks.append(t)\n"
      "t.append(mido.MetaMessage('set_tempo', tempo=500000))\n"
      "t = mido.MidiTrack(); f.tracks.append(t)\n"
      "t.append(mido.MetaMessage('track_name', name='Piano left hand (channel 2)'))\n"
      "t.append(mido.Message('note_on', channel=1, note=60, velocity=90, time=0))\n"
      "t.append(mido.Message('note_off', channel=1, note=60, velocity=0, time=480))\n"
      "f.save(sys.argv[1])\" '" +
      path + "'";
  ASSERT_EQ(system(make.c_str()), 0);
  MCInstallMidiFiles();
  doc = new MCOpusDoc;
  const BOOL opened = doc->OnOpenDocument(path.c_str());
  MCSetMidiFileIO(nullptr);
  unlink(path.c_str());
  ASSERT_TRUE(opened);
  MCOpusDoc::SetActiveDoc(doc);
  MakeMixer();
  ASSERT_EQ(mixer->GetStripArea().GetTrackCount(), 1);
  CTrack* strip = Strip(0);
  EXPECT_EQ(strip->GetName(), "Piano left hand (channel 2)");
  CWnd& field = strip->GetNameEdit();
  field.Invalidate();
  Pump();
  const QImage longName = PfGrabWindow(field.m_hWnd);
  ASSERT_FALSE(longName.isNull());
  longName.save(uitest::Artifact("mixer_long_name.png").c_str());
  QImage(PfGrabWindow(strip->m_hWnd)).save(uitest::Artifact("mixer_long_name_strip.png").c_str());
  // Its left part is drawn as a name that starts the same way and fits.
  strip->SetName("Pia");
  field.Invalidate();
  Pump();
  const QImage shortName = PfGrabWindow(field.m_hWnd);
  shortName.save(uitest::Artifact("mixer_short_name.png").c_str());
  ASSERT_EQ(shortName.size(), longName.size());
  // Anti-aliasing may differ: compare the columns that hold ink.
  auto ink = [](const QImage& image) {
    std::string columns;
    for (int x = 0; x < image.width() / 3; ++x) {
      bool dark = false;
      for (int y = 0; y < image.height(); ++y) dark = dark || qGray(image.pixel(x, y)) < 0x80;
      columns += dark ? '#' : '.';
    }
    return columns;
  };
  EXPECT_EQ(ink(longName), ink(shortName));
}

// The tempo field shows the tempo in force at the play position, from the
// file's own tempo marks (it showed 60.0, the engine's speed before it ever
// played, for a file at 90 quarters a minute), and follows the position.
TEST_F(MixerWindow, TheTempoFieldShowsTheTempoAtThePlayPosition) {
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string path = "/tmp/mixer_tempo_" + std::to_string(getpid()) + ".mid";
  // 90 a minute from the start, 120 from bar 3 on (480 ticks a quarter, 4/4).
  const std::string make =
      "/usr/bin/python3 -c \"import mido,sys\n"
      "f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
      "t = mido.MidiTrack(); f.tracks.append(t)\n"
      "t.append(mido.MetaMessage('time_signature', numerator=4, denominator=4))\n"
      "t.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(90)))\n"
      "t.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(120), time=3840))\n"
      "t = mido.MidiTrack(); f.tracks.append(t)\n"
      "t.append(mido.MetaMessage('track_name', name='Piano'))\n"
      "for i in range(16):\n"
      "    t.append(mido.Message('note_on', note=60 + i, velocity=90, time=0))\n"
      "    t.append(mido.Message('note_off', note=60 + i, velocity=0, time=480))\n"
      "f.save(sys.argv[1])\" '" +
      path + "'";
  ASSERT_EQ(system(make.c_str()), 0);
  MCInstallMidiFiles();
  doc = new MCOpusDoc;
  const BOOL opened = doc->OnOpenDocument(path.c_str());
  MCSetMidiFileIO(nullptr);
  unlink(path.c_str());
  ASSERT_TRUE(opened);
  MCOpusDoc::SetActiveDoc(doc);
  MakeMixer();
  // States reach the mixer as the main window hands them on.
  MCStateMgr::SetGlobalHandler(
      [](ECBase*, int phase, void* state, void* mixer) {
        if (auto* s = static_cast<SCBase*>(state); s && phase == 0)
          static_cast<CMixerWnd*>(mixer)->OnUpdate(s->GetCode(), s);
        return 0;
      },
      mixer);
  Pump();
  auto shown = [this] {
    CString text;
    mixer->GetMasterArea()->GetTempoEdit().GetWindowText(text);
    return std::string((LPCTSTR)text);
  };
  EXPECT_EQ(shown(), "90.0") << "at the start";
  CSequence* sequence = doc->GetSequence();
  MCTime bar4(12.0f);
  sequence->SetLocation(bar4);
  Pump();
  EXPECT_EQ(shown(), "120.0") << "past the change in bar 3";
  MCTime bar2(5.0f);
  sequence->SetLocation(bar2);
  Pump();
  EXPECT_EQ(shown(), "90.0") << "back before it";
  // A layout rebuilt at the position keeps showing its tempo.
  sequence->SetLocation(bar4);
  Pump();
  mixer->SendMessage(WM_COMMAND, ID_MIXER_FULL);
  Pump();
  EXPECT_EQ(shown(), "120.0");
}
