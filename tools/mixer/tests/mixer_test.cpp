// The mixer: the speed scale, meter ballistics and pictures, the strips'
// mappings and the states they send to the engine, the window's rebuilding,
// layouts, sizes, scroll bar, timer and MIDI-in lamp.
#include <math.h>

#include <QImage>
#include <map>
#include <thread>

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/states/Preferences.h"
#include "mixer_support.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"

using namespace mixertest;

namespace {

class Mixer : public MixerFixture {};

// ---------------------------------------------------------------------------
// The speed scale and the typed tempo.

TEST(MixerScale, PositionsAndSpeedsMapLogarithmically) {
  const struct {
    int position;
    double speed;
  } cases[] = {{0, 0.25}, {25, 0.5}, {50, 1}, {75, 2}, {100, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(MixerSpeedToPosition(c.speed), c.position) << c.speed;
    EXPECT_NEAR(MixerPositionToSpeed(c.position), c.speed, 1e-9) << c.position;
  }
  EXPECT_EQ(MixerPositionToSpeed(50), 1.0);  // exactly
  EXPECT_EQ(MixerSpeedToPosition(0.1), 0);   // clamped
  EXPECT_EQ(MixerSpeedToPosition(10), 100);
  EXPECT_EQ(MixerSpeedToPosition(NAN), 50);
}

TEST(MixerScale, TypedTempoGivesASpeedOnlyForPositiveNumbers) {
  const struct {
    const char* text;
    double inForce;
    bool sent;
    double speed;
  } cases[] = {
      {"120", 60, true, 2},  {"600", 60, true, 10},  {" 90.5 ", 90.5, true, 1}, {"120", 0, false, 0},
      {"120", -5, false, 0}, {"120", NAN, false, 0}, {"abc", 60, false, 0},     {"", 60, false, 0},
      {"0", 60, false, 0},   {"-30", 60, false, 0},  {"12x", 60, false, 0},     {"inf", 60, false, 0},
      {"nan", 60, false, 0},
  };
  for (const auto& c : cases) {
    double speed = -1;
    EXPECT_EQ(MixerTypedSpeed(c.text, c.inForce, &speed) != 0, c.sent) << c.text << " at " << c.inForce;
    if (c.sent) {
      EXPECT_DOUBLE_EQ(speed, c.speed) << c.text;
    }
  }
}

// ---------------------------------------------------------------------------
// Meters.

TEST_F(Mixer, MeterBallisticsFollowTheFactors) {
  doc = NewDoc(1);
  MakeMixer();
  CMeter& meter = Strip(0)->GetMeter();
  ASSERT_TRUE(meter.m_hWnd);
  // A steady third saturates at full scale.
  for (int i = 0; i < 60; ++i) meter.SetLevel(1.0f / 3.0f, 0);
  EXPECT_NEAR(meter.GetLevel(), 1.0f, 1e-5);
  // After full scale, silence falls by the decay factor each tick.
  meter.SetLevel(1.0f, 0);
  const float expected[] = {0.75f, 0.5625f, 0.421875f, 0.31640625f};
  for (float e : expected) {
    meter.SetLevel(0, 0);
    EXPECT_FLOAT_EQ(meter.GetLevel(), e);
    EXPECT_EQ(meter.GetLitHeight(), (int)lround(meter.GetBarRect().Height() * e));
  }
  // A remainder below 2^-23 falls to 0 before the next tick; a bad input
  // reads as silence.
  meter.ResetLevel(0);
  meter.SetLevel(1e-8f / 0.75f, 0);
  EXPECT_NEAR(meter.GetLevel(), 1e-8f, 1e-12);
  meter.SetLevel(0, 0);
  EXPECT_EQ(meter.GetLevel(), 0.0f);
  meter.SetLevel(NAN, 0);
  EXPECT_EQ(meter.GetLevel(), 0.0f);
  EXPECT_EQ(meter.GetLitHeight(), 0);
  meter.SetLevel(-4, 0);
  EXPECT_EQ(meter.GetLevel(), 0.0f);
}

TEST_F(Mixer, MeterRepaintsOnlyTheChangedBand) {
  doc = NewDoc(1);
  MakeMixer();
  CMeter& meter = Strip(0)->GetMeter();
  Pump();
  const int bar = meter.GetBarRect().Height();
  ASSERT_GT(bar, 20);
  long before = meter.GetPaintedRows();
  meter.SetLevel(0.4f / 0.75f, 1);  // level 0.4
  const int first = meter.GetLitHeight();
  EXPECT_EQ(first, (int)lround(bar * 0.4));
  EXPECT_EQ(meter.GetPaintedRows() - before, first);
  before = meter.GetPaintedRows();
  meter.SetLevel(0, 1);  // 0.3
  const int second = meter.GetLitHeight();
  EXPECT_EQ(meter.GetPaintedRows() - before, first - second);
  // No change, no paint.
  before = meter.GetPaintedRows();
  meter.ResetLevel(1);
  meter.ResetLevel(1);
  EXPECT_EQ(meter.GetPaintedRows() - before, second);
}

TEST_F(Mixer, MeterPicturesAndSharedBitmaps) {
  doc = NewDoc(3);
  MakeMixer();
  CTrack* a = Strip(0);
  CTrack* b = Strip(1);
  CTrack* c = Strip(2);
  c->SetMode(1);    // record: red
  b->SetActive(0);  // grey
  for (CTrack* t : {a, b, c}) {
    t->GetMeter().SetLevel(0.5f / 0.75f, 1);
  }
  Pump();
  CMeter& m = a->GetMeter();
  QImage shot = PfGrabWindow(m.m_hWnd);
  ASSERT_FALSE(shot.isNull());
  const int w = shot.width(), h = shot.height();
  const int bottom = m.GetBarRect().bottom, lit = m.GetLitHeight();
  // The sunken edge: shadow at the top left, light at the bottom right.
  EXPECT_NE(Pixel(shot, 0, h / 2), RGB(0, 0, 0));
  EXPECT_NE(Pixel(shot, w - 1, h / 2), RGB(0, 0, 0));
  // The bottom block, always lit, 7 to 3 above the bottom, inset 2 and 3.
  for (int y = h - 7; y < h - 3; ++y) EXPECT_EQ(Pixel(shot, 2, y), RGB(0, 255, 0)) << y;
  EXPECT_EQ(Pixel(shot, w - 3, h - 5), RGB(0, 0, 0));
  // Lit lines every second row below the lit line, dark above it.
  const int y0 = h - 10;
  EXPECT_EQ(Pixel(shot, w / 2, y0), RGB(0, 255, 0));
  EXPECT_EQ(Pixel(shot, w / 2, y0 - 1), RGB(0, 0, 0));
  ASSERT_GT(lit, 4);
  for (int y = y0; y >= 4; y -= 2)
    EXPECT_EQ(Pixel(shot, w / 2, y), y >= bottom - lit ? RGB(0, 255, 0) : RGB(0, 0, 0)) << y;
  // Colours by mode.
  QImage red = PfGrabWindow(c->GetMeter().m_hWnd);
  QImage grey = PfGrabWindow(b->GetMeter().m_hWnd);
  EXPECT_EQ(Pixel(red, 2, h - 5), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(grey, 2, h - 5), RGB(0x7D, 0x7D, 0x7D));
  red.save(uitest::Artifact("mixer_meter_record.png").c_str());

  // Same colour, same picture; it outlives one meter and goes with the last.
  EXPECT_EQ(a->GetMeter().GetLitBitmap(), Strip(0)->GetMeter().GetLitBitmap());
  c->SetMode(0);
  Pump();
  c->GetMeter().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(c->GetMeter().GetLitBitmap(), a->GetMeter().GetLitBitmap());
  CBitmap* shared = a->GetMeter().GetLitBitmap();
  ASSERT_NE(shared, nullptr);
  mixer->GetStripArea().SetTrackCount(1);  // b and c go
  EXPECT_EQ(Strip(0)->GetMeter().GetLitBitmap(), shared);
  Strip(0)->GetMeter().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_GT(CMeter::SharedBitmapCount(), 0u);
  // The master's meter keeps its own.
  CMeter& master = mixer->GetMasterArea()->GetMeter();
  master.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(master.GetFlags() & CMeter::kUseCache, 0);
  DropMixer();
  EXPECT_EQ(CMeter::LiveMeters(), 0);
  EXPECT_EQ(CMeter::SharedBitmapCount(), 0u);
}

// ---------------------------------------------------------------------------
// Strips.

TEST_F(Mixer, StripValuesMapToTheControls) {
  doc = NewDoc(1);
  MakeMixer(2);
  CTrack* t = Strip(0);
  const struct {
    int set, volume, pan, knob;
  } cases[] = {
      {0, 0, 0, 0},     {1, 1, 1, 1},        {50, 50, 50, 50},    {63, 63, 63, 63},
      {64, 64, 63, 64}, {100, 100, 63, 100}, {127, 100, 63, 127}, {200, 100, 63, 127},
      {-1, 0, -1, 0},   {-64, 0, -64, 0},    {-100, 0, -64, 0},
  };
  for (const auto& c : cases) {
    t->SetVolume(c.set);
    t->SetPan(c.set);
    t->SetChorus(c.set);
    t->SetReverb(c.set);
    t->SetExpression(c.set);
    EXPECT_EQ(t->GetVolume(), c.volume) << c.set;
    EXPECT_EQ(t->GetPan(), c.pan) << c.set;
    EXPECT_EQ(t->GetChorus(), c.knob) << c.set;
    EXPECT_EQ(t->GetReverb(), c.knob) << c.set;
    EXPECT_EQ(t->GetExpression(), c.knob) << c.set;
  }
  // The fader's top sends 100, its bottom 0.
  MCSlider& fader = t->GetVolumeFader();
  fader.SetValue(0);
  EXPECT_EQ(t->GetVolume(), 100);
  fader.SetValue(1);
  EXPECT_EQ(t->GetVolume(), 0);
}

TEST_F(Mixer, StripActionsReachTheEngine) {
  doc = NewDoc(2);
  MakeMixer(2);
  CTrack* t = Strip(1);
  DCsqTrack* data = Data(doc, 2);
  ASSERT_NE(data, nullptr);
  // The controls as the user moves them: their change notifications.
  auto send = [&](UINT id, int code) { t->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); };
  t->GetVolumeFader().SetValue(0.25);
  send(IDC_MIXER_VOLUME, MCSlider::kChanged);
  EXPECT_FLOAT_EQ(data->GetTrackGain(), 0.75f);
  t->GetPanKnob().SetValue(-0.5);
  send(IDC_MIXER_PAN, MCDial::kChanging);
  EXPECT_EQ(t->GetPan(), -32);
  EXPECT_FLOAT_EQ(data->GetTrackPan(), -32 / 64.0f);
  const struct {
    MCDial& dial;
    UINT id;
    std::function<float()> read;
  } knobs[] = {
      {t->GetChorusKnob(), IDC_MIXER_CHORUS, [&] { return data->GetTrackChorus(); }},
      {t->GetReverbKnob(), IDC_MIXER_REVERB, [&] { return data->GetTrackReverb(); }},
      {t->GetExprKnob(), IDC_MIXER_EXPR, [&] { return data->GetTrackModulation(); }},
  };
  for (const auto& k : knobs) {
    k.dial.SetValue(1.0);
    send(k.id, MCDial::kChanged);
    EXPECT_FLOAT_EQ(k.read(), 1.0f) << k.id;
  }
  // Mute and solo buttons, clicked.
  doc->SetModifiedFlag(FALSE);
  t->GetTrackState().MuteButton().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  t->GetTrackState().MuteButton().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  Pump();
  EXPECT_TRUE(t->IsMute());
  EXPECT_TRUE(data->IsMuted());
  EXPECT_TRUE(doc->IsModified());
  t->OnSoloClicked();
  EXPECT_EQ(data->IsSoloed(), t->IsSolo());
  // The menu's mute and solo send the opposite of what the strip shows.
  t->SendMessage(WM_COMMAND, ID_MIXER_MUTE, 0);
  EXPECT_FALSE(data->IsMuted());
  t->SendMessage(WM_COMMAND, ID_MIXER_SOLO, 0);
  EXPECT_TRUE(data->IsSoloed());
  // Reset All: every strip through the engine.
  Data(doc, 1)->UpdateMuteState(1, 1);
  mixer->SendMessage(WM_COMMAND, ID_MIXER_RESET_ALL, 0);
  EXPECT_FALSE(Data(doc, 1)->IsMuted());
  EXPECT_FALSE(data->IsMuted());
  EXPECT_FALSE(data->IsSoloed());
}

// The engine's notifications reach the strips, the knobs' codes included.
TEST_F(Mixer, TrackStatesShowOnTheStrips) {
  doc = NewDoc(4);
  MakeMixer(2);
  auto state = [](int code, int track, int value) {
    auto* s = new SCTrack(code);
    s->SetTrack(track);
    s->SetValue(value);
    return s;
  };
  Notify(3400, state(3400, 2, 1));
  EXPECT_TRUE(Strip(1)->IsMute());
  Notify(3401, state(3401, 3, 1));
  EXPECT_TRUE(Strip(2)->IsSolo());
  Notify(3406, state(3406, 1, 42));
  EXPECT_EQ(Strip(0)->GetVolume(), 42);
  const struct {
    int code, value;
    std::function<int(CTrack*)> read;
  } knobs[] = {
      {3407, -20, [](CTrack* t) { return t->GetPan(); }},
      {3409, 17, [](CTrack* t) { return t->GetChorus(); }},
      {3410, 99, [](CTrack* t) { return t->GetReverb(); }},
      {3411, 127, [](CTrack* t) { return t->GetExpression(); }},
  };
  for (const auto& k : knobs) {
    Notify(k.code, state(k.code, 4, k.value));
    EXPECT_EQ(k.read(Strip(3)), k.value) << k.code;
  }
  // A wave track's state is not a strip's.
  auto* wave = state(3406, 1, 7);
  wave->SetTrackType(2);
  Notify(3406, wave);
  EXPECT_EQ(Strip(0)->GetVolume(), 42);
  // Record arming: one strip records.
  Strip(0)->SetMode(1);
  Notify(3402, state(3402, 3, 1));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Strip(i)->GetMode(), i == 2 ? 1 : 0) << i;
  // Lists: active, record configuration, auto-mute.
  auto* lists = state(3403, 0, 0);
  lists->AddOffTrack(1);
  lists->AddOnTrack(2);
  Notify(3403, lists);
  EXPECT_FALSE(Strip(0)->IsActive());
  EXPECT_TRUE(Strip(1)->IsActive());
  EXPECT_EQ(Strip(0)->GetMeter().GetColor(), (COLORREF)0x7D7D7D);
  auto* config = state(3404, 0, 0);
  config->AddOnTrack(4);
  config->AddOffTrack(3);
  Notify(3404, config);
  EXPECT_EQ(Strip(3)->GetMode(), 1);
  EXPECT_EQ(Strip(2)->GetMode(), 0);
  EXPECT_EQ(Strip(3)->GetMeter().GetColor(), (COLORREF)0x0000FF);
  auto* mute = state(3405, 0, 0);
  mute->AddMuteTrack(4);
  Notify(3405, mute);
  EXPECT_TRUE(Strip(3)->IsMute());
}

TEST_F(Mixer, RecordModeTogglesOnlyWhileTheEngineDoesNotRecord) {
  doc = NewDoc(2);
  MakeMixer();
  // The engine answers 3402 with the arming states; here the strip's own
  // notification stands for it.
  CTrack* t = Strip(0);
  t->OnModeClicked();
  EXPECT_EQ(t->GetMode(), 0);  // the strip waits for the engine's word
  EngineAccess::SetRecording(doc->GetSequence(), true);
  // While recording, a click sends nothing.
  auto count = [](ECBase*, int phase, void* state, void* user) -> int {
    if (phase == 0 && static_cast<SCBase*>(state)->GetCode() == 3402) ++*static_cast<int*>(user);
    return 0;
  };
  doc->GetBaseEvent()->AddStateHandler(count, &sent);
  t->OnModeClicked();
  EXPECT_EQ(sent, 0);
  EngineAccess::SetRecording(doc->GetSequence(), false);
  t->OnModeClicked();
  EXPECT_EQ(sent, 1);
}

// An unnamed track shows "Track n"; the document is not touched.
TEST_F(Mixer, UnnamedTrackShowsItsNumberWithoutChangingTheDocument) {
  doc = NewDoc(3);
  NameStaff(doc, 1, "Flute");
  doc->SetModifiedFlag(FALSE);
  const int undo = doc->GetBaseEvent()->GetUndoCount();
  MakeMixer();
  EXPECT_EQ(Strip(0)->GetName(), "Flute");
  EXPECT_EQ(Strip(2)->GetName(), "Track 3");
  EXPECT_EQ(Data(doc, 3)->GetTrackName(), nullptr);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), undo);
}

TEST_F(Mixer, RenameAndClearAreOneUndoStepEach) {
  doc = NewDoc(2);
  NameStaff(doc, 2, "Oboe");
  MakeMixer();
  CTrack* t = Strip(1);
  t->SetName("Cor anglais");
  t->RenameTrack();
  ECPerformance* perf = doc->GetBaseEvent();
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_EQ(label, "Change Track Name");
  EXPECT_EQ(Data(doc, 2)->GetTrackName()->GetText(), "Cor anglais");
  EXPECT_TRUE(doc->IsModified());
  doc->OnEditUndo();
  EXPECT_EQ(Data(doc, 2)->GetTrackName()->GetText(), "Oboe");

  // Clear: the notes go in one step, the name stays.
  auto notes = [&](int n) {
    ACFindEvents find;
    find.AddEvtType(37);
    find.Apply(Staff(doc, n));
    return (int)find.GetEvents().GetCount();
  };
  ASSERT_GT(notes(2), 0);
  const int before = perf->GetUndoCount();
  t->SendMessage(WM_COMMAND, ID_MIXER_CLEAR, 0);
  EXPECT_EQ(notes(2), 0);
  EXPECT_GT(notes(1), 0);
  perf->GetUndoString(label, -1);
  EXPECT_EQ(label, "Clear Track");
  // The rename's step waiting for redo is dropped; the clear is one step.
  EXPECT_EQ(perf->GetUndoCount(), before);
  doc->OnEditUndo();
  EXPECT_GT(notes(2), 0);
  // A track with nothing to clear makes no step.
  t->ClearTrack();
  const int steps = perf->GetUndoCount();
  t->ClearTrack();
  EXPECT_EQ(perf->GetUndoCount(), steps);
}

TEST_F(Mixer, ClicksSelectTheStaffAndConnectThru) {
  doc = NewDoc(3);
  Data(doc, 2)->GetVoiceMap(0)->SetChannel(5);
  MakeMixer();
  auto seen = [](ECBase*, int phase, void* state, void* user) -> int {
    if (phase == 0) static_cast<std::vector<int>*>(user)->push_back(static_cast<SCBase*>(state)->GetCode());
    return 0;
  };
  ECPerformance* perf = doc->GetBaseEvent();
  perf->AddStateHandler(seen, &codes);
  CTrack* t = Strip(1);
  t->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  Pump();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 1701);
  mixer->OnUpdate(1701, nullptr);
  auto* mark = new SCSelection(1701);
  Notify(1701, mark);
  EXPECT_TRUE(t->IsSelected());
  EXPECT_FALSE(Strip(0)->IsSelected());
  CPortlane* portlane = CPortlane::GetPortlane();
  ASSERT_NE(portlane, nullptr);
  EXPECT_EQ(portlane->GetMidiThruChannel(), 5);
  // Ctrl on a selected strip takes it out; on another adds it.
  t->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(2, 2));
  EXPECT_EQ(codes.back(), 1703);
  Strip(2)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(2, 2));
  EXPECT_EQ(codes.back(), 1702);
  const int third = (int)Data(doc, 3)->GetVoiceMap(0)->GetChannel();
  EXPECT_EQ(portlane->GetMidiThruChannel(), third);
  // Without the automatic thru the connection stays.
  SaveIntPreference("Sequencer\\Midi\\Thru", "AutoSetSelect", 0);
  Data(doc, 1)->GetVoiceMap(0)->SetChannel(9);
  Strip(0)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_EQ(portlane->GetMidiThruChannel(), third);
  // A double click asks for the inspector; a click beside the strips clears.
  Strip(0)->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_EQ(TheHost().frame->commands.back(), (UINT)ID_MIXER_INSPECTOR);
  mixer->GetStripArea().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1000, 2));
  EXPECT_EQ(codes.back(), 1700);
  // Select All: one selection of every strip's staff.
  mixer->SendMessage(WM_COMMAND, ID_MIXER_SELECT_ALL, 0);
  EXPECT_EQ(codes.back(), 1701);
  Notify(1701, new SCSelection(1701));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Strip(i)->IsSelected()) << i;
  // The context menus' staff and measure items go to the main window.
  TheHost().frame->commands.clear();
  for (UINT id : {ID_MIXER_ADD_STAFF, ID_MIXER_REMOVE_STAFF, ID_MIXER_ADD_MEASURE, ID_MIXER_REMOVE_MEASURE})
    t->SendMessage(WM_COMMAND, id, 0);
  EXPECT_EQ(TheHost().frame->commands, (std::vector<UINT>{ID_MIXER_ADD_STAFF, ID_MIXER_REMOVE_STAFF,
                                                          ID_MIXER_ADD_MEASURE, ID_MIXER_REMOVE_MEASURE}));
}

}  // namespace
