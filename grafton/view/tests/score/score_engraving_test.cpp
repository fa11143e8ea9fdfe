// Engraving of an opened score read from the display data: signs at bar
// starts and system starts in their own room, with pictures for looking at.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "grafton/CTextCursor.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMirror.h"
#include "grafton/DCsvTie.h"
#include "grafton/DisplayDump.h"
#include "grafton/MCPage.h"
#include "grafton/MCRuler.h"
#include "grafton/MCSystem.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECText.h"
#include "score_support.h"
#include "structure_support.h"

using namespace scoretest;

namespace {

// The palette's grace note, a new one each time the tool asks.
ECBase* GracePrototype(void*) { return new ECGraceNote; }

// The palette's element the tool puts in.
ECBase* g_markPrototype = nullptr;
ECBase* MarkPrototype(void*) { return g_markPrototype; }

// A mark of a crowded bar: its kind, what it hangs on and its frame.
struct Placed {
  int kind;
  ECBase* element;
  CRect frame;
};

// Frames in twips with y upward; touching edges do not meet.
bool Meet(const CRect& a, const CRect& b) {
  return a.left < b.right && b.left < a.right && std::min(a.top, a.bottom) < std::max(b.top, b.bottom) &&
         std::min(b.top, b.bottom) < std::max(a.top, a.bottom);
}

// A placed mark's kind and frame, for a message.
std::string Show(const Placed& p) {
  std::ostringstream out;
  out << "kind " << p.kind << " at " << p.frame.left << ".." << p.frame.right << " x " << p.frame.bottom << ".."
      << p.frame.top;
  return out.str();
}

// The PDF that File > Print writes, on the printer's own paper.
std::string g_markPdf;
BOOL AnswerPrintToPdf(const char* kind, void* record) {
  if (!strcmp(kind, "print")) return TRUE;
  if (!strcmp(kind, "save")) {
    auto* ofn = (OPENFILENAME*)record;
    strncpy(ofn->lpstrFile, g_markPdf.c_str(), ofn->nMaxFile - 1);
    return TRUE;
  }
  return FALSE;
}

// The children of a kind directly under an element.
std::vector<ECBase*> ChildrenOf(ECBase* e, int id) {
  std::vector<ECBase*> out;
  CTypedPtrList<MCEventList, ECBase*>* children = e ? e->GetChildren() : nullptr;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    if (child && child->GetEventId() == id) out.push_back(child);
  }
  return out;
}

}  // namespace

namespace {
std::string g_printPdf;
// Print setup chooses this paper; the print dialog a paper of this size in
// tenths of a millimetre that the printer names by its size only (no paper
// code for the layout's paper to replace).
short g_setupPaper = 0;
SIZE g_printPaper{0, 0};
BOOL AnswerPaper(const char* kind, void* record) {
  if (!strcmp(kind, "print")) {
    auto* pd = (PRINTDLG*)record;
    if (auto* dm = pd->hDevMode ? (DEVMODE*)GlobalLock(pd->hDevMode) : nullptr) {
      if (pd->Flags & PD_PRINTSETUP) {
        dm->dmFields |= DM_PAPERSIZE;
        dm->dmPaperSize = g_setupPaper;
      } else {
        dm->dmFields = (dm->dmFields & ~(DWORD)DM_PAPERSIZE) | DM_PAPERWIDTH | DM_PAPERLENGTH;
        dm->dmPaperWidth = (short)g_printPaper.cx;
        dm->dmPaperLength = (short)g_printPaper.cy;
      }
      GlobalUnlock(pd->hDevMode);
    }
    return TRUE;
  }
  if (!strcmp(kind, "save")) {
    auto* ofn = (OPENFILENAME*)record;
    strncpy(ofn->lpstrFile, g_printPdf.c_str(), ofn->nMaxFile - 1);
    return TRUE;
  }
  return FALSE;
}
// A picture's file name, with the screen scale of the run unless it is 1.
std::string AtScale(const std::string& name) {
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  return name + (scale.isEmpty() || scale == "1" ? "" : "-scale" + scale.toStdString()) + ".png";
}
}  // namespace

class ScoreEngraving : public ZoomKeptScoreView {
 protected:
  MCOpusDoc* doc = nullptr;
  CGrafton* view = nullptr;
  ECConductor* conductor = nullptr;
  BYTE index = 0;

  void OpenScore(const std::string& name, int zoom = 100) {
    doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(EngravingFixture(name).c_str()));
    ASSERT_NE(doc, nullptr);
    view = ShowMaximised(doc, zoom);
    ASSERT_NE(view, nullptr);
    conductor = view->GetConductor();
    index = (BYTE)view->GetSelectedLayoutIndex();
  }

  CRect Frame(ECBase* e) {
    CRect r;
    Data(e)->GetVirtualFrame(index, &r, 0, 0, 0);
    r.NormalizeRect();
    return r;
  }
  // Where what one line draws meets what the next line draws: the frames
  // of its bars and of all in them, of the staves' texts and dynamics and
  // of the conductor's marks (what runs on over a line's end is left out).
  std::vector<std::string> LinesThatMeet() {
    const std::vector<int> starts = SystemStarts();
    std::vector<std::vector<std::pair<int, CRect>>> lines(starts.size());
    auto add = [&](ECBase* e) {
      DCsvBase* d = Data(e);
      if (!d || !e->GetTime() || d->IsHidden() || e->GetEventId() == 16) return;
      if (auto* split = dynamic_cast<DCsvSplit*>(d); split && split->GetSplitSize() > 1) return;
      int line = -1;
      for (size_t i = 0; i < starts.size(); ++i)
        if (!(*e->GetTime() < *conductor->GetMeasure(0, starts[i])->GetTime())) line = (int)i;
      const CRect r = Frame(e);
      if (line >= 0 && (r.Width() || r.Height())) lines[line].push_back({e->GetEventId(), r});
    };
    std::function<void(ECBase*)> walk = [&](ECBase* e) {
      add(e);
      if (auto* children = e->GetChildren())
        for (POSITION pos = children->GetHeadPosition(); pos;) walk(children->GetNext(pos));
    };
    for (int t = 0; t <= conductor->GetMaxTrackNumber(1); ++t) {
      ECBase* staff = t ? conductor->GetTrack(1, t, 0) : conductor->GetConductorStaff();
      if (auto* children = staff ? staff->GetChildren() : nullptr)
        for (POSITION pos = children->GetHeadPosition(); pos;) walk(children->GetNext(pos));
    }
    std::vector<std::string> met;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
      for (const auto& [kind, a] : lines[i])
        for (const auto& [other, b] : lines[i + 1])
          if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) {
            std::ostringstream out;
            out << "line " << i + 1 << ": kind " << kind << " at " << a.top << ".." << a.bottom << " meets kind "
                << other << " at " << b.top << ".." << b.bottom << " of the next";
            met.push_back(out.str());
          }
    return met;
  }
  // The lines of the opened "deep" score handed on: every line within its
  // page's margins and on a page once, every bar on the paper of its page,
  // some page before the last holding fewer lines than its default, more
  // pages than the default counts give, and no line meeting the next. The
  // pages as they show are kept as pictures named from name. The page count.
  int ExpectLinesHandedOn(const std::string& name) {
    MCLayout* layout = view->GetSelectedLayout();
    const int pages = layout->GetNumberOfPages();
    EXPECT_GE(pages, 2);
    if (pages < 2) return pages;
    const CSize size = layout->GetPageSize();
    // Lines, and the slots the pages before the last left for room.
    int lines = 0, left = 0;
    const int perPage = layout->GetPage(1, 0)->GetSystemsPerPage(0),
              onFirst = layout->GetPage(0, 0)->GetSystemsPerPage(0);
    for (int p = 0; p < pages; ++p) {
      MCPage* page = layout->GetPage(p, 0);
      const CRect m = layout->GetMarginOffsets(p);
      const int bottom = size.cy + m.bottom - m.top;
      const int held = page->GetSystemsPerPage(1);
      lines += held;
      if (p + 1 < pages) left += (p ? perPage : onFirst) - held;
      for (int s = 0; s < held; ++s) {
        const MCSystem* system = page->GetSystem(s, 0);
        const int top = system->GetPosition().y, low = top + system->GetSystemSize().cy;
        EXPECT_LE(top, 0) << "page " << p + 1 << " line " << s + 1 << " starts above the top margin";
        EXPECT_GE(low, bottom) << "page " << p + 1 << " line " << s + 1 << " reaches below the bottom margin";
      }
      // The page as it shows: scrolled until its foot is in the window.
      const CRect paper = layout->GetPageRect(p, -1, -1);
      CRect foot(paper.left, paper.bottom + 200, paper.left + 200, paper.bottom);
      view->ScrollRectToVisible(foot, 0);
      Pump();
      Grab(view).save(QString::fromStdString(ArtifactPath(name + "_page_" + std::to_string(p + 1) + ".png")));
    }
    EXPECT_EQ(lines, (int)SystemStarts().size()) << "every line on a page, once";
    // Each bar stands on the paper of the page that holds it.
    for (int n = 1; n <= conductor->GetMaxMeasureNumber(); ++n) {
      ECMeasure* bar = conductor->GetMeasure(1, n);
      int p = -1;
      layout->GetPage(*bar->GetTime(), &p);
      CRect paper = layout->GetPageRect(p, -1, -1);
      paper.NormalizeRect();
      const CRect r = Frame(bar);
      EXPECT_TRUE(paper.left <= r.left && r.right <= paper.right && paper.top <= r.top && r.bottom <= paper.bottom)
          << "bar " << n << " off the paper of page " << p + 1;
    }
    const int plain = lines <= onFirst ? 1 : 1 + (lines - onFirst + perPage - 1) / perPage;
    std::printf("%d lines on %d pages (%d at the pages' own count)\n", lines, pages, plain);
    EXPECT_GT(left, 0) << "a page handed lines on";
    EXPECT_GT(pages, plain) << "the lines handed on took more pages";
    for (const std::string& met : LinesThatMeet()) ADD_FAILURE() << met;
    return pages;
  }
  // The first measure of each line, by the columns' y.
  std::vector<int> SystemStarts() {
    std::vector<int> starts;
    int y = 0;
    for (int n = 1; n <= conductor->GetMaxMeasureNumber(); ++n) {
      const int my = Data(conductor->GetMeasure(0, n))->GetY(index, 0, 0, 0);
      if (starts.empty() || std::abs(my - y) > 20) starts.push_back(n);
      y = my;
    }
    return starts;
  }
  // File > Print on Letter paper, the layout's own, to a PDF named from
  // name, and its first page saved as a picture; the printer's settings
  // are put back after the print.
  void PrintOnLetter(const std::string& name) {
    PRINTDLG defaults{};
    ASSERT_TRUE(g_app->GetPrinterDeviceDefaults(&defaults) && defaults.hDevMode);
    const DEVMODE kept = *(DEVMODE*)GlobalLock(defaults.hDevMode);
    GlobalUnlock(defaults.hDevMode);
    PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerPaper);
    g_printPdf = g_dir + "/" + name + ".pdf";
    remove(g_printPdf.c_str());
    g_printPaper = {2159, 2794};
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    PfSetCommonDialogHook(old);
    Pump();
    *(DEVMODE*)GlobalLock(defaults.hDevMode) = kept;
    GlobalUnlock(defaults.hDevMode);
    EXPECT_EQ(system(("pdftoppm -r 100 -png -singlefile -f 1 -l 1 '" + g_printPdf + "' '" +
                      ArtifactPath(name + "_printed") + "'")
                         .c_str()),
              0);
  }
  // The clef changes of the "clefs" score on both staves (into the bar
  // before or on the bar's first beat, for each staff as given), and one
  // more at a system start after them: each clef drawn once, in its own
  // room before the barline or in a system's prolog, then the key, the
  // meter and the bar's first element in order, none over another.
  void ExpectClefChangesInTheirOwnRoom(const bool before[2], const std::string& picture,
                                       const std::function<void()>& then) {
    const int hw = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
    auto start = [&](int n) { return *conductor->GetMeasure(0, n)->GetTime(); };
    // Bar: the new clef of the treble staff and of the bass staff (1 treble
    // 8va, 2 treble 8vb, 3 bass, 5 bass 8vb, 6 tenor, 7 alto, 0 treble).
    std::map<int, std::pair<BYTE, BYTE>> changes = {{2, {1, 0}}, {3, {2, 7}}, {5, {3, 1}},
                                                    {6, {7, 3}}, {7, {6, 5}}, {9, {5, 6}}};
    auto add = [&](int bar, BYTE treble, BYTE bass) {
      AddClef(before[0] ? bar - 1 : bar, start(bar), treble, 1);
      AddClef(before[1] ? bar - 1 : bar, start(bar), bass, 2);
    };
    std::vector<int> starts = SystemStarts();
    if (then) {
      for (const auto& [bar, types] : changes) add(bar, types.first, types.second);
      starts = SystemStarts();
    }
    int later = 0;
    for (int n : starts)
      if (n > 9 && !later) later = n;
    // Opened again: the bar after 9 where a clef comes in.
    for (int n = 10; !then && n <= conductor->GetMaxMeasureNumber(); ++n)
      for (int m : {n - 1, n})
        for (ECBase* clef : ChildrenOf(conductor->GetMeasure(1, m), 14))
          if (*clef->GetTime() == start(n)) later = n;
    ASSERT_GT(later, 0) << "a system starts after bar 9";
    changes[later] = {3, 0};
    if (then) {
      add(later, 3, 0);
      then();
    }
    starts = SystemStarts();
    Grab(view).save(QString::fromStdString(ArtifactPath(picture + ".png")));

    // The frames of the visible elements of a kind in a staff measure, with
    // the prolog's mirrors of that kind; for clefs only those coming in at
    // the time given.
    auto frames = [&](int staff, int bar, int kind, const MCTime* at = nullptr) {
      std::vector<std::pair<CRect, int>> out;
      for (ECBase* c : ChildrenOf(conductor->GetMeasure(staff, bar), kind)) {
        auto* data = Data(c);
        if (data->IsHidden() || (kind == 14 && static_cast<DCsvClef*>(data)->IsHideCourtesy())) continue;
        if (!at || *c->GetTime() == *at)
          out.push_back({Frame(c), kind == 14 ? static_cast<ECClef*>(c)->GetClefType() : -1});
      }
      for (ECBase* c : ChildrenOf(conductor->GetMeasure(staff, bar), 35)) {
        ECBase* source = static_cast<ECMirror*>(c)->GetMirrorEvent();
        auto* data = dynamic_cast<DCsvMirror*>(Data(c));
        if (source && source->GetEventId() == kind && data && data->IsProlog() && (!at || *c->GetTime() == *at) &&
            Frame(c).Width())
          out.push_back({Frame(c), kind == 14 ? static_cast<ECClef*>(source)->GetClefType() : -1});
      }
      return out;
    };
    // The frame of what a staff measure draws at its start (a chord's
    // notes, a note, a rest), or of all its notes, chords and rests.
    auto ink = [&](int staff, int bar, bool first) {
      CRect all;
      ACFindEvents find;
      for (int id : {12, 37, 51}) find.AddEvtType(id);
      find.Apply(conductor->GetMeasure(staff, bar));
      for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
        ECBase* e = find.GetEvents().GetNext(pos);
        if (first && !(*e->GetTime() == start(bar))) continue;
        const CRect r = Frame(e);
        if (r.Width()) all.UnionRect(all.IsRectEmpty() ? &r : &all, &r);
      }
      return all;
    };
    int checked = 0;
    for (const auto& [bar, types] : changes)
      for (int staff : {1, 2}) {
        const BYTE type = staff == 1 ? types.first : types.second;
        const bool systemStart = std::count(starts.begin(), starts.end(), bar) > 0;
        SCOPED_TRACE(testing::Message() << "bar " << bar << ", staff " << staff
                                        << (systemStart ? ", system start" : ""));
        const MCTime at = start(bar);
        const int barline = Frame(conductor->GetMeasure(staff, bar)).left;
        std::vector<std::pair<CRect, int>> clefs = frames(staff, bar, 14, &at);
        if (!systemStart)
          for (const auto& clef : frames(staff, bar - 1, 14, &at)) clefs.push_back(clef);
        ASSERT_EQ(clefs.size(), 1u) << "one clef drawn for the change";
        EXPECT_EQ(clefs[0].second, type);
        const CRect clef = clefs[0].first;
        const CRect first = ink(staff, bar, true);
        // What follows the clef, in order, each clear of the one before.
        std::vector<std::pair<const char*, CRect>> row;
        for (const auto& key : frames(staff, bar, 29))
          if (key.first.Width()) row.push_back({"key", key.first});
        for (const auto& meter : frames(staff, bar, 33)) row.push_back({"meter", meter.first});
        for (ECBase* meter : ChildrenOf(conductor->GetMeasure(0, bar), 33))
          if (Frame(meter).Width()) row.push_back({"meter", Frame(meter)});
        int edge = barline;
        if (clef.left >= barline) {
          // In the bar's prolog: first after the barline.
          EXPECT_GE(clef.left, barline) << "in the prolog";
          edge = clef.right;
        } else {
          EXPECT_FALSE(systemStart) << "a system starts with the clef in its prolog";
          EXPECT_GE(barline - clef.right, hw / 4) << "clear of the barline";
          const CRect notes = ink(staff, bar - 1, false);
          EXPECT_GE(clef.left, notes.right) << "after the notes of the bar before";
        }
        for (const auto& [what, r] : row) {
          EXPECT_GE(r.left, edge) << what << " " << r.left << ".." << r.right << " after what stands before it at "
                                  << edge;
          edge = std::max(edge, (int)r.right);
        }
        if (!first.IsRectEmpty()) {
          EXPECT_GE(first.left - edge, hw / 2)
              << "the first element " << first.left << ".." << first.right << " after the signs ending at " << edge;
        }
        ++checked;
      }
    EXPECT_EQ(checked, 14);
  }
  // A clef added as the clef tool adds it: one "Add Clef" step into the
  // measure given of the staff given, at the time given.
  ECClef* AddClef(int measure, MCTime at, BYTE type, int staff = 1) {
    ECMeasure* m = conductor->GetMeasure(staff, measure);
    auto* clef = new ECClef(type);
    clef->SetTime(&at);
    clef->SetVoiceTrack(0, staff);
    MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "Add Clef");
    auto* add = new CCAddClef;
    add->Add(clef, m, FCMidi::MidiNull());
    add->SetSynchronous(1);
    add->Apply(doc->GetBaseEvent());
    MCCommandMgr::EndUndo(doc->GetBaseEvent());
    Pump();
    return clef;
  }
  // A click at the point given with the palette's tool for the prototype;
  // then runs while the tool is still chosen.
  void UseTool(ECBase* prototype, CPoint at, const std::function<void()>& then = nullptr) {
    prototype->Ref();
    g_markPrototype = prototype;
    SCMode::SetEventFunc(&MarkPrototype, nullptr);
    SCMode::SetEventType(prototype->GetEventId());
    auto* edit = new SCMode(1502);
    edit->SetSynchronous(1);
    edit->Apply(doc->GetBaseEvent());
    Pump();
    view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    Pump();
    if (then) then();
    SCMode::SetEventFunc(nullptr, nullptr);
    g_markPrototype = nullptr;
    prototype->Unref(1);
    auto* select = new SCMode(1500);
    select->SetSynchronous(1);
    select->Apply(doc->GetBaseEvent());
    Pump();
  }
  // A click just left of the note's head with the grace tool of the palette,
  // with the voice chosen in the view when one is given.
  void AddGrace(ECBase* note, int voice = -1) {
    CRect visible = Frame(note);
    view->ScrollRectToVisible(visible, 0);
    Pump();
    const CPoint at = Head(view, note);
    const int kept = view->GetVoice();
    if (voice >= 0) view->SetVoice(voice);
    SCMode::SetEventFunc(&GracePrototype, nullptr);
    SCMode::SetEventType(27);
    auto* state = new SCMode(1502);
    state->SetSynchronous(1);
    state->Apply(doc->GetBaseEvent());
    Pump();
    view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x - 3, at.y));
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x - 3, at.y));
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x - 3, at.y));
    Pump();
    SCMode::SetEventFunc(nullptr, nullptr);
    auto* back = new SCMode(1500);
    back->SetSynchronous(1);
    back->Apply(doc->GetBaseEvent());
    Pump();
    view->SetVoice(kept);
  }
};

namespace {

// A sign drawn in a staff measure: its kind (14 clef, 29 key, 33 meter,
// 37 note), the clef's type, its frame and, for a clef, its time.
struct Sign {
  int kind, type;
  CRect frame;
  MCTime time;
};

}  // namespace

// Clef changes at bar starts stand in room of their own: one written at a
// barline as the clef tool writes it (into the measure before) stands
// before that barline, clear of it and of the notes; one on a measure's
// first beat stands in the measure's prolog before its key and meter. A
// system starts with the clef in force, drawn once.
TEST_F(ScoreEngraving, ClefChangesAtBarStartsStandInTheirOwnRoom) {
  OpenScore("changes");
  const int hw = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  auto start = [&](int n) { return *conductor->GetMeasure(0, n)->GetTime(); };
  // The signs drawn in staff measure n.
  auto signs = [&](int n) {
    std::vector<Sign> out;
    ECMeasure* m = conductor->GetMeasure(1, n);
    for (ECBase* c : ChildrenOf(m, 14)) {
      auto* data = dynamic_cast<DCsvClef*>(Data(c));
      if (!data->IsHideCourtesy() && !data->IsHidden())
        out.push_back({14, static_cast<ECClef*>(c)->GetClefType(), Frame(c), *c->GetTime()});
    }
    for (int id : {29, 33, 37})
      for (ECBase* c : ChildrenOf(m, id)) out.push_back({id, -1, Frame(c), MCTime()});
    for (ECBase* c : ChildrenOf(m, 35)) {
      ECBase* source = static_cast<ECMirror*>(c)->GetMirrorEvent();
      if (!source) continue;
      const int id = source->GetEventId();
      out.push_back({id, id == 14 ? static_cast<ECClef*>(source)->GetClefType() : -1, Frame(c), *c->GetTime()});
    }
    return out;
  };
  // Case: the bar where the clef comes into force, its type and where it
  // was written.
  struct Case {
    const char* what;
    int bar;
    BYTE type;
    bool intoMeasureBefore;
  };
  std::vector<Case> cases = {{"with a key and a meter, by the tool", 5, 3, true},
                             {"with a meter, on the first beat", 9, 0, false},
                             {"on the first beat", 10, 7, false}};
  for (const Case& c : cases) AddClef(c.intoMeasureBefore ? c.bar - 1 : c.bar, start(c.bar), c.type);
  // Then at two system starts: one by the tool, one on the first beat.
  std::vector<int> starts = SystemStarts();
  std::vector<int> later;
  for (int n : starts)
    if (n > 10 && n < conductor->GetMaxMeasureNumber()) later.push_back(n);
  ASSERT_GE(later.size(), 2u);
  cases.push_back({"at a system start, by the tool", later[0], 3, true});
  cases.push_back({"at a system start, on the first beat", later[1], 0, false});
  for (size_t i = 3; i < cases.size(); ++i)
    AddClef(cases[i].intoMeasureBefore ? cases[i].bar - 1 : cases[i].bar, start(cases[i].bar), cases[i].type);
  starts = SystemStarts();
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath("engraving_clef_changes.png")));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool systemStart = std::count(starts.begin(), starts.end(), c.bar) > 0;
    if (std::string(c.what).find("system") != std::string::npos) {
      EXPECT_TRUE(systemStart) << "bar " << c.bar;
    }
    const int barline = Frame(conductor->GetMeasure(1, c.bar)).left;
    std::vector<Sign> here = signs(c.bar), before = signs(c.bar - 1);
    // The clefs of the change: in the bar's prolog, or before its barline.
    std::vector<Sign> clefs, others;
    for (const Sign& s : here) {
      if (s.kind != 14)
        others.push_back(s);
      else if (s.time == start(c.bar))  // not a change at the next bar, written into this one
        clefs.push_back(s);
    }
    for (const Sign& s : before) {
      // A clef of the bar before that comes in at this bar's start (a narrow
      // bar before may hold its own change near this barline).
      if (s.kind == 14 && s.time == start(c.bar) && s.frame.left > barline - 4 * hw && !systemStart) clefs.push_back(s);
      if (s.kind == 37) others.push_back(s);
    }
    ASSERT_EQ(clefs.size(), 1u) << "one clef drawn for the change at bar " << c.bar;
    const Sign& clef = clefs[0];
    EXPECT_EQ(clef.type, c.type) << "the clef in force";
    CRect common;
    for (const Sign& s : others)
      EXPECT_FALSE(common.IntersectRect(&clef.frame, &s.frame))
          << "the clef " << clef.frame.left << ".." << clef.frame.right << " over a sign of kind " << s.kind << " at "
          << s.frame.left << ".." << s.frame.right;
    if (systemStart) {
      // Before the key and the meter of the prolog, after the system's start.
      for (const Sign& s : others)
        if (s.kind != 37) {
          EXPECT_LE(clef.frame.right, s.frame.left) << "kind " << s.kind;
        }
    } else if (clef.frame.right <= barline) {
      EXPECT_GE(barline - clef.frame.right, hw / 4) << "clear of the barline";
    } else {
      EXPECT_GE(clef.frame.left - barline, hw / 4) << "clear of the barline";
      for (const Sign& s : others)
        if (s.kind != 37) {
          EXPECT_LE(clef.frame.right, s.frame.left) << "before the key and the meter";
        }
    }
  }
}

// A sixteenth rest between beamed notes of its voice, under a beam above
// the staff's middle and over one below it, moves clear of the beam by whole
// staff spaces.
TEST_F(ScoreEngraving, ARestInsideABeamedGroupMovesClearOfTheBeam) {
  for (const char* file : {"sixteenths", "sixteenths2"}) {
    SCOPED_TRACE(file);
    OpenScore(file);
    Grab(view).save(QString::fromStdString(ArtifactPath(std::string("engraving_rests_in_beams_") + file + ".png")));
    const int h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
    int inside = 0;
    for (ECBase* rest : Find(doc, 51)) {
      const CRect r = Frame(rest);
      for (ECBase* beam : Find(doc, 7)) {
        const CRect b = Frame(beam);
        if (beam->GetAncestor(32, -1) != rest->GetAncestor(32, -1) || r.left >= b.right || r.right <= b.left) continue;
        ++inside;
        SCOPED_TRACE(testing::Message() << "rest at " << r.left << ", beam " << b.top << ".." << b.bottom);
        EXPECT_TRUE(r.bottom + h / 4 <= b.top || b.bottom + h / 4 <= r.top)
            << "the rest " << r.top << ".." << r.bottom << " clear of the beam";
        EXPECT_EQ(Data(rest)->GetY(index, 0, 0, 0) % h, 0) << "moved by whole staff spaces";
      }
    }
    EXPECT_EQ(inside, 16) << "a rest inside each beamed beat";
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// Clef changes inside a bar, before chords with accidentals or a second,
// two in one bar, on the treble staff and on the bass staff under it, after
// a beamed chord, a quarter note or a quarter chord: each clef stands clear
// of the notes on either side of it, a quarter notehead apart at least, and
// before the notes of its time.
TEST_F(ScoreEngraving, AClefChangeInsideABarStandsClearOfTheChordAfterIt) {
  // File, staff, bar, eighth of the bar, clef type.
  const struct Change {
    const char* file;
    int staff, bar, eighth;
    BYTE type;
  } changes[] = {{"beamchords", 1, 1, 1, 7}, {"beamchords", 1, 1, 3, 0}, {"beamchords", 1, 2, 2, 3},
                 {"beamchords", 1, 2, 5, 0}, {"beamchords", 2, 1, 1, 0}, {"beamchords", 2, 1, 4, 3},
                 {"beamchords", 2, 2, 2, 6}, {"beamchords", 2, 3, 6, 0}, {"clefs", 2, 1, 2, 0},
                 {"clefs", 2, 4, 4, 6},      {"clefs", 2, 5, 2, 0},      {"clefs", 2, 7, 2, 7}};
  const int hw = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  for (const char* file : {"beamchords", "clefs"}) {
    SCOPED_TRACE(file);
    OpenScore(file);
    ASSERT_EQ(conductor->GetMaxTrackNumber(1), 2);
    std::vector<std::pair<const Change*, ECClef*>> added;
    for (const Change& c : changes) {
      if (strcmp(c.file, file)) continue;
      MCTime at = *conductor->GetMeasure(0, c.bar)->GetTime(), offset;
      offset.SetTicks(128 * c.eighth, 256);
      at += offset;
      added.push_back({&c, AddClef(c.bar, at, c.type, c.staff)});
    }
    Grab(view).save(QString::fromStdString(ArtifactPath(AtScale(std::string("engraving_clefs_inside_bars_") + file))));
    for (const auto& [c, clef] : added) {
      SCOPED_TRACE(testing::Message() << "staff " << c->staff << ", bar " << c->bar << ", eighth " << c->eighth);
      const CRect r = Frame(clef);
      ASSERT_GT(r.Width(), 0);
      CRect room = r;
      room.InflateRect(hw / 4, 0);
      ACFindEvents find;
      for (int id : {1, 37, 51}) find.AddEvtType(id);
      find.Apply(conductor->GetMeasure(c->staff, c->bar));
      int after = INT_MAX;
      for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
        ECBase* e = find.GetEvents().GetNext(pos);
        const CRect f = Frame(e);
        CRect common;
        EXPECT_FALSE(common.IntersectRect(&room, &f))
            << "the clef " << r.left << ".." << r.right << " meets kind " << e->GetEventId() << " at " << f.left << ".."
            << f.right << " (tick " << e->GetTime()->GetTicks(256) << ")";
        if (e->GetEventId() == 37 && *e->GetTime() == *clef->GetTime()) after = std::min(after, (int)f.left);
      }
      ASSERT_NE(after, INT_MAX) << "notes at the clef's time";
      EXPECT_LT(r.right, after) << "before them";
    }
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// A sharp on the bass staff's beat 3, whose own note before it stands on
// beat 1, needs room only beside its own staff's notes: it stands under the
// treble's sixteenths before beat 3, and a bar with it is as wide as a bar
// without it on the same line. The sharp meets no other note or accidental
// of its staff, and nothing of the treble staff's.
TEST_F(ScoreEngraving, AnAccidentalStandsUnderAnotherStaffsNote) {
  OpenScore("tucked");
  ASSERT_EQ(conductor->GetMaxTrackNumber(1), 2);
  Grab(view).save(QString::fromStdString(ArtifactPath(AtScale("engraving_tucked"))));
  const std::vector<int> starts = SystemStarts();
  auto starting = [&](int n) { return std::find(starts.begin(), starts.end(), n) != starts.end(); };
  auto width = [&](int n) {
    return dynamic_cast<DCsvConductorMeasure*>(Data(conductor->GetMeasure(0, n)))->GetWidthForLayout(index);
  };
  // Past the first bar of each line (the clef's and key's room), the bars
  // of a line are alike, with the sharp or without.
  int pairs = 0;
  for (int n = 2; n <= conductor->GetMaxMeasureNumber(); ++n) {
    if (starting(n) || starting(n - 1)) continue;
    ++pairs;
    EXPECT_NEAR(width(n), width(n - 1), 2) << "bars " << n - 1 << " and " << n;
  }
  EXPECT_GT(pairs, 0) << "bars beside each other inside a line";
  int sharps = 0;
  for (int n = 1; n <= conductor->GetMaxMeasureNumber(); ++n) {
    // Each staff's notes and accidentals, each with the note it belongs to.
    std::vector<std::pair<ECBase*, CRect>> ink[2];
    for (int staff : {1, 2}) {
      ACFindEvents find;
      find.AddEvtType(37);
      find.Apply(conductor->GetMeasure(staff, n));
      for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
        ECBase* note = find.GetEvents().GetNext(pos);
        ink[staff - 1].push_back({note, Frame(note)});
        for (ECBase* sign : ChildrenOf(note, 1)) ink[staff - 1].push_back({note, Frame(sign)});
      }
    }
    for (const auto& [note, sign] : ink[1]) {
      if (sign == Frame(note) || sign.Width() == 0) continue;
      ++sharps;
      SCOPED_TRACE(testing::Message() << "bar " << n << ", the sharp at " << sign.left << ".." << sign.right);
      for (const auto& [other, f] : ink[1])
        if (other != note) EXPECT_FALSE(Meet(sign, f)) << "meets its staff's " << f.left << ".." << f.right;
      int before = INT_MIN;
      for (const auto& [other, f] : ink[0]) {
        EXPECT_FALSE(Meet(sign, f)) << "meets the treble's " << f.left << ".." << f.right;
        if (f.left < sign.left) before = std::max(before, (int)f.right);
      }
      EXPECT_LE(sign.left, before) << "the sharp stands under the treble's note before it, or begins where it ends";
    }
    for (const auto& [note, f] : ink[0])
      for (const auto& [other, g] : ink[1])
        EXPECT_FALSE(Meet(f, g)) << "bar " << n << ": the staves' ink meets at " << f.left << ".." << f.right;
  }
  EXPECT_EQ(sharps, 6) << "a sharp in each odd bar";
}

// A percussion staff shows no key signature and keeps no room for one: the
// piano staff of the same file shows D major's two sharps, at the start and
// at every system start.
TEST_F(ScoreEngraving, APercussionStaffShowsNoKeySignature) {
  OpenScore("drums");
  ASSERT_EQ(conductor->GetMaxTrackNumber(1), 2);
  auto* drums = dynamic_cast<ECStaff*>(conductor->GetTrack(1, 2, 0));
  ASSERT_NE(drums, nullptr);
  ASSERT_EQ(drums->GetStaffType(), 3) << "channel 10 is a percussion staff";
  std::vector<int> starts = SystemStarts();
  ASSERT_GE(starts.size(), 2u);
  for (int n : starts) {
    SCOPED_TRACE(testing::Message() << "system starting at bar " << n);
    for (int staff : {1, 2}) {
      ECMeasure* m = conductor->GetMeasure(staff, n);
      auto* measure = dynamic_cast<DCsvMeasure*>(Data(m));
      ASSERT_NE(measure, nullptr);
      // The key itself at the start, a mirror of it at later systems.
      std::vector<ECBase*> keys = ChildrenOf(m, 29);
      for (ECBase* mirror : ChildrenOf(m, 35))
        if (static_cast<ECMirror*>(mirror)->GetMirrorEvent()->GetEventId() == 29) keys.push_back(mirror);
      ASSERT_EQ(keys.size(), 1u) << "staff " << staff;
      const CRect f = Frame(keys[0]);
      if (staff == 1) {
        EXPECT_TRUE(measure->GetRuler()->IsKeyInProlog());
        EXPECT_GT(f.Width(), MCMusicFont::GetMusicFont()->GetNoteheadHeight(3)) << "two sharps";
      } else {
        EXPECT_FALSE(measure->GetRuler()->IsKeyInProlog());
        EXPECT_EQ(f.Width(), 0) << "nothing drawn";
      }
    }
  }
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath("engraving_percussion_key.png")));
}

// The metronome mark takes the text font's size: its number's digits stand
// about as tall as the expression font's capitals, and the mark's frame
// holds what is drawn.
TEST_F(ScoreEngraving, TheMetronomeMarkTakesTheTextFontsSize) {
  OpenScore("changes");
  std::vector<ECBase*> tempi = Find(doc, 57);
  ASSERT_EQ(tempi.size(), 1u);
  const CRect frame = Frame(tempi[0]);
  ASSERT_GT(frame.Width(), 0);
  int cap = 0;
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    MCExpressionFont::GetExpressionFont()->SelectFont(&dc);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    MCExpressionFont::GetExpressionFont()->DeselectFont(&dc);
    cap = std::abs(tm.tmAscent - tm.tmInternalLeading);
  }
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath("engraving_metronome.png")));
  // The ink around the frame on screen, in twips through the view's scale.
  CRect client = ClientRect(view, tempi[0]);
  const double scale = shot.devicePixelRatio();
  const double twipsPerPixel = (double)frame.Height() / std::max(1, (int)client.Height());
  client.InflateRect(4, 4);
  auto inkRows = [&](int x0, int x1) {
    int top = -1, bottom = -1;
    for (int y = std::max(0, (int)client.top); y < std::min((int)(shot.height() / scale), (int)client.bottom); ++y)
      for (int x = std::max(0, x0); x < std::min((int)(shot.width() / scale), x1); ++x)
        if (qGray(shot.pixel((int)(x * scale), (int)(y * scale))) < 128) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    return top < 0 ? 0 : bottom - top + 1;
  };
  const CRect drawn = ClientRect(view, tempi[0]);
  // The digits: the last third of the mark.
  const int digits = inkRows(drawn.right - drawn.Width() / 3, drawn.right + 2);
  const int all = inkRows(drawn.left - 2, drawn.right + 2);
  std::printf("metronome: frame %ld x %ld twips, cap %d twips, digits %d px, mark %d px (%.1f twips a px)\n",
              (long)frame.Width(), (long)frame.Height(), cap, digits, all, twipsPerPixel);
  EXPECT_NEAR(digits * twipsPerPixel, cap, cap * 0.3) << "digits as tall as the text's capitals";
  EXPECT_LE(all * twipsPerPixel, frame.Height() + 2 * twipsPerPixel) << "the frame holds the mark";
  EXPECT_GE(all, digits);
}

// Grace notes added with the grace tool get room of their own: apart from
// the barline before them and from their note, at a bar start mid-system
// and at a system start.
TEST_F(ScoreEngraving, GraceNotesGetRoomOfTheirOwn) {
  OpenScore("changes");
  view->SetMusicCursor(view->CreateMusicCursor(1500, (ECBase*)nullptr));
  std::vector<ECBase*> notes;
  for (int bar : {2, 3}) {
    ACFindEvents find;
    find.AddEvtType(37);
    find.Apply(conductor->GetMeasure(1, bar));
    notes.push_back(find.GetEvents().GetHead());
  }
  for (ECBase* note : notes) AddGrace(note);
  const int nw = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  for (ECBase* note : notes) {
    std::vector<ECBase*> graces = ChildrenOf(note, 27);
    ASSERT_EQ(graces.size(), 1u) << "one grace note added";
    const CRect host = Frame(note), grace = Frame(graces[0]);
    const int barline = Frame(note->GetAncestor(32, -1)).left;
    int start = barline;
    for (ECBase* mirror : ChildrenOf(note->GetAncestor(32, -1), 35)) start = std::max(start, (int)Frame(mirror).right);
    EXPECT_GE(host.left - grace.right, nw / 2) << "apart from its note";
    EXPECT_GE(grace.left - start, nw) << "apart from the barline or the prolog";
  }
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath("engraving_grace_notes.png")));
}

// A whole-bar rest stands in the middle of its bar's room: between the
// barlines mid-system, and at a system start between the drawn end of the
// prolog's last sign and the barline.
TEST_F(ScoreEngraving, AWholeBarRestIsCentredInItsRoom) {
  OpenScore("rests");
  const std::vector<int> starts = SystemStarts();
  ASSERT_GE(starts.size(), 2u);
  const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  int atStarts = 0, within = 0;
  for (int n = 1; n < conductor->GetMaxMeasureNumber(); ++n) {
    ECBase* measure = conductor->GetMeasure(2, n);
    std::vector<ECBase*> rests = ChildrenOf(measure, 51);
    if (rests.size() != 1) continue;
    const CRect bar = Frame(measure), rest = Frame(rests[0]);
    // The prolog's signs: the first bar's own, a system start's mirrors.
    std::vector<ECBase*> signs = ChildrenOf(measure, 35);
    for (int kind : {14, 29})
      for (ECBase* sign : ChildrenOf(measure, kind))
        if (*sign->GetTime() == *measure->GetTime()) signs.push_back(sign);
    for (ECBase* sign : ChildrenOf(conductor->GetMeasure(0, n), 33)) signs.push_back(sign);
    int start = bar.left;
    for (ECBase* sign : signs) start = std::max(start, (int)Frame(sign).right);
    const bool first = std::find(starts.begin(), starts.end(), n) != starts.end();
    EXPECT_EQ(first, start > bar.left) << "bar " << n << ": a prolog only at a system start";
    ++(first ? atStarts : within);
    EXPECT_NEAR((rest.left + rest.right) / 2, (start + bar.right) / 2, space / 4)
        << "bar " << n << (first ? ", a system start" : "") << ": room " << start << ".." << bar.right << ", rest "
        << rest.left << ".." << rest.right;
  }
  EXPECT_GE(atStarts, 2) << "the first bar and a later system start";
  EXPECT_GE(within, 2);
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath("engraving_whole_rests.png")));
}

// Notes after a clef change take their ledger lines from the clef in force
// at them: every note far from the staff, alone or in a chord, gets one line
// for each two steps beyond the outer line, the count read from where the
// note is drawn.
TEST_F(ScoreEngraving, NotesAfterAClefChangeGetTheirLedgerLines) {
  struct Change {
    int into, bar;
    BYTE type;
  };
  struct Case {
    const char* fixture;
    std::vector<Change> changes;
  };
  const std::vector<Case> cases = {
      // bass by the tool (written into the bar before), treble and alto on
      // the first beat, bass again by the tool
      {"changes", {{4, 5, 3}, {9, 9, 0}, {10, 10, 7}, {11, 12, 3}}},
      // chords: bass from bar 5 on, alto from bar 11
      {"ties", {{4, 5, 3}, {11, 11, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    OpenScore(c.fixture);
    auto start = [&](int n) { return *conductor->GetMeasure(0, n)->GetTime(); };
    for (const Change& change : c.changes) AddClef(change.into, start(change.bar), change.type);
    const int half = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 2;
    int far = 0;
    for (ECBase* note : Find(doc, 37)) {
      auto* data = dynamic_cast<DCsvNotate*>(Data(note));
      ASSERT_NE(data, nullptr);
      // Steps above the top line (y 0 of the measure, y grows upward); the
      // bottom line lies 8 steps below it.
      const int steps = data->GetY(index, 0, 0, 0) / half;
      const int beyond = steps > 0 ? steps : steps < -8 ? -8 - steps : 0;
      const int want = beyond >= 2 ? beyond / 2 : 0;
      if (want) ++far;
      const int bar = conductor->GetMeasureNumberAtTime(*note->GetTime());
      EXPECT_EQ(data->GetLedgerLineCount(), want)
          << "bar " << bar << ", pitch " << (int)data->GetSpelling().GetMidiPitch();
      if (want) {
        EXPECT_EQ(data->GetLedgerLineDirection(), steps > 0 ? 0 : 1) << "bar " << bar;
      }
    }
    EXPECT_GE(far, 8) << "notes beyond the bass and alto staves";
    const QImage shot = Grab(view);
    shot.save(QString::fromStdString(ArtifactPath(std::string("engraving_clef_ledgers_") + c.fixture + ".png")));
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// A grace note whose voice word is not its note's, as a stored document may
// hold it, is drawn as a grace note of its note: its head left of the note
// on the note's staff, its slur from it to the note.
TEST_F(ScoreEngraving, AGraceNoteOfAnotherVoiceIsDrawnWithItsNote) {
  OpenScore("changes");
  view->SetMusicCursor(view->CreateMusicCursor(1500, (ECBase*)nullptr));
  for (int bar : {2, 3}) {
    ACFindEvents find;
    find.AddEvtType(37);
    find.Apply(conductor->GetMeasure(1, bar));
    ECBase* note = find.GetEvents().GetHead();
    AddGrace(note);
    std::vector<ECBase*> graces = ChildrenOf(note, 27);
    ASSERT_EQ(graces.size(), 1u) << "one grace note added";
    if (bar == 2) {
      MCVoiceTrack word;
      word.SetDevice(0);
      word.SetChannel(3);
      graces[0]->SetVoiceTrack(&word);
    } else {
      graces[0]->SetVoiceTrack(15, note->GetTrack());
    }
  }
  const std::string path = g_dir + "/grace-voice.qzm";
  ASSERT_TRUE(doc->DoSave(path.c_str()));
  g_template->CloseAllDocuments(TRUE);
  Pump();
  doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(path.c_str()));
  ASSERT_NE(doc, nullptr);
  view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  view->GetParentFrame()->ActivateFrame(SW_SHOW);
  Pump();
  conductor = view->GetConductor();
  index = (BYTE)view->GetSelectedLayoutIndex();
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath("engraving_grace_other_voice.png")));

  const int nw = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  const int nh = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  for (int bar : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    ACFindEvents find;
    find.AddEvtType(37);
    find.Apply(conductor->GetMeasure(1, bar));
    ECBase* note = find.GetEvents().GetHead();
    std::vector<ECBase*> graces = ChildrenOf(note, 27);
    ASSERT_EQ(graces.size(), 1u);
    ASSERT_NE(graces[0]->GetVoice(), note->GetVoice()) << "the voice word as stored";
    const CRect host = Frame(note), grace = Frame(graces[0]);
    EXPECT_GT(grace.Width(), 0) << "a head drawn";
    EXPECT_LT(grace.right, host.left) << "left of its note";
    EXPECT_LT(host.left - grace.right, 3 * nw) << "beside its note";
    EXPECT_LT(std::abs(grace.CenterPoint().y - host.CenterPoint().y), 4 * nh) << "on its note's staff";
    int slurs = 0;
    for (ECBase* slur : Find(doc, 54)) {
      if (!slur->GetChildren() || slur->GetChildren()->IsEmpty() || slur->GetChildren()->GetHead() != graces[0])
        continue;
      ++slurs;
      const CRect arc = Frame(slur);
      EXPECT_LE(arc.Width(), host.right - grace.left + nw) << "the slur spans the grace note and its note";
      EXPECT_LT(std::abs(arc.CenterPoint().y - host.CenterPoint().y), 4 * nh) << "the slur on its note's staff";
    }
    std::printf("bar %d: grace %ld..%ld, note %ld..%ld, %d slurs\n", bar, (long)grace.left, (long)grace.right,
                (long)host.left, (long)host.right, slurs);
  }
}

// Short drum hits: each is written to its beat, the beats of silence
// between them are plain quarter rests, and a bar without hits of a voice
// has that voice's whole rest inside the staff, the lower voice's hanging
// from the line above the bottom one.
TEST_F(ScoreEngraving, RestsBetweenShortDrumHitsArePlainAndInTheStaff) {
  OpenScore("hits");
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath("engraving_drum_hits.png")));
  ASSERT_EQ(conductor->GetMaxTrackNumber(1), 1);
  auto* drums = dynamic_cast<ECStaff*>(conductor->GetTrack(1, 1, 0));
  ASSERT_NE(drums, nullptr);
  ASSERT_EQ(drums->GetStaffType(), 3);
  const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  int wholes = 0, between = 0;
  for (int n = 1; n <= conductor->GetMaxMeasureNumber(); ++n) {
    ECBase* measure = conductor->GetMeasure(1, n);
    const CRect staff = Frame(measure);
    for (ECBase* r : ChildrenOf(measure, 51)) {
      auto* d = dynamic_cast<DCsvNotate*>(Data(r));
      ASSERT_NE(d, nullptr);
      SCOPED_TRACE(testing::Message() << "bar " << n << ", voice " << r->GetVoice() << ", rest at tick "
                                      << d->GetTickStart(1) << " of " << d->GetTickDuration(1));
      EXPECT_EQ(d->GetTickDuration(1), d->GetValue()) << "a plain rest, no dot";
      EXPECT_FALSE(ChildrenOf(r, 20).size()) << "no dot";
      // A silent beat between hits on the beats: a quarter rest on it.
      if (d->GetValue() != 1024) {
        ++between;
        EXPECT_EQ(d->GetTickStart(1) % 256, 0);
        EXPECT_EQ(d->GetTickDuration(1), 256);
        continue;
      }
      ++wholes;
      // Frames run upward: top is the lower edge, bottom the upper one.
      const CRect rest = Frame(r);
      if (r->GetVoice() == 1) {
        EXPECT_GE(rest.top, staff.top) << "above the bottom line " << staff.top << ": " << rest.top;
        EXPECT_NEAR(rest.bottom, staff.top + space, space / 4) << "hanging from the line above the bottom one";
        EXPECT_EQ(d->GetLedgerLineCount(), 0);
      } else {
        EXPECT_GT(rest.top, staff.bottom) << "the upper voice's above the staff";
      }
    }
  }
  EXPECT_EQ(wholes, 4) << "a whole rest for each voice's silent bars";
  EXPECT_EQ(between, 16) << "two in each bar of each voice with hits";
}

// Staves silent in the first bars of a file of eight tracks (the last on
// the drum channel): each of those bars shows one whole-bar rest, drawn
// after the prolog's signs.
TEST_F(ScoreEngraving, SilentBarsOfAFileOfEightTracksShowWholeBarRests) {
  OpenScore("eight", 50);
  ASSERT_EQ(conductor->GetMaxTrackNumber(1), 8);
  Grab(view).save(QString::fromStdString(ArtifactPath("engraving_eight_tracks.png")));
  PrintOnLetter("engraving_eight_tracks");
  for (int staff : {7, 8})
    for (int bar = 1; bar <= 4; ++bar) {
      SCOPED_TRACE(testing::Message() << "staff " << staff << ", bar " << bar);
      ECBase* measure = conductor->GetMeasure(staff, bar);
      std::vector<ECBase*> rests = ChildrenOf(measure, 51);
      ASSERT_EQ(rests.size(), 1u);
      auto* rest = dynamic_cast<DCsvNotate*>(Data(rests[0]));
      EXPECT_EQ(rest->GetValue(), 1024u) << "a whole-bar rest";
      EXPECT_GT(Frame(rests[0]).Width(), 0) << "drawn";
      // Nothing else of the staff's own after the prolog's signs.
      int prolog = Frame(measure).left;
      for (int kind : {14, 29, 35})
        for (ECBase* sign : ChildrenOf(measure, kind)) prolog = std::max(prolog, (int)Frame(sign).right);
      for (ECBase* meter : ChildrenOf(conductor->GetMeasure(0, bar), 33))
        prolog = std::max(prolog, (int)Frame(meter).right);
      EXPECT_GT(Frame(rests[0]).left, prolog) << "the rest after the prolog";
    }
}

// Ties over a barline: a single note's tie curves away from its stem; the
// ties of a chord curve away from each other, the upper ones above and the
// lower ones below, the top one always above and the bottom one below.
TEST_F(ScoreEngraving, TiesOfAChordCurveAwayFromEachOther) {
  OpenScore("ties");
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath("engraving_chord_ties.png")));
  // The ties by the time of their first note, each with its note's pitch.
  std::map<float, std::vector<std::pair<int, ECBase*>>> held;
  for (ECBase* tie : Find(doc, 60)) {
    ASSERT_TRUE(tie->GetChildren() && !tie->GetChildren()->IsEmpty());
    ECBase* first = tie->GetChildren()->GetHead();
    auto* note = dynamic_cast<DCsvNotate*>(Data(first));
    ASSERT_NE(note, nullptr);
    held[first->GetTime()->GetSeconds()].push_back({note->GetSpelling().GetMidiPitch(), tie});
  }
  ASSERT_EQ(held.size(), 8u) << "one tied chord or note a case";
  for (auto& [at, ties] : held) {
    // Laid out as the user scrolls to it.
    CRect visible = Frame(ties[0].second->GetChildren()->GetHead());
    view->ScrollRectToVisible(visible, 0);
    Pump();
    Grab(view);
    std::sort(ties.begin(), ties.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::string sides, pitches;
    for (auto& [pitch, tie] : ties) {
      sides += dynamic_cast<DCsvTie*>(Data(tie))->GetTieDirection() ? 'v' : '^';
      pitches += std::to_string(pitch) + " ";
    }
    SCOPED_TRACE(testing::Message() << "pitches " << pitches << "tied " << sides << " (low to high)");
    if (ties.size() == 1) {
      auto* note = dynamic_cast<DCsvNotate*>(Data(ties[0].second->GetChildren()->GetHead()));
      EXPECT_EQ(sides, note->GetStemDirection() ? "^" : "v") << "away from the stem";
      continue;
    }
    EXPECT_EQ(sides.front(), 'v') << "the bottom one below";
    EXPECT_EQ(sides.back(), '^') << "the top one above";
    EXPECT_EQ(sides.find("^v"), std::string::npos) << "no lower tie above an upper one";
  }
}

// A crowded first bar: a tempo mark over notes on high ledger lines, a segno
// on the first note, an ending, a chord symbol with its chart at the same
// beat, an accent under a low note with lyrics under the notes, a dynamic
// under the low notes and a staff text over the high ones. Each mark
// is put in with its tool; none of their frames meets another's, nor those
// of the notes and beams of the bar.
TEST_F(ScoreEngraving, MarksOfACrowdedBarDoNotCollide) {
  OpenScore("crowded");
  ECMeasure* bar = conductor->GetMeasure(1, 1);
  ASSERT_NE(bar, nullptr);
  auto notesOf = [&]() {
    ACFindEvents find(1);
    find.AddEvtType(37);
    find.Apply(bar);
    std::vector<ECBase*> out;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) out.push_back(find.GetEvents().GetNext(pos));
    std::sort(out.begin(), out.end(), [](ECBase* a, ECBase* b) { return *a->GetTime() < *b->GetTime(); });
    return out;
  };
  std::vector<ECBase*> notes = notesOf();
  ASSERT_EQ(notes.size(), 4u);
  auto useTool = [&](ECBase* prototype, CPoint at, const std::function<void()>& then = nullptr) {
    UseTool(prototype, at, then);
  };
  const CPoint first = Head(view, notes[0]);
  const CRect barRect = ClientRect(view, bar);
  useTool(new ECTempo, CPoint(first.x, first.y - 20));
  useTool(new ECFlowControl(3), CPoint(first.x, barRect.CenterPoint().y));
  // The tempo mark and the segno as they stand before the ending comes.
  auto frameOf = [&](int kind) {
    for (ECBase* e : Find(doc, kind))
      if (kind != 24 || static_cast<ECFlowControl*>(e)->GetFlowControlType() == 3) return Frame(e);
    return CRect();
  };
  const CRect tempoAlone = frameOf(57), segnoAlone = frameOf(24);
  const int steps = doc->GetBaseEvent()->GetUndoCount();
  useTool(new ECFlowControl(2), CPoint(barRect.left + 4, barRect.CenterPoint().y));
  {
    // The chord dialog opens on the click; OK takes what it shows.
    Answer ok("Insert Chord", [](HWND box) { ::SendMessage(box, WM_COMMAND, IDOK, 0); });
    auto* chord = new ECChordSymbol(4, 0, 4, 3);
    chord->SetChordQuality("maj7");
    useTool(chord, CPoint(first.x, first.y - 8));
    ASSERT_EQ(ok.count, 1) << "the chord dialog opened";
  }
  useTool(new ECAccent(2), Head(view, notes[2]));
  notes = notesOf();
  // A dynamic under the low notes and a staff text over the high ones.
  const std::string tree = structure::Picture(doc->GetBaseEvent()).text;
  std::map<ECBase*, CRect> placed;
  for (int kind : {57, 24, 30, 13, 0})
    for (ECBase* e : Find(doc, kind)) placed[e] = Frame(e);
  useTool(new ECDynamic(2, MCTime(0.0f)), CPoint(Head(view, notes[2]).x, barRect.bottom + 4));
  ASSERT_EQ(Find(doc, 21).size(), 1u) << "the dynamic tool added one";
  const auto key = [this](QWidget* box, Qt::Key k, const QString& text) {
    PfSetPreTranslateHook([](MSG* m) -> BOOL { return CWnd::WalkPreTranslateTree(nullptr, m); });
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier, text));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, k, Qt::NoModifier, text));
    Pump();
    PfSetPreTranslateHook(nullptr);
  };
  useTool(new ECText(0, CString()), Head(view, notes[1]) - CPoint(0, 8), [&] {
    auto* tool = dynamic_cast<CTextCursor*>(view->GetMusicCursor());
    ASSERT_TRUE(tool && tool->GetTextEdit()) << "the text box opens";
    QWidget* box = PfWindowWidget(tool->GetTextEdit()->m_hWnd);
    for (const char* c = "dolce"; *c; ++c) key(box, (Qt::Key)QChar::fromLatin1(*c).toUpper().unicode(), QString(*c));
    key(box, Qt::Key_Return, "\r");
  });
  ASSERT_EQ(Find(doc, 59).size(), 1u) << "the text tool added one";
  const std::string withBoth = structure::Picture(doc->GetBaseEvent()).text;

  std::vector<Placed> marks, ink;
  const MCTime start = *bar->GetTime(), end = *conductor->GetMeasure(1, 2)->GetTime();
  for (int kind : {57, 24, 30, 21, 59})
    for (ECBase* e : Find(doc, kind))
      if (!(*e->GetTime() < start) && *e->GetTime() < end && Data(e)) marks.push_back({kind, e, Frame(e)});
  for (ECBase* e : ChildrenOf(bar, 13)) marks.push_back({13, e, Frame(e)});
  for (ECBase* note : notes) {
    for (ECBase* e : ChildrenOf(note, 0)) marks.push_back({0, e, Frame(e)});
    ink.push_back({37, note, Frame(note)});
  }
  for (int kind : {7, 12, 51}) {
    ACFindEvents find(1);
    find.AddEvtType(kind);
    find.Apply(bar);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* e = find.GetEvents().GetNext(pos);
      ink.push_back({kind, e, Frame(e)});
    }
  }
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath("engraving_crowded_bar.png")));
  ASSERT_GE(SystemStarts().size(), 2u) << "the score runs over more than one line";
  for (const std::string& met : LinesThatMeet()) ADD_FAILURE() << met;

  std::map<int, int> count;
  for (const Placed& m : marks) count[m.kind] += m.frame.Width() != 0 || m.frame.Height() != 0;
  EXPECT_EQ(count[57], 1) << "a tempo mark";
  EXPECT_EQ(count[24], 2) << "a segno and an ending";
  EXPECT_EQ(count[13], 1) << "a chord symbol";
  EXPECT_EQ(count[0], 1) << "an accent";
  EXPECT_EQ(count[30], 4) << "four lyrics";
  EXPECT_EQ(count[21], 1) << "a dynamic";
  EXPECT_EQ(count[59], 1) << "a staff text";
  for (size_t i = 0; i < marks.size(); ++i) {
    for (size_t j = i + 1; j < marks.size(); ++j)
      EXPECT_FALSE(Meet(marks[i].frame, marks[j].frame)) << Show(marks[i]) << " meets " << Show(marks[j]);
    for (const Placed& p : ink) EXPECT_FALSE(Meet(marks[i].frame, p.frame)) << Show(marks[i]) << " meets " << Show(p);
  }
  EXPECT_GT(std::min(frameOf(24).top, frameOf(24).bottom), std::min(segnoAlone.top, segnoAlone.bottom))
      << "the ending took the segno's place";

  // Undone the text and the dynamic, the tree is as it was and every other
  // mark stands where it stood; redone, they are back.
  ASSERT_EQ(doc->GetBaseEvent()->GetUndoCount(), steps + 5);
  auto menu = [this](int command, int times) {
    for (int i = 0; i < times; ++i) {
      view->GetParentFrame()->SendMessage(WM_COMMAND, command, 0);
      Pump();
    }
  };
  menu(ID_EDIT_UNDO, 2);
  EXPECT_EQ(structure::Picture(doc->GetBaseEvent()).text, tree);
  for (const auto& [e, frame] : placed)
    EXPECT_TRUE(Frame(e) == frame) << "kind " << e->GetEventId() << " at " << Frame(e).bottom << ", was "
                                   << frame.bottom;
  menu(ID_EDIT_REDO, 2);
  EXPECT_EQ(structure::Picture(doc->GetBaseEvent()).text, withBoth);
  EXPECT_EQ(Find(doc, 21).size() + Find(doc, 59).size(), 2u);
  menu(ID_EDIT_UNDO, 2);

  // Undone the accent, the chord symbol and the ending: the tempo mark and
  // the segno stand where they stood before the ending came.
  menu(ID_EDIT_UNDO, 3);
  ASSERT_TRUE(Find(doc, 13).empty()) << "the chord symbol undone";
  for (ECBase* e : Find(doc, 24))
    ASSERT_NE(static_cast<ECFlowControl*>(e)->GetFlowControlType(), 2) << "the ending undone";
  auto bottom = [](const CRect& r) { return std::min(r.top, r.bottom); };
  EXPECT_TRUE(frameOf(57) == tempoAlone) << "tempo mark at " << bottom(frameOf(57)) << ", was " << bottom(tempoAlone);
  EXPECT_TRUE(frameOf(24) == segnoAlone) << "segno at " << bottom(frameOf(24)) << ", was " << bottom(segnoAlone);
}

// The marks above a staff whose notes climb high over ledger lines, each put
// in with its tool: the file's tempo mark over bar 1's A6, a segno on
// bar 2's first note, a coda on bar 3's, a first ending over bar 3 and a
// second over bar 4, each with a chord symbol on its first beat, and the
// measure numbers; the score's title above it all. Every mark's frame keeps
// some room from every other's and from each note's and accidental's. The
// view and the printed first page are kept as pictures.
TEST_F(ScoreEngraving, MarksAboveHighNotesKeepClearOfThemAndOfEachOther) {
  OpenScore("collide");
  auto firstNote = [&](int n) {
    ACFindEvents find(1);
    find.AddEvtType(37);
    find.Apply(conductor->GetMeasure(1, n));
    ECBase* first = nullptr;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* e = find.GetEvents().GetNext(pos);
      if (!first || *e->GetTime() < *first->GetTime()) first = e;
    }
    return first;
  };
  // What is clicked is scrolled into the window first, as the user scrolls
  // to it (the small window of screen scale 2 shows bar 1 only), with a
  // margin: the view brings in the frame's first corner, and a head right
  // at the view's edge would lie under its scroll bar.
  auto shown = [&](ECBase* e) {
    CRect frame = Frame(e);
    view->ScrollRectToVisible(frame, 20);
    Pump();
    return e;
  };
  auto barRect = [&](int n) { return ClientRect(view, shown(conductor->GetMeasure(1, n))); };
  for (int bar : {2, 3}) {
    const int y = barRect(bar).CenterPoint().y;
    UseTool(new ECFlowControl(bar + 1), CPoint(Head(view, shown(firstNote(bar))).x, y));
  }
  for (int number : {1, 2}) {
    auto* ending = new ECFlowControl(2);
    ending->SetEndingNumber(number);
    const CRect bar = barRect(2 + number);
    UseTool(ending, CPoint(bar.left + 4, bar.CenterPoint().y));
    Answer ok("Insert Chord", [](HWND box) { ::SendMessage(box, WM_COMMAND, IDOK, 0); });
    auto* chord = new ECChordSymbol(4, 0, 4, number == 1 ? 3 : 1);
    chord->SetChordQuality("maj7");
    const CPoint head = Head(view, shown(firstNote(2 + number)));
    UseTool(chord, CPoint(head.x, head.y - 8));
    ASSERT_EQ(ok.count, 1) << "the chord dialog opened";
  }
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath(AtScale("engraving_marks_above"))));
  // Printed: the PDF's first page is kept as a picture.
  g_markPdf = g_dir + "/marks_above.pdf";
  remove(g_markPdf.c_str());
  PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerPrintToPdf);
  view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
  PfSetCommonDialogHook(old);
  Pump();
  EXPECT_EQ(system(("pdftoppm -r 150 -png -singlefile -f 1 -l 1 '" + g_markPdf + "' '" +
                    ArtifactPath("engraving_marks_above_printed") + "'")
                       .c_str()),
            0)
      << "the PDF is read";

  std::vector<Placed> marks, ink;
  std::map<int, int> count;
  auto add = [&](std::vector<Placed>& to, int kind, ECBase* e, const CRect& frame) {
    if (frame.Width() == 0 && frame.Height() == 0) return;
    to.push_back({kind, e, frame});
    ++count[kind];
  };
  for (int kind : {57, 24, 59, 13})
    for (ECBase* e : Find(doc, kind)) {
      DCsvBase* d = Data(e);
      if (!d || d->IsHidden()) continue;
      if (kind == 24 && static_cast<ECFlowControl*>(e)->GetFlowControlType() < 2) continue;  // barlines
      add(marks, kind, e, Frame(e));
    }
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    for (int n = 1; n <= conductor->GetMaxMeasureNumber(); ++n) {
      auto* column = dynamic_cast<DCsvConductorMeasure*>(Data(conductor->GetMeasure(0, n)));
      CRect box = column->GetMeasureNumberBox(&dc);
      box.NormalizeRect();
      add(marks, 16, conductor->GetMeasure(0, n), box);
    }
  }
  for (int kind : {37, 1})
    for (ECBase* e : Find(doc, kind)) add(ink, kind, e, Frame(e));
  EXPECT_EQ(count[57], 1) << "the file's tempo mark";
  EXPECT_EQ(count[24], 4) << "a segno, a coda and two endings";
  EXPECT_EQ(count[13], 2) << "two chord symbols";
  EXPECT_GE(count[16], 4) << "measure numbers";
  EXPECT_GE(count[1], 3) << "the sharps of bars 2-4";
  // Apart by an eighth of a staff space at least: ink that touches is not.
  const int room = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 8;
  for (size_t i = 0; i < marks.size(); ++i) {
    CRect near = marks[i].frame;
    near.InflateRect(room, room);
    for (size_t j = i + 1; j < marks.size(); ++j)
      EXPECT_FALSE(Meet(near, marks[j].frame)) << Show(marks[i]) << " meets " << Show(marks[j]);
    for (const Placed& p : ink) EXPECT_FALSE(Meet(near, p.frame)) << Show(marks[i]) << " meets " << Show(p);
  }
}

// Two lines on one staff: where one rests, its rest moves off the other
// line's notes and beam by whole staff spaces, away from the staff's middle.
TEST_F(ScoreEngraving, RestsOfOneVoiceStandClearOfTheOtherVoice) {
  OpenScore("voices");
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath("engraving_voice_rests.png")));
  const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  int rests = 0, beams = 0;
  for (int n = 1; n <= 4; ++n) {
    ECMeasure* bar = conductor->GetMeasure(1, n);
    ASSERT_NE(bar, nullptr);
    auto* measure = dynamic_cast<DCsvMeasure*>(Data(bar));
    ASSERT_TRUE(measure && measure->GetNumberOfVoices() == 2) << "bar " << n << " holds two lines";
    std::vector<ECBase*> found[3];
    int k = 0;
    for (int kind : {51, 7, 37}) {
      ACFindEvents find(1);
      find.AddEvtType(kind);
      find.Apply(bar);
      for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) found[k].push_back(find.GetEvents().GetNext(pos));
      ++k;
    }
    beams += (int)found[1].size();
    for (ECBase* rest : found[0]) {
      const int voice = rest->GetVoice();
      ++rests;
      const CRect r = Frame(rest);
      SCOPED_TRACE(testing::Message() << "bar " << n << ", rest of voice " << voice << " at " << r.bottom << ".."
                                      << r.top);
      const int off = Data(rest)->GetY(index, 0, 0, 0) - measure->GetYPositionForRest(voice, 0);
      EXPECT_EQ(off % space, 0) << "moved by whole staff spaces: " << off;
      for (int kind : {1, 2})
        for (ECBase* other : found[kind]) {
          ECBase* first = kind == 1 && other->GetChildren() ? other->GetChildren()->GetHead() : other;
          if (!first || first->GetVoice() == voice) continue;
          EXPECT_FALSE(Meet(r, Frame(other)))
              << (kind == 1 ? "beam" : "note") << " at " << Frame(other).bottom << ".." << Frame(other).top;
        }
    }
  }
  EXPECT_GE(rests, 4) << "a rest in each bar";
  EXPECT_GE(beams, 4) << "beamed eighths in each bar";
  // What hangs below a line keeps clear of the line below.
  ASSERT_GE(SystemStarts().size(), 2u) << "the score runs over more than one line";
  for (const std::string& met : LinesThatMeet()) ADD_FAILURE() << met;
}

// Two lines on one staff a second apart at the same time: the lower line's
// note (stem down, beamed) stands a notehead's width right of the upper
// one's, so that the heads do not merge, and its bar makes the room: no two
// notes of a bar meet. A third apart the heads stay one above the other.
TEST_F(ScoreEngraving, NotesOfTwoVoicesASecondApartStandSideBySide) {
  OpenScore("seconds");
  Grab(view).save(QString::fromStdString(ArtifactPath("engraving_voice_seconds.png")));
  int pairs = 0;
  for (int n = 1; n <= 2; ++n) {
    ECMeasure* bar = conductor->GetMeasure(1, n);
    ASSERT_NE(bar, nullptr);
    auto* measure = dynamic_cast<DCsvMeasure*>(Data(bar));
    ASSERT_TRUE(measure && measure->GetNumberOfVoices() == 2) << "bar " << n << " holds two lines";
    ACFindEvents find(1);
    find.AddEvtType(37);
    find.Apply(bar);
    std::vector<ECBase*> notes;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) notes.push_back(find.GetEvents().GetNext(pos));
    ASSERT_GE(notes.size(), 6u);
    for (size_t i = 0; i < notes.size(); ++i)
      for (size_t j = i + 1; j < notes.size(); ++j) {
        ECBase *a = notes[i], *b = notes[j];
        const CRect fa = Frame(a), fb = Frame(b);
        SCOPED_TRACE(testing::Message() << "bar " << n << ", notes at " << fa.left << ".." << fa.right << " and "
                                        << fb.left << ".." << fb.right);
        const int second = n == 1;
        if (a->GetVoice() == b->GetVoice() || !(*a->GetTime() == *b->GetTime())) {
          EXPECT_FALSE(Meet(fa, fb));
          continue;
        }
        auto* da = dynamic_cast<DCsvNote*>(Data(a));
        auto* db = dynamic_cast<DCsvNote*>(Data(b));
        ASSERT_TRUE(da && db);
        if (db->GetSpelling().GetMidiPitch() > da->GetSpelling().GetMidiPitch()) {
          std::swap(a, b);
          std::swap(da, db);
        }
        // a above, b below.
        EXPECT_EQ(db->GetStemDirection(), 1) << "the lower line's stem goes down";
        EXPECT_EQ(da->GetStemDirection(), 0) << "the upper line's stem goes up";
        const int shift = Data(b)->GetX(index, 1, 0, 0) - Data(a)->GetX(index, 1, 0, 0);
        if (second) {
          EXPECT_FALSE(Meet(fa, fb));
          EXPECT_NEAR(Frame(b).left, Frame(a).right, 2) << "a second: the lower head just right of the upper";
        } else {
          EXPECT_EQ(shift, 0) << "a third: one above the other";
        }
        ++pairs;
      }
  }
  EXPECT_EQ(pairs, 4) << "two seconds and two thirds";
}

// Lines that reach far above and below their staff: where a page cannot make
// the room they need between them, its last lines go on to the next page,
// and the pages after follow. No line meets the next, each stays within its
// page's margins, and the score takes more pages than lines of the page's
// own height would.
TEST_F(ScoreEngraving, APageWithoutRoomHandsItsLastLinesOn) {
  OpenScore("deep", 50);
  ASSERT_TRUE(view->GetSelectedLayout()->IsPageLayout());
  ExpectLinesHandedOn("engraving_deep");
}

// Which bars each line of each page holds, and where it stands on its page.
std::string PageLines(CGrafton* view, ECConductor* conductor) {
  MCLayout* layout = view->GetSelectedLayout();
  std::ostringstream out;
  for (int p = 0; p < layout->GetNumberOfPages(); ++p) {
    MCPage* page = layout->GetPage(p, 0);
    out << "page " << p + 1 << ":";
    for (int s = 0; s < page->GetSystemsPerPage(1); ++s) {
      MCSystem* system = page->GetSystem(s, 0);
      MCTime t = *system->GetTime();
      out << " [bar " << conductor->GetConductorStaff()->GetMeasureNumberAtTime(t) << " x"
          << system->GetNumberOfMeasures() << " at " << system->GetPosition().y << " h " << system->GetSystemSize().cy
          << "]";
    }
    out << "\n";
  }
  return out.str();
}

// The first line where two texts differ, for the message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l, r;
  for (int line = 1;; ++line) {
    const bool more = (bool)std::getline(x, l), other = (bool)std::getline(y, r);
    if (!more && !other) return "none";
    if (!more || !other || l != r) return "line " + std::to_string(line) + ":\n  " + l + "\n  " + r;
  }
}

// A page that handed a line on for an edit takes it back when the edit is
// undone: Undo gives back the pages' lines and the tree as they were before
// the edit, Redo those and every element's place as they were after it.
TEST_F(ScoreEngraving, UndoGivesBackTheLinesAPageHandedOn) {
  // At the zoom it opened at: the passes place at the same pixels.
  OpenScore("deep", 100);
  ECPerformance* perf = doc->GetBaseEvent();
  MCLayout* layout = view->GetSelectedLayout();
  ASSERT_GE(layout->GetNumberOfPages(), 2);
  auto state = [&] { return PageLines(view, conductor) + structure::Picture(perf).text; };
  auto dump = [&](const std::string& name) {
    const std::string text = DumpDisplayData(perf, index);
    std::ofstream(ArtifactPath("handed_on_undo_" + name + ".txt"), std::ios::binary) << text;
    // The first page's foot as it shows.
    const CRect paper = layout->GetPageRect(0, -1, -1);
    CRect foot(paper.left, paper.bottom + 200, paper.left + 200, paper.bottom);
    view->ScrollRectToVisible(foot, 0);
    Pump();
    Grab(view).save(QString::fromStdString(ArtifactPath("handed_on_undo_" + name + ".png")));
    return text;
  };
  const std::string before = state(), beforeDump = dump("before");
  const int held = layout->GetPage(0, 0)->GetSystemsPerPage(1);
  // The high notes of the first page's lines, raised a step at a time
  // (Ctrl+Up) until the page has no room for its last line.
  const MCTime second = *layout->GetPage(1, 0)->GetTime();
  CTypedPtrList<MCEventList, ECBase*> high;
  for (ECBase* note : Find(doc, 37)) {
    auto* midi = dynamic_cast<DCsqMidi*>(note->GetData(0, 0));
    if (midi && midi->GetMidiData().GetDataByte1() > 90 && *note->GetTime() < second) high.AddTail(note);
  }
  ASSERT_GT(high.GetCount(), 0);
  auto* select = new SCSelection(1701, &high);
  select->Apply(perf);
  Pump();
  const int steps = perf->GetCommandMgr().GetUndoCount();
  QWidget* widget = PfClientWidget(view->m_hWnd);
  ASSERT_NE(widget, nullptr);
  // A press moves a note a half step: the room runs out after more presses
  // than the ten steps kept by default.
  const int levels = MCCommandMgr::GetUndoLevels();
  MCCommandMgr::SetUndoLevels(100);
  struct Restore {
    int levels;
    ~Restore() { MCCommandMgr::SetUndoLevels(levels); }
  } restore{levels};
  int presses = 0;
  while (layout->GetPage(0, 0)->GetSystemsPerPage(1) >= held && presses < 40) {
    view->SetFocus();
    QTest::keyPress(widget, Qt::Key_Up, Qt::ControlModifier);
    Pump();
    QTest::keyRelease(widget, Qt::Key_Up, Qt::ControlModifier);
    Pump();
    ++presses;
  }
  ASSERT_EQ(perf->GetCommandMgr().GetUndoCount(), steps + presses) << "a step each";
  ASSERT_LT(layout->GetPage(0, 0)->GetSystemsPerPage(1), held) << "the first page handed a line on";
  const std::string after = state(), afterDump = dump("after");
  std::printf("%d steps up:\n%s", presses, PageLines(view, conductor).c_str());
  auto command = [&](UINT id) {
    for (int i = 0; i < presses; ++i) {
      view->GetParentFrame()->SendMessage(WM_COMMAND, id, 0);
      Pump();
    }
  };
  // Each Undo gives back every element's place and frame as the opening laid
  // them out (the bars give back the room of the sharps the edit added); the
  // raised notes stay selected, so their flags are left out.
  const auto places = [](const std::string& text) { return std::regex_replace(text, std::regex(" f=[0-9a-f]+"), ""); };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    command(ID_EDIT_UNDO);
    const std::string undone = state(), text = dump("undone");
    EXPECT_TRUE(undone == before) << "undo: " << FirstDifference(before, undone);
    EXPECT_TRUE(places(text) == places(beforeDump)) << "undo: " << FirstDifference(places(beforeDump), places(text));
    command(ID_EDIT_REDO);
    const std::string redone = state(), redoneDump = dump("redone");
    EXPECT_TRUE(redone == after) << "redo: " << FirstDifference(after, redone);
    EXPECT_TRUE(redoneDump == afterDump) << "redo: " << FirstDifference(afterDump, redoneDump);
  }
}

// The room each division of a staff measure's ruler holds: the widest
// claims fed to it, left and right of its notes.
std::string BarClaims(ECConductor* conductor, int bar) {
  auto* data = dynamic_cast<DCsvMeasure*>(Data(conductor->GetMeasure(1, bar)));
  MCRuler* ruler = data ? data->GetRuler() : nullptr;
  if (!ruler) return "no ruler";
  std::ostringstream out;
  for (int g = 0; g < ruler->GetNumberOfRulerGroups(); ++g) {
    const MCRuler::RulerGroup& group = ruler->GetRulerGroup()[g];
    for (int i = 0; i < group.GetCount(); ++i)
      if (const MCRuler::RulerDiv& div = group.m_divs[i]; div.GetOccupied())
        out << "group " << g << " tick " << div.GetTick() << ": left " << div.GetLeftWidth() << " right "
            << div.GetRightWidth() << "\n";
  }
  return out.str();
}

// The x and width of each bar of the line that holds a bar.
std::string LineBars(ECConductor* conductor, BYTE index, int bar) {
  const auto column = [&](int n) { return dynamic_cast<DCsvConductorMeasure*>(Data(conductor->GetMeasure(0, n))); };
  if (!column(bar)) return "no bar";
  const int y = column(bar)->GetY(index, 0, 0, 0);
  std::ostringstream out;
  for (int n = 1; n <= conductor->GetMaxMeasureNumber(); ++n)
    if (DCsvConductorMeasure* data = column(n); data && data->GetY(index, 0, 0, 0) == y)
      out << "bar " << n << " at " << data->GetX(index, 0, 0, 0) << " width " << data->GetWidth() << "\n";
  return out.str();
}

// A sign the spelling drops gives its room back to its bar: the F#4 raised
// to G4 (Ctrl+Up) leaves the F4 after it no natural, and the bar's ruler
// then holds the room a score opened with G4 F4 holds. The bar narrows and
// its line is fitted again as the opening fits it: a full line, and the
// last line, which has room to spare.
TEST_F(ScoreEngraving, ADroppedNaturalGivesItsRoomBack) {
  const struct Case {
    const char *edited, *fresh;
    int bar;
  } cases[] = {{"respell", "respelt", 1}, {"respell_last", "respelt_last", 4}, {"respell_chord", "respelt_chord", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edited);
    OpenScore(c.fresh);
    ASSERT_TRUE(Find(doc, 1).empty()) << "G4 F4 show no sign";
    const std::string fresh = BarClaims(conductor, c.bar), freshLine = LineBars(conductor, index, c.bar);
    Grab(view).save(QString::fromStdString(ArtifactPath(std::string(c.fresh) + ".png")));
    g_template->CloseAllDocuments(TRUE);
    Pump();
    OpenScore(c.edited);
    ASSERT_EQ(Find(doc, 1).size(), 2u) << "F#4 F4: a sharp and a natural";
    const std::string opened = BarClaims(conductor, c.bar), openedLine = LineBars(conductor, index, c.bar);
    const auto key = [](ECBase* note) {
      auto* midi = dynamic_cast<DCsqMidi*>(note->GetData(0, 0));
      return midi ? midi->GetMidiData().GetDataByte1() : 0;
    };
    std::vector<ECBase*> sharp;
    for (ECBase* note : Find(doc, 37))
      if (key(note) == 66) sharp.push_back(note);
    ASSERT_EQ(sharp.size(), 1u);
    ECBase* note = sharp.front();
    CTypedPtrList<MCEventList, ECBase*> first;
    first.AddTail(note);
    auto* select = new SCSelection(1701, &first);
    select->Apply(doc->GetBaseEvent());
    Pump();
    QWidget* widget = PfClientWidget(view->m_hWnd);
    ASSERT_NE(widget, nullptr);
    view->SetFocus();
    QTest::keyPress(widget, Qt::Key_Up, Qt::ControlModifier);
    Pump();
    QTest::keyRelease(widget, Qt::Key_Up, Qt::ControlModifier);
    Pump();
    ASSERT_EQ(key(note), 67) << "raised to G4";
    ASSERT_TRUE(Find(doc, 1).empty()) << "the natural goes";
    Grab(view).save(QString::fromStdString(ArtifactPath(std::string(c.edited) + "_edited.png")));
    EXPECT_NE(opened, fresh) << "the signs claim room";
    EXPECT_EQ(BarClaims(conductor, c.bar), fresh);
    EXPECT_NE(openedLine, freshLine) << "the signs widen their bar";
    EXPECT_EQ(LineBars(conductor, index, c.bar), freshLine);
    // Undo gives the signs back (the bar keeps its width while they fit in
    // it); Redo drops them again, and the bar narrows again.
    view->GetParentFrame()->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    Pump();
    ASSERT_EQ(Find(doc, 1).size(), 2u) << "undone";
    view->GetParentFrame()->SendMessage(WM_COMMAND, ID_EDIT_REDO, 0);
    Pump();
    ASSERT_TRUE(Find(doc, 1).empty()) << "redone";
    EXPECT_EQ(LineBars(conductor, index, c.bar), freshLine) << "redone";
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// The same score laid out for one paper and printed on another: the
// printer's layout, made for the printed page, hands lines on as the
// screen's does, and the PDF holds all its pages. Letter on A4 gains room,
// A4 (chosen in File > Print Setup) on Letter loses some, Letter on A5 takes
// more pages than the screen's layout has.
TEST_F(ScoreEngraving, PrintedOnOtherPaperAPageHandsItsLastLinesOn) {
  struct Case {
    const char* name;
    short laidOut;  // 0: the layout's own, Letter
    SIZE printed;   // tenths of a millimetre
    CSize page;     // twips, as the printer's pixels give it
  } cases[] = {{"letter_on_a4", 0, {2100, 2970}, {11906, -16838}},
               {"a4_on_letter", DMPAPER_A4, {2159, 2794}, {12240, -15840}},
               {"letter_on_a5", 0, {1480, 2100}, {8391, -11906}}};
  // The printer's settings as they were, put back after each print.
  PRINTDLG defaults{};
  ASSERT_TRUE(g_app->GetPrinterDeviceDefaults(&defaults) && defaults.hDevMode);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenScore("deep", 50);
    const DEVMODE kept = *(DEVMODE*)GlobalLock(defaults.hDevMode);
    GlobalUnlock(defaults.hDevMode);
    PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerPaper);
    if (c.laidOut) {
      g_setupPaper = c.laidOut;
      view->SendMessage(WM_COMMAND, ID_FILE_PRINT_SETUP, 0);
      Pump();
    }
    ASSERT_EQ(view->GetSelectedLayout()->GetPaperSize(), c.laidOut ? c.laidOut : DMPAPER_LETTER);
    const CSize before = view->GetSelectedLayout()->GetPageSize();
    g_printPdf = g_dir + "/deep_" + c.name + ".pdf";
    remove(g_printPdf.c_str());
    g_printPaper = c.printed;
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    PfSetCommonDialogHook(old);
    Pump();
    *(DEVMODE*)GlobalLock(defaults.hDevMode) = kept;
    GlobalUnlock(defaults.hDevMode);
    // The layout the printer made stays: its page differs from the last one.
    const CSize page = view->GetSelectedLayout()->GetPageSize();
    EXPECT_NE(page, before);
    EXPECT_NEAR(page.cx, c.page.cx, 10);
    EXPECT_NEAR(page.cy, c.page.cy, 10);
    const int pages = ExpectLinesHandedOn("engraving_deep_" + std::string(c.name));
    FILE* info = popen(("pdfinfo '" + g_printPdf + "' 2>/dev/null | sed -n 's/^Pages: *//p'").c_str(), "r");
    ASSERT_NE(info, nullptr);
    int printed = -1;
    if (fscanf(info, "%d", &printed) != 1) printed = -1;
    pclose(info);
    EXPECT_EQ(printed, pages) << "pages in the PDF";
    for (int p = 1; p <= printed; ++p)
      EXPECT_EQ(system(("pdftoppm -r 60 -png -singlefile -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" +
                        g_printPdf + "' '" +
                        ArtifactPath("engraving_deep_" + std::string(c.name) + "_printed_" + std::to_string(p)) + "'")
                           .c_str()),
                0);
    doc->OnCloseDocument();
    doc = nullptr;
    Pump();
  }
}

// Clef changes on both staves of a treble and bass score, alone and with a
// key, a meter or both changing at the same barline, before a bar starting
// with a note, a chord or a rest: mid-system each clef stands in its own
// room before the barline, at a system start in the prolog; then come the
// key, the meter and the bar's first element, in that order, none drawn
// over another, the first element at least half a notehead from the last
// sign.
TEST_F(ScoreEngraving, ClefChangesWithKeysAndMetersKeepTheirOrderOnEveryStaff) {
  // Written as the clef tool writes them (into the bar before, at the
  // barline), on the bar's first beat, or the one on one staff, the other
  // on the other.
  struct Way {
    const char* name;
    bool before[2];
  };
  for (const Way& way :
       {Way{"by the tool", {true, true}}, Way{"on the first beat", {false, false}}, Way{"both ways", {true, false}}}) {
    SCOPED_TRACE(way.name);
    OpenScore("clefs");
    ASSERT_EQ(conductor->GetMaxTrackNumber(1), 2);
    const std::string name =
        std::string("engraving_clef_key_meter_") + (way.before[0] ? "t" : "b") + (way.before[1] ? "t" : "b");
    // Printed as laid out: the printer's layout is checked.
    ExpectClefChangesInTheirOwnRoom(way.before, name, [&] { PrintOnLetter(name); });
    // Saved and opened again: laid out afresh.
    const std::string path = g_dir + "/" + name + ".qzm";
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    g_template->CloseAllDocuments(TRUE);
    // The steps that fell off the undo list go, as the program's idle time lets them.
    MCCommandMgr::OnIdle();
    Pump();
    doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr);
    view = ShowMaximised(doc, 100);
    conductor = view->GetConductor();
    index = (BYTE)view->GetSelectedLayoutIndex();
    ExpectClefChangesInTheirOwnRoom(way.before, name + "_opened", nullptr);
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// A tie continued on the next system starts there after the prolog's
// clef and key, as a slur's piece does, and runs on to its note: the piece
// stands right of the signs drawn at the system's start, clear of the bar
// number above them, and is at least a notehead long.
TEST_F(ScoreEngraving, ATieContinuedOnTheNextSystemStartsAfterTheProlog) {
  OpenScore("tiedover");
  const int hw = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  Grab(view).save(QString::fromStdString(ArtifactPath("engraving_tie_continued.png")));
  PrintOnLetter("engraving_tie_continued");
  const std::vector<int> starts = SystemStarts();
  ASSERT_GE(starts.size(), 3u);
  int continued = 0;
  for (ECBase* tie : Find(doc, 60)) {
    auto* data = dynamic_cast<DCsvTie*>(Data(tie));
    ASSERT_NE(data, nullptr);
    if (data->GetSplitSize() < 2) continue;
    ++continued;
    ECBase* note = tie->GetChildren()->GetTail();
    ECBase* measure = note->GetAncestor(32, -1);
    const int bar = conductor->GetMeasureNumberAtTime(*measure->GetTime());
    SCOPED_TRACE(testing::Message() << "tied into bar " << bar);
    EXPECT_TRUE(std::count(starts.begin(), starts.end(), bar)) << "a system start";
    int prolog = Frame(measure).left;
    for (ECBase* mirror : ChildrenOf(measure, 35)) prolog = std::max(prolog, (int)Frame(mirror).right);
    CRect piece;
    data->GetVirtualFrame(index, &piece, 0, 0, 1);
    piece.NormalizeRect();
    const CRect head = Frame(note);
    EXPECT_GE(piece.left, prolog) << "after the prolog's signs";
    EXPECT_LE(piece.left - prolog, hw / 2) << "right after them";
    EXPECT_GE(piece.Width(), 3 * hw / 2) << "a piece, not a stub";
    EXPECT_LE(piece.right, head.right) << "ends at its note";
  }
  EXPECT_GE(continued, 2) << "ties over system breaks";
}

// Where the notes of one staff reach down to the notes the staff below
// reaches up with, the line gives the lower staff more room: the frames of
// the notes, chords, beams and rests of the two staves in a line keep half
// a staff space apart. Lines whose staves clear keep the layout's room.
TEST_F(ScoreEngraving, StavesOfALineKeepClearOfEachOther) {
  OpenScore("staves", 50);
  MCLayout* layout = view->GetSelectedLayout();
  ASSERT_TRUE(layout->IsPageLayout());
  ASSERT_EQ(conductor->GetMaxTrackNumber(1), 2);
  const std::vector<int> starts = SystemStarts();
  ASSERT_GE(starts.size(), 3u);
  auto lineOf = [&](const MCTime& t) {
    int line = -1;
    for (size_t i = 0; i < starts.size(); ++i)
      if (!(t < *conductor->GetMeasure(0, starts[i])->GetTime())) line = (int)i;
    return line;
  };
  // The frames of what each staff draws, by line.
  std::vector<std::vector<CRect>> ink[2];
  for (int t = 1; t <= 2; ++t) {
    ink[t - 1].resize(starts.size());
    std::function<void(ECBase*)> walk = [&](ECBase* e) {
      const int id = e->GetEventId();
      if ((id == 7 || id == 12 || id == 37 || id == 51) && e->GetTime() && Data(e) && !Data(e)->IsHidden())
        if (const int line = lineOf(*e->GetTime()); line >= 0) ink[t - 1][line].push_back(Frame(e));
      if (auto* children = e->GetChildren())
        for (POSITION pos = children->GetHeadPosition(); pos;) walk(children->GetNext(pos));
    };
    walk(conductor->GetTrack(1, t, 0));
  }
  const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  for (size_t line = 0; line < starts.size(); ++line) {
    int clear = INT_MAX;
    for (const CRect& a : ink[0][line])
      for (const CRect& b : ink[1][line])
        if (a.left < b.right && b.left < a.right) clear = std::min(clear, a.top - b.bottom);
    ASSERT_NE(clear, INT_MAX) << "line " << line + 1;
    EXPECT_GE(clear, space / 2) << "line " << line + 1 << ": the staves' notes come " << clear << " apart";
  }
  // The lower staff stands further down only in the first line.
  auto gap = [&](size_t line) {
    return Data(conductor->GetMeasure(1, starts[line]))->GetY(index, 0, 0, 0) -
           Data(conductor->GetMeasure(2, starts[line]))->GetY(index, 0, 0, 0);
  };
  for (size_t line = 2; line < starts.size(); ++line) EXPECT_EQ(gap(line), gap(1)) << "line " << line + 1;
  EXPECT_GT(gap(0), gap(1));
  for (const std::string& met : LinesThatMeet()) ADD_FAILURE() << met;
  Grab(view).save(QString::fromStdString(ArtifactPath("engraving_staves.png")));
}

// Lines that grow for their staves can leave a page short of room: the
// page hands lines on, and the lines laid out again have the room their
// own bars need, no more: a line without the high bars keeps the layout's
// distance between its staves, a line with them more, and each line's
// height grows by what its staves moved apart.
TEST_F(ScoreEngraving, LinesHandedOnKeepTheRoomOfTheirOwnStaves) {
  OpenScore("lines", 50);
  MCLayout* layout = view->GetSelectedLayout();
  ASSERT_TRUE(layout->IsPageLayout());
  std::printf("%s", PageLines(view, conductor).c_str());
  const std::vector<int> starts = SystemStarts();
  ASSERT_GE(starts.size(), 10u);
  auto gap = [&](int bar) {
    return Data(conductor->GetMeasure(1, bar))->GetY(index, 0, 0, 0) -
           Data(conductor->GetMeasure(2, bar))->GetY(index, 0, 0, 0);
  };
  // The lines' heights by their first bars.
  std::map<int, int> heights;
  for (int p = 0; p < layout->GetNumberOfPages(); ++p)
    for (int s = 0; s < layout->GetPage(p, 0)->GetSystemsPerPage(1); ++s) {
      MCSystem* system = layout->GetPage(p, 0)->GetSystem(s, 0);
      MCTime t = *system->GetTime();
      heights[conductor->GetConductorStaff()->GetMeasureNumberAtTime(t)] = -system->GetSystemSize().cy;
    }
  int plain = -1, plainHeight = -1;
  for (size_t line = 0; line < starts.size(); ++line) {
    const int last = line + 1 < starts.size() ? starts[line + 1] - 1 : conductor->GetMaxMeasureNumber();
    bool high = false;
    for (int bar = starts[line]; bar <= last; ++bar) high = high || (bar - 1) / 2 % 6 == 0;
    if (!high && plain < 0) plain = gap(starts[line]), plainHeight = heights[starts[line]];
  }
  ASSERT_GT(plain, 0) << "a line without the high bars";
  for (size_t line = 0; line < starts.size(); ++line) {
    SCOPED_TRACE("line " + std::to_string(line + 1) + " from bar " + std::to_string(starts[line]));
    const int last = line + 1 < starts.size() ? starts[line + 1] - 1 : conductor->GetMaxMeasureNumber();
    bool high = false;
    for (int bar = starts[line]; bar <= last; ++bar) high = high || (bar - 1) / 2 % 6 == 0;
    if (high)
      EXPECT_GT(gap(starts[line]), plain);
    else
      EXPECT_EQ(gap(starts[line]), plain);
    ASSERT_TRUE(heights.count(starts[line]));
    EXPECT_EQ(heights[starts[line]] - plainHeight, gap(starts[line]) - plain) << "the line's height";
  }
  for (const std::string& met : LinesThatMeet()) ADD_FAILURE() << met;
}

// The view's drawing of a page (notes, whose walk keeps the music font
// selected from one to the next, among texts, syllables, tuplet numbers,
// signs and marks that draw their own ways) leaves the context's font, text
// alignment and text colour as it found them, and draws the same picture
// again.
TEST_F(ScoreEngraving, DrawingAPageLeavesTheContextsFontAlignmentAndColourAsTheyWere) {
  OpenScore("marks");
  CRect area = view->GetViewRect();
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    view->DPtoVP(&dc, &area);
  }
  CFont own;
  ASSERT_TRUE(own.CreatePointFont(300, "Liberation Serif"));
  auto draw = [&] {
    QImage picture;
    EXPECT_TRUE(view->DrawOnImage(area, [&](CDC* dc) {
      CFont* old = dc->SelectObject(&own);
      const UINT align = dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);
      const COLORREF colour = dc->SetTextColor(RGB(10, 20, 30));
      view->OnPreDraw(dc);
      view->OnDraw(dc);
      EXPECT_EQ(::GetCurrentObject(dc->m_hDC, OBJ_FONT), own.m_hObject);
      EXPECT_EQ(dc->GetTextAlign(), (UINT)(TA_RIGHT | TA_BOTTOM));
      EXPECT_EQ(dc->GetTextColor(), RGB(10, 20, 30));
      picture =
          PfBitmapToImage((HBITMAP)::GetCurrentObject(dc->m_hDC, OBJ_BITMAP)).convertToFormat(QImage::Format_RGB32);
      dc->SetTextColor(colour);
      dc->SetTextAlign(align);
      dc->SelectObject(old);
    }));
    return picture;
  };
  const QImage first = draw();
  int dark = 0;
  for (int y = 0; y < first.height(); ++y)
    for (int x = 0; x < first.width(); ++x) dark += qGray(first.pixel(x, y)) < 128;
  EXPECT_GT(dark, 1000) << "the page was drawn";
  EXPECT_TRUE(draw() == first) << "drawn again the same";
}
