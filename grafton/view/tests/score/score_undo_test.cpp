// Exact undo in the score view: each undoable command of the view, its tools
// and its context menus, driven the way the user drives it (keys and clicks
// through the window, menu commands through the frame), is one step whose
// Undo gives back the whole tree as it was and whose Redo gives the tree
// after the command, twice over.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "grafton/CLayoutDlg.h"
#include "grafton/CLyricCursor.h"
#include "grafton/CLyricEdit.h"
#include "grafton/CSelectCursor.h"
#include "grafton/CTextCursor.h"
#include "grafton/DCsvAccent.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvText.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECText.h"
#include "notation_text.h"
#include "platform/drag_testing.h"
#include "score_support.h"
#include "structure_support.h"

using namespace scoretest;

namespace undotable {

int KeyNumber(ECBase* note) {
  auto* data = note ? dynamic_cast<DCsqMidi*>(note->GetData(0, 0)) : nullptr;
  return data ? data->GetMidiData().GetDataByte1() : -1;
}

// The whole tree, with each note's key, the stem side and the offset on the
// page of the notated elements, and the notation of every measure.
std::string State(MCOpusDoc* doc) {
  auto& more = structure::DescribeMore();
  auto saved = more;
  more = [](ECBase* e) {
    std::ostringstream out;
    if (e->GetEventId() == 37 || e->GetEventId() == 27) out << " key=" << KeyNumber(e);
    if (auto* notate = dynamic_cast<DCsvNotate*>(Data(e)))
      out << " stem=" << notate->GetStemSide() << (notate->IsStemSideOverride() ? "!" : "");
    if (auto* accent = dynamic_cast<DCsvAccent*>(Data(e))) out << " below=" << accent->GetLocation();
    if (auto* accidental = dynamic_cast<DCsvAccidental*>(Data(e)))
      out << " place=" << accidental->GetLocation() << " paren=" << accidental->GetParen();
    if (auto* text = dynamic_cast<ECText*>(e))
      out << " style=" << text->IsBold() << text->IsItalic() << text->IsUnderline();
    if (auto* text = dynamic_cast<DCsvText*>(Data(e)))
      out << " align=" << (int)text->GetTextAlignment() << " box=" << text->GetBoxText();
    if (DCsvBase* data = Data(e)) {
      if (data->IsCue()) out << " cue";
      if (data->IsHidden()) out << " hidden";
      const CPoint offset = data->GetOffset(0, 0, 0);
      if (offset != CPoint(0, 0)) out << " offset=" << offset.x << "," << offset.y;
    }
    return out.str();
  };
  std::string text = structure::Picture(doc->GetBaseEvent()).text;
  more = saved;
  for (ECBase* m : Find(doc, 32)) text += NotationText(static_cast<ECMeasure*>(m)) + "\n";
  return text;
}

// The first lines where two states differ, for the message.
std::string Difference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l, r, out;
  int shown = 0;
  for (int line = 1; shown < 4; ++line) {
    const bool more = (bool)std::getline(x, l), other = (bool)std::getline(y, r);
    if (!more && !other) break;
    if (more && other && l == r) continue;
    out += "line " + std::to_string(line) + ":\n  " + l + "\n  " + r + "\n";
    ++shown;
  }
  return out;
}

int Written(ECBase* note) {
  auto* data = dynamic_cast<DCsvNotate*>(Data(note));
  return data ? data->GetTickDuration(1) : -1;
}

// Each note that is written without a length, or sounds without a key or a
// length and is not the written rest of a tie whose first note sounds.
std::string Unnotated(MCOpusDoc* doc) {
  auto sounds = [](ECBase* n) {
    MCTime* length = n->GetDuration();
    return length && length->GetTicks(480) > 0 && KeyNumber(n) >= 0;
  };
  std::ostringstream out;
  for (ECBase* n : Find(doc, 37)) {
    bool held = false;
    for (ECBase* tie : structure::Listed(&n->GetParents()))
      if (tie->GetEventId() == 60 && tie->GetChildren() && !tie->GetChildren()->IsEmpty()) {
        ECBase* head = tie->GetChildren()->GetHead();
        held = held || (head != n && sounds(head));
      }
    if (Written(n) <= 0 || !(sounds(n) || held))
      out << "note at " << n->GetTime()->GetTicks(480) << " key " << KeyNumber(n) << " written " << Written(n) << "\n";
  }
  return out.str();
}

ECBase* g_prototype = nullptr;
ECBase* Prototype(void*) { return g_prototype ? g_prototype->Copy(nullptr) : nullptr; }

}  // namespace undotable

using undotable::State;

class ScoreUndo : public ZoomKeptScoreView {
 protected:
  void TearDown() override {
    ZoomKeptScoreView::TearDown();
    MCCommandMgr::OnIdle();
  }

 public:  // for the rows of the table
  MCOpusDoc* doc = nullptr;
  CGrafton* view = nullptr;

  void Load(const char* fixture) { LoadFile(Fixture(fixture)); }
  void LoadFile(const std::string& path) {
    doc = OpenFile(path);
    ASSERT_NE(doc, nullptr);
    view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    view->GetParentFrame()->MoveWindow(CRect(0, 0, 980, 700));
    view->GetParentFrame()->ActivateFrame(SW_SHOWNORMAL);
    view->SetMusicCursor(view->CreateMusicCursor(1500, (ECBase*)nullptr));
    view->SetZoom(50);  // the whole score inside the small window of screen scale 2
    Pump();
  }
  std::vector<ECBase*> Notes() { return Find(doc, 37); }
  int Steps() { return doc->GetBaseEvent()->GetCommandMgr().GetUndoCount(); }
  void Select(const std::vector<ECBase*>& events) {
    CTypedPtrList<MCEventList, ECBase*> list;
    for (ECBase* e : events) list.AddTail(e);
    auto* state = new SCSelection(events.empty() ? 1700 : 1701, &list);
    state->Apply(doc->GetBaseEvent());
    Pump();
  }
  // A menu command as its click sends it: to the view's frame.
  void Command(UINT id) {
    view->GetParentFrame()->SendMessage(WM_COMMAND, id, 0);
    Pump();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* widget = PfClientWidget(view->m_hWnd);
    ASSERT_NE(widget, nullptr);
    view->SetFocus();
    // Ctrl is read as it is now: held until the key has been handled.
    QTest::keyPress(widget, key, modifiers);
    Pump();
    QTest::keyRelease(widget, key, modifiers);
    Pump();
  }
  // Keys typed into a tool's box as the program's message loop hands them
  // on (its pre-translation gives the box Enter and Tab).
  void Press(QWidget* box, Qt::Key key, const QString& text) {
    ASSERT_NE(box, nullptr);
    PfSetPreTranslateHook([](MSG* m) -> BOOL { return CWnd::WalkPreTranslateTree(nullptr, m); });
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    Pump();
    PfSetPreTranslateHook(nullptr);
  }
  void Type(QWidget* box, const char* text) {
    for (const char* c = text; *c; ++c) {
      const QChar ch = QChar::fromLatin1(*c);
      Press(box, (Qt::Key)ch.toUpper().unicode(), QString(ch));
    }
  }
  CRect ClientRect(ECBase* e) { return scoretest::ClientRect(view, e); }
  // The middle of a note's head, where the selection tool finds the note.
  CPoint Head(ECBase* note) { return scoretest::Head(view, note); }
  // The client x at which the layout stands a note's time, where a paste
  // or a drop takes that time: near the head's left a tight line may
  // already reach the next sixteenth.
  int TimeX(ECBase* note) {
    const CPoint at = Data(note)->GetVirtualPosition(0, 1, 0, 0);
    return ClientPixels(view, CRect(at, at)).left;
  }
  void Click(CPoint at, UINT keys = 0) {
    view->SendMessage(WM_MOUSEMOVE, keys, MAKELPARAM(at.x, at.y));
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(at.x, at.y));
    view->SendMessage(WM_LBUTTONUP, keys, MAKELPARAM(at.x, at.y));
    Pump();
  }
  // The palette's element chosen in Edit mode, a click (and what the user
  // does next with the tool), and Select mode again.
  void UseTool(ECBase* prototype, CPoint at, const std::function<void()>& then = nullptr) {
    prototype->Ref();
    undotable::g_prototype = prototype;
    SCMode::SetEventFunc(&undotable::Prototype, nullptr);
    SCMode::SetEventType(prototype->GetEventId());
    Mode(1502);
    Click(at);
    if (then) then();
    SCMode::SetEventFunc(nullptr, nullptr);
    undotable::g_prototype = nullptr;
    prototype->Unref(1);
    Mode(1500);
  }
  // The mode as the main frame hands it on: to each document.
  void Mode(int mode) {
    auto* state = new SCMode(mode);
    state->SetSynchronous(1);
    state->Apply(doc->GetBaseEvent());
    Pump();
  }
  // The press on a selected element, a move past the drag distance, the
  // release at to.
  void DragTo(CPoint from, CPoint to, DWORD keys = 0) {
    ScriptedDrag script;
    script.Press(view, from);
    script.Add(view, from + CPoint(0, 12), MK_LBUTTON | keys);
    script.Add(view, to, MK_LBUTTON | keys);
    script.Add(view, to, keys);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    Pump();
  }
};

// One row: the fixture, what is set up before (not part of the step) and
// the command itself.
struct UndoRow {
  const char* name;
  const char* fixture;
  std::function<void(ScoreUndo&)> prepare;
  std::function<void(ScoreUndo&)> command;
};

TEST_F(ScoreUndo, EveryCommandIsUndoneAndRedoneExactly) {
  auto note = [](ScoreUndo& t, int i) { return t.Notes().at(i); };
  // "Allegro" typed into the text tool's box above the third note.
  auto addText = [&](ScoreUndo& t) {
    const CPoint at = t.Head(note(t, 2));
    t.UseTool(new ECText(0, CString()), CPoint(at.x, at.y - 8), [&t] {
      auto* tool = dynamic_cast<CTextCursor*>(t.view->GetMusicCursor());
      ASSERT_TRUE(tool && tool->GetTextEdit()) << "the text box opens";
      QWidget* box = PfWindowWidget(tool->GetTextEdit()->m_hWnd);
      t.Type(box, "Allegro");
      t.Press(box, Qt::Key_Return, "\r");
    });
    EXPECT_EQ(Find(t.doc, ECText(0, CString()).GetEventId()).size(), 1u) << "a text";
  };
  // "la" typed into the lyric tool's box below the fifth note, inside its
  // measure's room below the staff.
  auto addLyric = [&](ScoreUndo& t) {
    ECBase* fifth = note(t, 4);
    const CPoint at(t.TimeX(fifth), t.ClientRect(fifth->GetAncestor(32, -1)).bottom + 3);
    t.UseTool(new ECLyric, at, [&t] {
      auto* tool = dynamic_cast<CLyricCursor*>(t.view->GetMusicCursor());
      ASSERT_TRUE(tool && tool->GetLyricEdit()) << "the lyric box opens";
      QWidget* box = PfWindowWidget(tool->GetLyricEdit()->m_hWnd);
      t.Type(box, "la");
      t.Press(box, Qt::Key_Return, "\r");
    });
    EXPECT_FALSE(Find(t.doc, ECLyric().GetEventId()).empty()) << "a lyric";
  };
  // Below a note's staff at the note's x, inside its measure's room for
  // ledger lines: the next line's room may begin a few pixels lower.
  auto underStaff = [&](ScoreUndo& t, int i) {
    ECBase* n = note(t, i);
    return CPoint(t.ClientRect(n).left, t.ClientRect(n->GetAncestor(32, -1)).bottom + 3);
  };
  auto dynamicAt = [&](ScoreUndo& t, int i) {
    int found = 0;
    for (ECBase* d : Find(t.doc, ECDynamic(2, MCTime(0.0f)).GetEventId()))
      found += *d->GetTime() == *note(t, i)->GetTime();
    EXPECT_EQ(found, 1) << "a dynamic at the time of note " << i;
  };
  auto selectFirst = [](ScoreUndo& t, int id) { t.Select({Find(t.doc, id).at(0)}); };
  auto textSelected = [&](ScoreUndo& t) {
    addText(t);
    selectFirst(t, ECText(0, CString()).GetEventId());
  };
  auto lyricSelected = [&](ScoreUndo& t) {
    addLyric(t);
    selectFirst(t, ECLyric().GetEventId());
  };
  // A quarter put at the last eighth of the second measure: its first
  // note there sounds the whole quarter, tied to its written rest at the
  // third measure's start; the half note G4 there keeps its length.
  auto crossing = [](ScoreUndo& t) {
    std::vector<std::pair<LONG, LONG>> found;
    for (ECBase* tie : Find(t.doc, 60))
      for (ECBase* n : structure::Listed(tie->GetChildren()))
        found.emplace_back(n->GetTime()->GetTicks(480), n->GetDuration()->GetTicks(480));
    const std::vector<std::pair<LONG, LONG>> split = {{3600, 480}, {3840, 0}};
    EXPECT_EQ(found, split) << "tied over the barline";
    for (ECBase* n : t.Notes())
      if (n->GetTime()->GetTicks(480) == 3840 && undotable::KeyNumber(n) == 67) {
        EXPECT_EQ(undotable::Written(n), undotable::Written(t.Notes().back()) / 2) << "G4 a half note";
      }
  };
  const UndoRow rows[] = {
      {"Delete key", "straight", [&](ScoreUndo& t) { t.Select({note(t, 1)}); },
       [](ScoreUndo& t) { t.Key(Qt::Key_Delete); }},
      {"Edit Cut", "straight",
       [&](ScoreUndo& t) {
         t.Select({note(t, 1), note(t, 2)});
       },
       [](ScoreUndo& t) { t.Command(ID_EDIT_CUT); }},
      {"Edit Paste", "straight",
       [&](ScoreUndo& t) {
         t.Select({note(t, 3)});
         t.Command(ID_EDIT_COPY);
         // The selection tool keeps the point of the last release: the
         // paper above the third measure's second half.
         const CPoint at = t.Head(note(t, 9));
         t.Click(CPoint(at.x + 6, at.y - 12));
         t.Select({});
       },
       [](ScoreUndo& t) { t.Command(ID_EDIT_PASTE); }},
      {"Edit Paste over selected measures", "straight, closing rest",
       [&](ScoreUndo& t) {
         t.Select({note(t, 3)});
         t.Command(ID_EDIT_COPY);
         // A click on a measure's paper chooses its staff's measures of the
         // system and leaves the paste no point of its own.
         const CRect m = t.ClientRect(Find(t.doc, 32).at(2));
         t.Click(CPoint(m.left + m.Width() / 3, m.CenterPoint().y));
         ASSERT_EQ(t.doc->GetSelection().GetEventType(), 32) << "measures chosen";
         // The last measure (its whole-measure rest) as the first chosen.
         std::vector<ECBase*> measures = Find(t.doc, 32);
         t.Select({measures.back()});
       },
       [](ScoreUndo& t) { t.Command(ID_EDIT_PASTE); }},
      // Onto a note of the same length: the notation makes a chord of the
      // two, and dissolves it on Undo. The first note of the score shares
      // its time with the clef, key and meter of its measure.
      {"Edit Paste onto the first note", "straight",
       [&](ScoreUndo& t) {
         t.Select({note(t, 1)});
         t.Command(ID_EDIT_COPY);
         const CPoint at = t.Head(note(t, 0));
         t.Click(CPoint(t.TimeX(note(t, 0)), at.y - 20));
         t.Select({});
       },
       [](ScoreUndo& t) {
         t.Command(ID_EDIT_PASTE);
         EXPECT_EQ(Find(t.doc, 12).size(), 1u) << "a chord";
       }},
      {"Edit Paste onto a half note", "straight",
       [&](ScoreUndo& t) {
         t.Select({note(t, 13)});
         t.Command(ID_EDIT_COPY);
         // Above the half note's own x (its frame's left is not a whole
         // pixel: the head's middle may lie nearer the next sixteenth's
         // mark at this zoom).
         const CPoint at = t.Head(note(t, 12));
         t.Click(CPoint(t.ClientRect(note(t, 12)).left, at.y - 12));
         t.Select({});
       },
       [](ScoreUndo& t) {
         t.Command(ID_EDIT_PASTE);
         EXPECT_EQ(Find(t.doc, 12).size(), 1u) << "a chord";
       }},
      {"Drag", "straight", [&](ScoreUndo& t) { t.Select({note(t, 3)}); },
       [&](ScoreUndo& t) {
         const CPoint from = t.Head(note(t, 3));
         t.DragTo(from, CPoint(t.Head(note(t, 5)).x, from.y - 7));
       }},
      {"Ctrl drag", "straight", [&](ScoreUndo& t) { t.Select({note(t, 1)}); },
       [&](ScoreUndo& t) {
         const CPoint from = t.Head(note(t, 1));
         t.DragTo(from, CPoint(t.TimeX(note(t, 3)), from.y), MK_CONTROL);
       }},
      // A quarter dropped or pasted at the second measure's last eighth
      // reaches over the barline onto the half note G4 (see crossing).
      {"Ctrl drag over the barline", "straight", [&](ScoreUndo& t) { t.Select({note(t, 1)}); },
       [&](ScoreUndo& t) {
         const CPoint from = t.Head(note(t, 1));
         t.DragTo(from, CPoint(t.TimeX(note(t, 11)), from.y), MK_CONTROL);
         crossing(t);
       }},
      // The first two quarters copied to the third beat's second sixteenth:
      // the second reaches over the barline, its tied rest and a sixteenth
      // rest open the next bar, whose eighths are beamed beat by beat.
      {"Ctrl drag of two notes to beat 3.25", "straight",
       [&](ScoreUndo& t) {
         t.Select({note(t, 0), note(t, 1)});
       },
       [&](ScoreUndo& t) {
         const CPoint from = t.Head(note(t, 0));
         const int third = t.TimeX(note(t, 2)), fourth = t.TimeX(note(t, 3));
         t.DragTo(from, CPoint(third + (fourth - third) / 4, from.y), MK_CONTROL);
         int dropped = 0;
         for (ECBase* n : t.Notes()) dropped += n->GetTime()->GetTicks(480) == 1080;
         EXPECT_EQ(dropped, 1) << "a note at beat 3.25";
       }},
      {"Drag over the barline", "straight", [&](ScoreUndo& t) { t.Select({note(t, 1)}); },
       [&](ScoreUndo& t) {
         const CPoint from = t.Head(note(t, 1));
         t.DragTo(from, CPoint(t.TimeX(note(t, 11)), from.y));
         crossing(t);
       }},
      {"Edit Paste over the barline", "straight",
       [&](ScoreUndo& t) {
         t.Select({note(t, 1)});
         t.Command(ID_EDIT_COPY);
         // The paper above the staff at the last eighth's time.
         t.Click(CPoint(t.TimeX(note(t, 11)), t.Head(note(t, 9)).y - 12));
         t.Select({});
       },
       [&](ScoreUndo& t) {
         t.Command(ID_EDIT_PASTE);
         crossing(t);
       }},
      {"Nudge up", "straight", [&](ScoreUndo& t) { t.Select({note(t, 2)}); },
       [](ScoreUndo& t) { t.Key(Qt::Key_Up, Qt::ControlModifier); }},
      {"Nudge right", "straight", [&](ScoreUndo& t) { t.Select({note(t, 2)}); },
       [](ScoreUndo& t) { t.Key(Qt::Key_Right, Qt::ControlModifier); }},
      {"Accent tool", "straight", nullptr, [&](ScoreUndo& t) { t.UseTool(new ECAccent(1), t.Head(note(t, 3))); }},
      {"Tempo tool", "straight", nullptr,
       [&](ScoreUndo& t) {
         const CPoint at = t.Head(note(t, 4));
         t.UseTool(new ECTempo, CPoint(at.x, at.y - 20));
       }},
      // The staff's first dynamic makes its dynamics curve in its step.
      {"Dynamic tool, the staff's first", "straight", nullptr,
       [&](ScoreUndo& t) {
         t.UseTool(new ECDynamic(2, MCTime(0.0f)), underStaff(t, 6));
         dynamicAt(t, 6);
       }},
      {"Dynamic tool, a later one", "straight",
       [&](ScoreUndo& t) {
         const int steps = t.Steps();
         t.UseTool(new ECDynamic(2, MCTime(0.0f)), underStaff(t, 6));
         ASSERT_EQ(t.Steps(), steps + 1) << "the first dynamic";
       },
       [&](ScoreUndo& t) {
         t.UseTool(new ECDynamic(5, MCTime(0.0f)), underStaff(t, 5));
         dynamicAt(t, 5);
         dynamicAt(t, 6);
       }},
      {"Text tool", "straight", nullptr, addText},
      {"Lyric tool", "straight", nullptr, addLyric},
      // The click opens the chord dialog; OK takes its first choice.
      {"Chord symbol tool", "straight", nullptr,
       [&](ScoreUndo& t) {
         const CPoint at = t.Head(note(t, 4));
         Answer ok("Insert Chord", [](HWND box) { ::SendMessage(box, WM_COMMAND, IDOK, 0); });
         t.UseTool(new ECChordSymbol(1, 0, 0, 1), CPoint(at.x, at.y - 8));
         EXPECT_EQ(ok.count, 1) << "the chord dialog opened";
         EXPECT_EQ(Find(t.doc, 13).size(), 1u) << "a chord symbol";
       }},
      // A picture another program copied, put in a frame by the frame tool.
      {"Paste Special of a picture", "straight",
       [](ScoreUndo&) {
         QImage image(96, 48, QImage::Format_RGB32);
         image.fill(qRgb(255, 0, 0));
         QByteArray png;
         QBuffer buffer(&png);
         buffer.open(QIODevice::WriteOnly);
         image.save(&buffer, "PNG");
         auto* data = new QMimeData;
         data->setData("image/png", png);
         QGuiApplication::clipboard()->setMimeData(data);
       },
       [](ScoreUndo& t) {
         Answer ok("Paste Special", [](HWND box) { ::SendMessage(box, WM_COMMAND, IDOK, 0); });
         t.Command(ID_EDIT_PASTE_SPECIAL);
         EXPECT_EQ(ok.count, 1) << "Paste Special asked";
       }},
      {"Stem down", "straight", [&](ScoreUndo& t) { t.Select({note(t, 0)}); }, [](ScoreUndo& t) { t.Command(42124); }},
      {"Slur", "straight",
       [&](ScoreUndo& t) {
         t.Select({note(t, 4), note(t, 7)});
       },
       [](ScoreUndo& t) { t.Command(42122); }},
      {"Nudge down", "straight", [&](ScoreUndo& t) { t.Select({note(t, 5)}); },
       [](ScoreUndo& t) { t.Key(Qt::Key_Down, Qt::ControlModifier); }},
      {"Nudge left", "straight", [&](ScoreUndo& t) { t.Select({note(t, 6)}); },
       [](ScoreUndo& t) { t.Key(Qt::Key_Left, Qt::ControlModifier); }},
      {"Note tool", "straight, closing rest", nullptr,
       [&](ScoreUndo& t) {
         // A quarter on the whole-measure rest of the last measure, at the
         // height of the third note.
         const CRect rest = t.ClientRect(Find(t.doc, 51).back());
         t.UseTool(new ECNote(MCTime(0.0f), MCTime(1.0f)), CPoint(rest.left + 4, t.Head(note(t, 2)).y));
       }},
      {"Cue size", "straight",
       [&](ScoreUndo& t) {
         t.Select({note(t, 1), note(t, 2)});
       },
       [](ScoreUndo& t) { t.Command(42102); }},
      {"Accent above", "straight",
       [&](ScoreUndo& t) {
         t.UseTool(new ECAccent(1), t.Head(note(t, 3)));
         t.Select({Find(t.doc, ECAccent().GetEventId()).at(0)});
       },
       [](ScoreUndo& t) { t.Command(42160); }},
      {"Accidental in parentheses", "chromatic", [&](ScoreUndo& t) { t.Select({Find(t.doc, 1).at(0)}); },
       [](ScoreUndo& t) { t.Command(42152); }},
      {"Enharmonic", "chromatic", [&](ScoreUndo& t) { t.Select({note(t, 1)}); },
       [](ScoreUndo& t) { t.Command(42128); }},
      {"Accidental above", "chromatic", [&](ScoreUndo& t) { selectFirst(t, 1); },
       [](ScoreUndo& t) { t.Command(CGrafton::ID_ACCIDENTAL_ABOVE); }},
      {"Text centred", "straight", textSelected, [](ScoreUndo& t) { t.Command(CGrafton::ID_TEXT_CENTER); }},
      {"Text framed", "straight", textSelected, [](ScoreUndo& t) { t.Command(CGrafton::ID_TEXT_FRAME); }},
      {"Lyric underlined", "straight", lyricSelected, [](ScoreUndo& t) { t.Command(CGrafton::ID_LYRIC_UNDERLINE); }},
      {"Verse number", "straight", lyricSelected, [](ScoreUndo& t) { t.Command(42183); }},
  };
  for (const UndoRow& row : rows) {
    SCOPED_TRACE(row.name);
    Load(row.fixture);
    if (HasFatalFailure()) return;
    if (row.prepare) row.prepare(*this);
    const std::string before = State(doc);
    const int steps = Steps();
    row.command(*this);
    EXPECT_EQ(Steps(), steps + 1) << "one step";
    const std::string after = State(doc);
    EXPECT_FALSE(after == before) << "the command changed the score";
    EXPECT_EQ(undotable::Unnotated(doc), "") << "after the command";
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      Command(ID_EDIT_UNDO);
      const std::string undone = State(doc);
      EXPECT_TRUE(undone == before) << "undo: " << undotable::Difference(before, undone);
      Command(ID_EDIT_REDO);
      const std::string redone = State(doc);
      EXPECT_TRUE(redone == after) << "redo: " << undotable::Difference(after, redone);
      EXPECT_EQ(undotable::Unnotated(doc), "") << "after redo";
    }
    g_template->CloseAllDocuments(TRUE);
    Pump();
    MCCommandMgr::OnIdle();
  }
}

namespace layouttable {

// The score's page layouts in their order, each with its settings, the one
// shown, and the bar's list of them.
std::string Layouts(CGrafton* view) {
  MCLayoutMgr* mgr = view->GetLayoutMgr();
  if (!mgr) return "no layouts\n";
  std::ostringstream out;
  for (int i = 0; i < mgr->GetNumberOfLayouts(); ++i) {
    MCLayout* l = mgr->GetLayout(i);
    out << "layout " << i << " \"" << (const char*)l->GetName() << "\" systems=" << l->GetSystemsPerPage()
        << " measures=" << l->GetMeasuresPerSystem() << " staff=" << (int)l->GetStaffSize() << " tracks=";
    CArray<int, int&>& visible = l->GetVisibleTracks();
    for (INT_PTR t = 0; t < visible.GetSize(); ++t) out << visible[t];
    out << "\n";
  }
  out << "shown " << (int)mgr->GetSelectedLayoutIndex() << "\n";
  // The bar's layout box as the user sees it.
  if (CScoreBar* bar = view->GetWizardBar(); bar && bar->m_hWnd) {
    CComboBox& box = bar->GetLayoutCombo();
    out << "bar";
    for (int i = 0; i < box.GetCount(); ++i) {
      CString entry;
      box.GetLBText(i, entry);
      out << " \"" << (const char*)entry << "\"";
    }
    out << " chosen " << box.GetCurSel() << "\n";
  }
  return out.str();
}

// The command of the view's menu item of that text.
UINT MenuCommand(const char* text) {
  CPluginView* plugin = CPluginView::FindPlugin(38632);
  CMenu* menu = plugin ? plugin->GetMenu() : nullptr;
  for (UINT i = 0; menu && i < (UINT)menu->GetMenuItemCount(); ++i) {
    CString item;
    menu->GetMenuString(i, item, MF_BYPOSITION);
    if (item == text) return menu->GetMenuItemID(i);
  }
  ADD_FAILURE() << "no menu item " << text;
  return 0;
}

void PressButton(HWND box, int id) { ::SendMessage(::GetDlgItem(box, id), BM_CLICK, 0, 0); }

// The sheet's page of that index, shown.
HWND SheetPage(HWND box, int index) {
  ::SendMessage(box, PSM_SETCURSEL, index, 0);
  Pump();
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (::IsWindowVisible(child) && ::GetWindow(child, GW_CHILD) && ::GetDlgCtrlID(child) != AFX_IDC_TAB_CONTROL)
      return child;
  return nullptr;
}

// Types the text over an edit's contents, a key at a time.
void TypeInto(HWND page, int id, const char* text) {
  HWND edit = ::GetDlgItem(page, id);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  ::SendMessage(edit, WM_CHAR, VK_BACK, 0);
  for (const char* c = text; *c; ++c) ::SendMessage(edit, WM_CHAR, (WPARAM)(unsigned char)*c, 0);
}

}  // namespace layouttable

// Create New Layout and Edit Layout from the view's menu, the sheet answered
// through its controls: each is one step, and Undo gives back the list of
// layouts (names, order, the one shown) and the tree as they were, Redo
// both as after the command, twice over.
TEST_F(ScoreUndo, LayoutCommandsAreUndoneAndRedoneExactly) {
  using namespace layouttable;
  struct Row {
    const char* name;
    const char* title;  // of the sheet
    const char* item;   // of the menu
    std::function<void(HWND)> answer;
  } rows[] = {
      {"Create New Layout, OK", "New Layout", "&Create New Layout...", [](HWND box) { PressButton(box, IDOK); }},
      {"Create New Layout, Apply then OK", "New Layout", "&Create New Layout...",
       [](HWND box) {
         TypeInto(SheetPage(box, 2), CLayoutPgSpacing::IDC_FIRST + CLayoutPgSpacing::kMeasures, "2");
         PressButton(box, ID_APPLY_NOW);
         PressButton(box, IDOK);
       }},
      {"Edit Layout, measures per system", "Edit Layout", "&Edit Layout...",
       [](HWND box) {
         TypeInto(SheetPage(box, 2), CLayoutPgSpacing::IDC_FIRST + CLayoutPgSpacing::kMeasures, "2");
         PressButton(box, IDOK);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Load("straight");
    if (HasFatalFailure()) return;
    Command(MenuCommand("&Page View"));
    ASSERT_EQ(view->GetViewMode(), 1);
    auto state = [&] { return Layouts(view) + State(doc); };
    const std::string before = state();
    const int steps = Steps();
    {
      Answer sheet(row.title, row.answer);
      Command(MenuCommand(row.item));
      ASSERT_EQ(sheet.count, 1) << "the sheet";
    }
    EXPECT_EQ(Steps(), steps + 1) << "one step";
    const std::string after = state();
    EXPECT_FALSE(after == before) << "the command changed the layouts";
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      Command(ID_EDIT_UNDO);
      const std::string undone = state();
      EXPECT_TRUE(undone == before) << "undo: " << undotable::Difference(before, undone);
      Command(ID_EDIT_REDO);
      const std::string redone = state();
      EXPECT_TRUE(redone == after) << "redo: " << undotable::Difference(after, redone);
    }
    g_template->CloseAllDocuments(TRUE);
    Pump();
    MCCommandMgr::OnIdle();
  }
}

// A new layout chosen in the bar and then undone: the layout shown before
// it is shown again, and Redo brings the layout back without showing it.
TEST_F(ScoreUndo, UndoOfTheShownNewLayoutShowsTheOneBefore) {
  using namespace layouttable;
  Load("straight");
  if (HasFatalFailure()) return;
  Command(MenuCommand("&Page View"));
  const std::string before = Layouts(view);
  {
    Answer sheet("New Layout", [](HWND box) { PressButton(box, IDOK); });
    Command(MenuCommand("&Create New Layout..."));
    ASSERT_EQ(sheet.count, 1);
  }
  MCLayoutMgr* mgr = view->GetLayoutMgr();
  const int made = mgr->GetNumberOfLayouts() - 1;
  ASSERT_GT(made, 0);
  view->SelectLayout(made);
  Pump();
  ASSERT_EQ(mgr->GetSelectedLayoutIndex(), made);
  Command(ID_EDIT_UNDO);
  view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  EXPECT_EQ(Layouts(view), before);
  PfSaveWindowPng(view->GetParentFrame()->m_hWnd, uitest::Artifact("score_new_layout_undone.png").c_str());
  Command(ID_EDIT_REDO);
  EXPECT_EQ(mgr->GetNumberOfLayouts(), made + 1);
  EXPECT_EQ(mgr->GetSelectedLayoutIndex(), 0);
}

// Remove Layout cannot be undone: it asks first, and declining keeps the
// layouts and the tree as they were.
TEST_F(ScoreUndo, RemoveLayoutAsksFirst) {
  using namespace layouttable;
  Load("straight");
  if (HasFatalFailure()) return;
  Command(MenuCommand("&Page View"));
  {
    Answer sheet("New Layout", [](HWND box) { PressButton(box, IDOK); });
    Command(MenuCommand("&Create New Layout..."));
    ASSERT_EQ(sheet.count, 1);
  }
  MCLayoutMgr* mgr = view->GetLayoutMgr();
  ASSERT_NE(mgr, nullptr);
  const int layouts = mgr->GetNumberOfLayouts();
  view->SelectLayout(layouts - 1);
  ASSERT_EQ(mgr->GetSelectedLayoutIndex(), layouts - 1);
  const std::string before = Layouts(view) + State(doc);
  const int steps = Steps();
  {
    Answer question("Remove Layout", [](HWND box) { ::SendMessage(box, WM_COMMAND, IDCANCEL, 0); });
    Command(MenuCommand("Remove Layout"));
    ASSERT_EQ(question.count, 1) << "asked";
  }
  const std::string declined = Layouts(view) + State(doc);
  EXPECT_TRUE(declined == before) << undotable::Difference(before, declined);
  EXPECT_EQ(Steps(), steps);
  {
    Answer question("Remove Layout", [](HWND box) { PressButton(box, IDOK); });
    Command(MenuCommand("Remove Layout"));
    ASSERT_EQ(question.count, 1) << "asked";
  }
  EXPECT_EQ(mgr->GetNumberOfLayouts(), layouts - 1);
  EXPECT_EQ(mgr->GetSelectedLayoutIndex(), 0);
  EXPECT_EQ(Steps(), steps) << "no step: the question said so";
}

// An accent put below a note with the accent tool moves the lyrics of its
// measure below it, on one line and clear of it (the frames of the display
// data); the lyrics of the next measure stay where they were, and Undo puts
// the line back.
TEST_F(ScoreUndo, LyricsSitBelowTheLowestAccentOfTheirMeasure) {
  Load("lyrics");
  if (HasFatalFailure()) return;
  const std::vector<ECBase*> lyrics = Find(doc, 30);
  ASSERT_EQ(lyrics.size(), 8u);
  auto frames = [&] {
    std::vector<CRect> out;
    for (ECBase* lyric : lyrics) out.push_back(ClientRect(lyric));
    return out;
  };
  const std::vector<CRect> before = frames();
  // On the head itself: the note is narrow enough that the rows of its
  // whole frame near the left side reach its stem's.
  UseTool(new ECAccent(1), scoretest::HeadOnly(view, Notes().at(0)));
  const std::vector<ECBase*> accents = Find(doc, ECAccent().GetEventId());
  ASSERT_EQ(accents.size(), 1u);
  ASSERT_EQ(dynamic_cast<DCsvAccent*>(Data(accents[0]))->GetLocation(), 1) << "below the stem-up note";
  Grab(view).save(QString::fromStdString(uitest::Artifact("score_lyrics_below_accent.png")));
  const CRect accent = ClientRect(accents[0]);
  const std::vector<CRect> after = frames();
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(after[i].top, accent.bottom) << "lyric " << i + 1 << " below the accent";
    EXPECT_EQ(after[i].bottom, after[0].bottom) << "lyric " << i + 1 << " on the measure's line";
  }
  for (int i = 4; i < 8; ++i) EXPECT_EQ(after[i], before[i]) << "lyric " << i + 1 << " of the next measure stays";
  Command(ID_EDIT_UNDO);
  EXPECT_EQ(Find(doc, ECAccent().GetEventId()).size(), 0u);
  EXPECT_EQ(frames(), before);
}

namespace linestable {

// The bars of each line of the shown page layout, from its systems:
// "first-last" of each, one line after another.
std::string Lines(CGrafton* view) {
  MCLayout* layout = view->GetSelectedLayout();
  ECConductor* conductor = view->GetConductor();
  if (!layout || !conductor) return "no layout\n";
  std::ostringstream out;
  for (int p = 0; p < layout->GetNumberOfPages(); ++p) {
    MCPage* page = layout->GetPage(p, 0);
    for (int s = 0; page && s < page->GetSystemsPerPage(1); ++s) {
      MCSystem* system = page->GetSystem(s, 0);
      if (!system || system->IsUnused() || system->GetNumberOfMeasures() <= 0) continue;
      int first = 0;
      for (int n = 1; n <= conductor->GetMaxMeasureNumber() && !first; ++n)
        if (*conductor->GetMeasure(0, n)->GetTime() == *system->GetTime()) first = n;
      out << first << "-" << first + system->GetNumberOfMeasures() - 1 << " ";
    }
  }
  return out.str();
}

}  // namespace linestable

// A clef put with the clef tool inside a bar of the bass staff claims room
// its line no longer has: bars move on to the next line. Undo gives back
// the tree and the lines with the bars they held before, Redo those after
// the clef, twice over.
TEST_F(ScoreUndo, AClefInsideABarIsUndoneToTheLinesBefore) {
  LoadFile(EngravingFixture("beamchords"));
  if (HasFatalFailure()) return;
  ASSERT_EQ(view->GetViewMode(), 1) << "page view";
  ECConductor* conductor = view->GetConductor();
  auto state = [&] { return linestable::Lines(view) + "\n" + State(doc); };
  const std::string before = state();
  Grab(view).save(QString::fromStdString(uitest::Artifact("score_clef_inside_bar_before.png")));
  const int steps = Steps();
  // The bass staff's chord on the first bar's second eighth.
  ECBase* second = nullptr;
  MCTime at = *conductor->GetMeasure(0, 1)->GetTime(), offset;
  offset.SetTicks(128, 256);
  at += offset;
  for (ECBase* e : Find(doc, 37))
    if (!second && *e->GetTime() == at && e->GetAncestor(32, -1) == conductor->GetMeasure(2, 1)) second = e;
  ASSERT_NE(second, nullptr);
  UseTool(new ECClef(0), CPoint(TimeX(second), Head(second).y));
  EXPECT_EQ(Steps(), steps + 1) << "one step";
  const std::string after = state();
  Grab(view).save(QString::fromStdString(uitest::Artifact("score_clef_inside_bar_after.png")));
  EXPECT_FALSE(linestable::Lines(view) == before.substr(0, before.find('\n'))) << "bars moved on";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Command(ID_EDIT_UNDO);
    const std::string undone = state();
    if (!round) Grab(view).save(QString::fromStdString(uitest::Artifact("score_clef_inside_bar_undone.png")));
    EXPECT_TRUE(undone == before) << "undo: " << undotable::Difference(before, undone);
    Command(ID_EDIT_REDO);
    const std::string redone = state();
    EXPECT_TRUE(redone == after) << "redo: " << undotable::Difference(after, redone);
  }
}
