// The note and rest tool on a paginated score in the view's window: the
// pitch, square and ledger lines at the mouse, following a note of the
// voice, sounding on the recording output, the element added on release.
#include "grafton/CNoteCursor.h"
#include "grafton/DCsvMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

CArray<int, int>* NoteParents() {
  static CArray<int, int> parents;
  if (parents.GetSize() == 0)
    for (int id : {32, 12, 7, 66}) parents.Add(id);
  return &parents;
}

ECNote* NewNote(float quarters = 1.0f) { return new ECNote(MCTime(0.0f), MCTime(quarters)); }

bool IsSelectionColour(QRgb p) {
  const COLORREF c = SCSelection::s_color;
  return qRed(p) == GetRValue(c) && qGreen(p) == GetGValue(c) && qBlue(p) == GetBValue(c);
}

int CountColour(const QImage& image, QRect r, bool (*wanted)(QRgb)) {
  int n = 0;
  r &= image.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += wanted(image.pixel(x, y));
  return n;
}

bool IsDark(QRgb p) { return qGray(p) < 100; }

// Where two pictures of one size differ, as "left,top right,bottom".
std::string DifferenceBox(const QImage& a, const QImage& b) {
  QRect box;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return std::to_string(box.left()) + "," + std::to_string(box.top()) + " " + std::to_string(box.right()) + "," +
         std::to_string(box.bottom());
}

}  // namespace

class NoteTool : public ToolTest {
 protected:
  CNoteCursor* note = nullptr;
  void Make(int staves = 2, std::vector<int> types = {}) {
    MakeScore(staves, 8, types);
    Show();
    note = Use(new CNoteCursor(view, NoteParents()));
    Palette(37, [] { return static_cast<ECBase*>(NewNote()); });
  }
  // The mouse moved over the C5 of measure 2, second beat: the status.
  void ExpectStatusOverC5() {
    ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 256), -3)));
    MCCommandMgr::OnIdle();
    PfUiProcessPending();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ("002:02:000 - C5", statuses.back());
  }
  // A press, moves with the button held and a release, through the view.
  void Press(CPoint vp) {
    CPoint c = Client(vp);
    note->OnMouseMove(&c);  // the mouse comes there first
    note->OnMouseDown(MK_LBUTTON, &c);
  }
  void DragTo(CPoint vp) {
    CPoint c = Client(vp);
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.x, c.y));
  }
  void Release(CPoint vp) {
    CPoint c = Client(vp);
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
  }
};

// Heights over a treble staff in C major: the pitch, the ledger lines it
// needs, the square at the notehead's place and the lines as pixels.
TEST_F(NoteTool, PitchSquareAndLedgerLinesFollowTheHeight) {
  Make();
  struct Case {
    int steps, pitch, ledgers;
  } cases[] = {
      {0, 77, 0},    // top line F5
      {-8, 64, 0},   // bottom line E4
      {-10, 60, 1},  // middle C on its ledger line
      {-13, 55, 2},  // G3 below two
      {2, 81, 1},    // A5 on one above
      {5, 86, 2},    // D6 above two
  };
  const int x = XAtTick(2, 256);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    ASSERT_EQ(1, Move(At(1, 2, x, c.steps)));
    EXPECT_EQ(M(1, 2), note->GetTarget());
    EXPECT_EQ(c.pitch, note->GetPitch());
    EXPECT_EQ(c.ledgers, note->GetLedgerCount());
    const QImage shot = Grab();
    const CRect square = ClientRect(note->GetSquare());
    // The square is filled, its centre within a step of the mouse's height.
    EXPECT_GE(CountColour(shot, Q(square), IsSelectionColour), square.Width() * square.Height() * 3 / 4);
    const int step = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 2;
    EXPECT_NEAR((note->GetSquare().top + note->GetSquare().bottom) / 2, At(1, 2, 0, c.steps).y, step);
    if (c.ledgers) {
      const CRect ledger = ClientRect(note->GetLedgerRect());
      EXPECT_GE(CountColour(shot, QRect(ledger.left, ledger.top - 3, ledger.Width(), ledger.Height() + 6), IsDark),
                ledger.Width() * c.ledgers / 2);
    }
    if (c.steps == -13) Save("note-tool-g3");
  }
  // Back onto the staff: the old square and ledger lines are gone.
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 512), -4)));
  EXPECT_EQ(0, note->GetLedgerCount());
  QImage shot = Grab();
  int stray = 0;
  CRect now = ClientRect(note->GetSquare());
  now.InflateRect(1, 1);
  const int lineX = Client(note->GetLine().Top()).x;
  for (int y = 0; y < shot.height(); ++y)
    for (int x2 = 0; x2 < shot.width(); ++x2)
      if (IsSelectionColour(shot.pixel(x2, y)) && !now.PtInRect(CPoint(x2, y)) && std::abs(x2 - lineX) > 1) ++stray;
  EXPECT_EQ(0, stray) << "selection-coloured pixels left outside the square and the line";
  Save("note-tool-on-staff");
}

// A press over a note of the tool's voice moves the insertion to the note's
// end; at the measure's end, on to the next column. Other voices' notes are
// passed over; the release adds the note there in one "Add Note" step.
TEST_F(NoteTool, APressOverANoteOfTheVoiceInsertsAtItsEnd) {
  MakeScore(1, 8);
  AddNote(M(1, 2), M(1, 2), 0, 256, 72);
  AddNote(M(1, 2), M(1, 2), 256, 256, 74, 1);
  AddNote(M(1, 2), M(1, 2), 768, 256, 76);
  Show();
  note = Use(new CNoteCursor(view, NoteParents()));
  Palette(37, [] { return static_cast<ECBase*>(NewNote()); });
  const float start = M(1, 2)->GetTime()->GetSeconds();
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 64), -4)));
  EXPECT_FLOAT_EQ(start + 1.0f, note->GetTime().GetSeconds());
  auto* column = dynamic_cast<DCsvConductorMeasure*>(Data(M(0, 2)));
  EXPECT_FLOAT_EQ(start + 1.0f, column->GetTimeForXPosition(note->GetLine().Top().x, 1).GetSeconds())
      << "the line stands at the note's end";
  // Voice 1's note is not followed.
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 320), -4)));
  EXPECT_GT(note->GetTime().GetSeconds(), start + 1.0f);
  EXPECT_LT(note->GetTime().GetSeconds(), start + 2.0f);
  // The last beat's note ends the measure: the next column.
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 800), -4)));
  EXPECT_FLOAT_EQ(start + 4.0f, note->GetTime().GetSeconds());
  EXPECT_EQ(M(1, 3), note->GetTarget());
  Press(At(1, 2, XAtTick(2, 800), -4));
  EXPECT_TRUE(view->IsDragging());
  Release(At(1, 5, 0, 0));  // the release's point is not used
  EXPECT_FALSE(view->IsDragging());
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ(M(1, 3), added[0].parent);
  EXPECT_FLOAT_EQ(start + 4.0f, added[0].child->GetTime()->GetSeconds());
  EXPECT_EQ(0, added[0].child->GetVoice());
  EXPECT_EQ("Add Note", UndoLabel());
  EXPECT_TRUE(doc->IsModified());
}

// Each move follows the notes the measure holds at that moment: a note put
// in the place of the one followed, then none.
TEST_F(NoteTool, EachMoveFollowsTheNotesTheMeasureHoldsThen) {
  MakeScore(1, 8);
  ECNote* quarter = AddNote(M(1, 2), M(1, 2), 0, 256, 72);
  Show();
  note = Use(new CNoteCursor(view, NoteParents()));
  const float start = M(1, 2)->GetTime()->GetSeconds();
  const CPoint at = At(1, 2, XAtTick(2, 64), -4);
  ASSERT_EQ(1, Move(at));
  EXPECT_FLOAT_EQ(start + 1.0f, note->GetTime().GetSeconds());
  quarter->Ref();
  M(1, 2)->RemoveChild(quarter, 0);
  ECNote* half = AddNote(M(1, 2), M(1, 2), 0, 512, 72);
  ASSERT_EQ(1, Move(at));
  EXPECT_FLOAT_EQ(start + 2.0f, note->GetTime().GetSeconds());
  half->Ref();
  M(1, 2)->RemoveChild(half, 0);
  ASSERT_EQ(1, Move(at));
  EXPECT_LT(note->GetTime().GetSeconds(), start + 1.0f) << "no note to follow";
  quarter->Unref(1);
  half->Unref(1);
}

// Sounding: the press sounds the pitch once, each new pitch of a drag once,
// a drag within one pitch nothing; 0x90 | the voice's channel, velocity
// "DefaultVelocity" (clamped to 1..127), off 250 ms later. "PlayNotes" 0
// keeps it silent.
TEST_F(NoteTool, PressAndDragSoundEachNewPitchOnce) {
  Make();
  OpenRecordingOutput();
  const int x = XAtTick(2, 256);
  Press(At(1, 2, x, -3));  // C5
  DragTo(At(1, 2, x, -3));
  DragTo(At(1, 2, x + 30, -3));  // the same pitch
  DragTo(At(1, 2, x, -1));       // E5
  DragTo(At(1, 2, x, -3));       // C5 again
  Release(At(1, 2, x, -3));
  ASSERT_TRUE(PfMediaWaitRecorded(6, 3000));
  std::vector<Sounded> s = SoundedNotes();
  ASSERT_EQ(3u, s.size());
  EXPECT_EQ(72, s[0].note);
  EXPECT_EQ(76, s[1].note);
  EXPECT_EQ(72, s[2].note);
  // The device turns off every note it holds when the first one's 250 ms are
  // up, so only the first is sure to sound that long: a slow drag sounds the
  // later pitches for less. The upper bound allows for a loaded machine.
  EXPECT_GE(s[0].offAfterMs, 200.0);
  for (const Sounded& n : s) {
    EXPECT_EQ(2, n.channel) << "voice 0's channel";
    EXPECT_EQ(100, n.velocity);
    EXPECT_GE(n.offAfterMs, 0.0) << "turned off";
    EXPECT_LE(n.offAfterMs, 2000.0);
  }
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ(0x90u | 2u | (72u << 8) | (100u << 16), added[0].midi) << "the add carries the note-on";

  struct Case {
    const char* velocity;
    int heard;
  } velocities[] = {{"dword:0000012c", 127}, {"dword:00000000", 1}, {"dword:00000040", 64}};
  for (const Case& c : velocities) {
    SCOPED_TRACE(c.velocity);
    WriteProfile({{"Sequencer\\Midi", std::string("\"DefaultVelocity\"=") + c.velocity}});
    PfMediaClearRecorded();
    Press(At(1, 3, XAtTick(3, 256), -5));
    Release(At(1, 3, XAtTick(3, 256), -5));
    ASSERT_TRUE(PfMediaWaitRecorded(2, 3000));
    s = SoundedNotes();
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ(c.heard, s[0].velocity);
  }

  WriteProfile({{"Settings", "\"PlayNotes\"=dword:00000000"}});
  PfMediaClearRecorded();
  Press(At(1, 4, XAtTick(4, 256), -4));
  DragTo(At(1, 4, XAtTick(4, 256), -1));
  Release(At(1, 4, XAtTick(4, 256), -1));
  EXPECT_FALSE(PfMediaWaitRecorded(1, 400));
  EXPECT_EQ(5u, added.size()) << "silent, the note is still added";
}

// The staff's transposition (its own and its envelope's) raises what sounds;
// a sum outside 0..127 sounds nothing rather than a wrapped pitch.
TEST_F(NoteTool, TranspositionIsAddedAndOutOfRangePreviewsAreSkipped) {
  Make();
  OpenRecordingOutput();
  auto* track = dynamic_cast<DCsqStaff*>(Staff(1)->GetData(0, 0));
  ASSERT_NE(track, nullptr);
  track->SetTrackTransposition(12.0f);
  Press(At(1, 2, XAtTick(2, 256), -3));
  Release(At(1, 2, XAtTick(2, 256), -3));
  ASSERT_TRUE(PfMediaWaitRecorded(2, 3000));
  std::vector<Sounded> s = SoundedNotes();
  ASSERT_EQ(1u, s.size());
  EXPECT_EQ(84, s[0].note);
  // 72 + 60 is past the range.
  track->SetTrackTransposition(60.0f);
  PfMediaClearRecorded();
  Press(At(1, 3, XAtTick(3, 256), -3));
  EXPECT_EQ(72, note->GetPitch());
  Release(At(1, 3, XAtTick(3, 256), -3));
  EXPECT_FALSE(PfMediaWaitRecorded(1, 400)) << "nothing sounds, not even a wrapped pitch";
  EXPECT_EQ(2u, added.size());
}

// A voice without a voice map (the engine keeps maps for voices 0 to 7)
// sounds nothing and leaves the add's MIDI value at its default.
TEST_F(NoteTool, AVoiceWithoutAVoiceMapIsSilentAndAddsWithoutMidi) {
  Make();
  OpenRecordingOutput();
  view->SetVoice(9);
  Press(At(1, 2, XAtTick(2, 256), -4));
  Release(At(1, 2, XAtTick(2, 256), -4));
  EXPECT_FALSE(PfMediaWaitRecorded(1, 400));
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ(FCMidi::MidiNull().GetValue(), added[0].midi);
  EXPECT_EQ(9u, view->GetAutoNote()->GetVoiceHint());
}

// The rest tool draws the insertion line only and never sounds; its rest
// goes into the measure.
TEST_F(NoteTool, TheRestToolIsSilentAndDrawsOnlyTheLine) {
  Make();
  OpenRecordingOutput();
  note->SetRestMode(1);
  Palette(51, [] {
    auto* rest = new ECRest;
    MCTime quarter(1.0f);
    rest->SetDuration(&quarter);
    return static_cast<ECBase*>(rest);
  });
  const int x = XAtTick(2, 512);
  ASSERT_EQ(1, Move(At(1, 2, x, -4)));
  const QImage shot = Grab();
  Save("rest-tool");
  const CRect line = ClientRect(CRect(note->GetLine().Top(), note->GetLine().Bottom()));
  EXPECT_GT(CountColour(shot, QRect(line.left - 1, line.top, 3, line.Height()), IsSelectionColour), 5);
  EXPECT_EQ(0, CountColour(shot, QRect(line.left + 2, line.top, 40, line.Height()), IsSelectionColour))
      << "no square beside the line";
  Press(At(1, 2, x, -4));
  DragTo(At(1, 2, x, 0));
  Release(At(1, 2, x, 0));
  EXPECT_FALSE(PfMediaWaitRecorded(1, 400));
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ(51, added[0].child->GetEventId());
  EXPECT_EQ(M(1, 2), added[0].parent);
  EXPECT_EQ("Add Rest", UndoLabel());
}

// Escape while the button is held ends the press as a release at (0, 0):
// the note goes where the last move put the tool.
TEST_F(NoteTool, EscapeWhileHeldAddsTheNoteAsAReleaseDoes) {
  Make();
  Press(At(1, 2, XAtTick(2, 512), -3));
  ASSERT_TRUE(view->IsDragging());
  view->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_EQ(1u, view->ends.size());
  EXPECT_EQ(CPoint(0, 0), view->ends[0]);
  EXPECT_FALSE(view->IsDragging());
  ASSERT_EQ(1u, added.size());
  EXPECT_FLOAT_EQ(M(1, 2)->GetTime()->GetSeconds() + 2.0f, added[0].child->GetTime()->GetSeconds());
}

// A note carrying three grace notes gets them 3, 2 and 1 steps of 16/256 of
// a quarter before its own time, in child order.
TEST_F(NoteTool, AnInsertedNotesGraceNotesPrecedeItByOneStepEach) {
  Make();
  Palette(37, []() -> ECBase* {
    ECNote* n = NewNote();
    for (int i = 0; i < 3; ++i) n->AddChild(new ECGraceNote(MCTime(0.0f), MCTime(0.0625f)), 1);
    return n;
  });
  Press(At(1, 2, XAtTick(2, 512), -4));
  Release(At(1, 2, XAtTick(2, 512), -4));
  ASSERT_EQ(1u, added.size());
  const float t = added[0].child->GetTime()->GetSeconds();
  std::vector<float> graces;
  CTypedPtrList<MCEventList, ECBase*>* children = added[0].child->GetChildren();
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (child->GetEventId() == 27) graces.push_back(t - child->GetTime()->GetSeconds());
  }
  ASSERT_EQ(3u, graces.size());
  EXPECT_FLOAT_EQ(3 * 0.0625f, graces[0]);
  EXPECT_FLOAT_EQ(2 * 0.0625f, graces[1]);
  EXPECT_FLOAT_EQ(1 * 0.0625f, graces[2]);
}

// On a grand staff voices 4 and up take the lower staff's clef and key: the
// square sits where the mouse is on the lower (bass) staff.
TEST_F(NoteTool, OnAGrandStaffVoicesFourAndUpTakeTheLowerClef) {
  Make(1, {1});
  auto* m = dynamic_cast<DCsvMeasure*>(Data(M(1, 2)));
  ASSERT_NE(m, nullptr);
  const int step = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 2;
  view->SetVoice(0);
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 256), -3)));
  EXPECT_EQ(72, note->GetPitch()) << "treble C5";
  view->SetVoice(4);
  CPoint lower = At(1, 2, XAtTick(2, 256), -3);
  lower.y += m->GetLeftHandOffset();  // the lower staff's top line lies that far down
  ASSERT_EQ(1, Move(lower));
  EXPECT_EQ(4, note->GetVoice());
  EXPECT_EQ(52, note->GetPitch()) << "bass E3 on the lower staff's third space";
  EXPECT_NEAR((note->GetSquare().top + note->GetSquare().bottom) / 2, lower.y, step);
  Save("note-tool-grand-staff");
}

// A percussion staff takes "NoteheadStyle" for the pitch lookup and for the
// added note.
TEST_F(NoteTool, APercussionStaffTakesTheNoteheadStylePreference) {
  WriteProfile({{"Components\\Brightmoor\\Notes", "\"NoteheadStyle\"=dword:00000002"}});
  Make(1, {3});
  Press(At(1, 2, XAtTick(2, 256), -4));
  Release(At(1, 2, XAtTick(2, 256), -4));
  ASSERT_EQ(1u, added.size());
  auto* data = dynamic_cast<DCsvNote*>(Data(added[0].child));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(2, data->GetNoteheadStyle());
}

// Status: time and note name with a target, nothing without.
TEST_F(NoteTool, TheStatusShowsTimeAndNoteName) {
  Make();
  ASSERT_NO_FATAL_FAILURE(ExpectStatusOverC5());
  CPoint outside(20, 20);
  EXPECT_EQ(0, tool->OnMouseMove(&outside));
  EXPECT_EQ(CMusicCursor::NoEntryCursor(), tool->GetCursor());
}

// The note names follow a new "Format" once the tool reads it again (the
// mouse left every staff): names already shown in the old one are not kept.
TEST_F(NoteTool, TheStatusFollowsANewNoteNameFormat) {
  Make();
  ASSERT_NO_FATAL_FAILURE(ExpectStatusOverC5());
  WriteProfile({{"Settings\\Interface\\NoteEdit", "\"Format\"=dword:00000000"}});
  CPoint outside(20, 20);
  EXPECT_EQ(0, tool->OnMouseMove(&outside));
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 256), -3)));
  MCCommandMgr::OnIdle();
  PfUiProcessPending();
  EXPECT_EQ("002:02:000 - 72", statuses.back());
}

// A move redraws only what changed, yet the window must end as a whole draw
// of the tool leaves it: the square, ledger lines, line, region ring and
// ruler over a clean picture. Moves within a measure (the line, pitches with
// ledger lines reaching the ruler), to another staff and another measure.
TEST_F(NoteTool, AMoveLeavesTheWindowAsAWholeDrawWould) {
  Make();
  const std::pair<int, int> measures[] = {{1, 2}, {1, 3}, {2, 3}, {1, 3}, {2, 2}};
  int moves = 0, withRing = 0;
  for (auto [staff, number] : measures)
    for (int tick : {0, 512, 768})
      for (int steps : {5, 2, 0, -4, -10, -13}) {
        SCOPED_TRACE(testing::Message() << "staff " << staff << " measure " << number << " tick " << tick << " steps "
                                        << steps);
        ASSERT_EQ(1, Move(At(staff, number, XAtTick(number, tick), steps)));
        const QImage moved = Grab();
        view->Invalidate(FALSE);
        view->UpdateWindow();
        Pump();
        const QImage clean = Grab();
        {
          CClientDC dc(view);
          view->OnPrepareDC(&dc);
          note->Draw(&dc);
        }
        const QImage whole = Grab();
        ASSERT_TRUE(whole == moved) << "pixels differ in " << DifferenceBox(whole, moved);
        withRing += clean != whole;
        ++moves;
      }
  EXPECT_EQ(moves, withRing) << "the feedback is on the window after every move";
  Save("note-tool-moves");
}

// Moves up and down one place through pitches with two ledger lines or more
// keep the lines both share and take away or add the outer ones; the old
// square, on a line that stays, takes part of that line away with it. After
// each move the window is as a whole draw leaves it.
TEST_F(NoteTool, MovesAlongLedgerLinesLeaveTheWindowAsAWholeDrawWould) {
  Make();
  const int x = XAtTick(2, 512);
  for (int steps : {4, 6, 7, 4, 5, 7, 6, -12, -14, -15, -12, -13, -15, -14}) {
    SCOPED_TRACE(testing::Message() << "steps " << steps);
    ASSERT_EQ(1, Move(At(1, 2, x, steps)));
    const QImage moved = Grab();
    view->Invalidate(FALSE);
    view->UpdateWindow();
    Pump();
    {
      CClientDC dc(view);
      view->OnPrepareDC(&dc);
      note->Draw(&dc);
    }
    const QImage whole = Grab();
    ASSERT_TRUE(whole == moved) << "pixels differ in " << DifferenceBox(whole, moved);
    EXPECT_GE(note->GetLedgerCount(), 2);
  }
  Save("note-tool-ledger-moves");
}
