// Searches by place and by kind: ACHitTest finds what lies under a point
// (with a tolerance box) or a rectangle, ACInRect everything whose drawing
// meets a rectangle (rubber bands and repaints), ACExtractVoice the elements
// of one voice, ACFindHiddenEvents the hidden ones, ACFindLyricVerse the
// lyrics of a verse and ACFindTie the tie chains touching a time range
// (widening the range to cover them). ACGroup re-assembles chords and groups
// notes over a range.
//
// Units: layout twips, y upward; the origin moves by the position (with
// offset) of every container of positioning type 0. Codes of HitTest: 1 a
// hit, 128 hidden, otherwise 2 with 16 (wholly left), 32 (right), 4 (above),
// 8 (below).
#pragma once

#include <vector>

#include "grafton/ACsvBase.h"
#include "platform/cdc.h"

class DCsvBase;
class MCLayout;

class ACHitTest : public ACFindEvents {
 public:
  enum : WORD { kCollectTiePartners = 0x100, kWholeFrame = 0x200, kStemsOnly = 0x400 };

  ACHitTest();
  // Copied and normalised; an empty rectangle makes BeginAction test the
  // tolerance box around the point.
  virtual void SetRect(CRect* rect);
  virtual void SetPoint(CPoint point, CSize box);
  virtual void SetOrigin(CPoint origin) {
    m_x = origin.x;
    m_y = origin.y;
  }
  virtual void SetLayout(MCLayout* layout, int index) {
    m_pLayout = layout;
    m_layout = index;
  }
  virtual void SetDC(CDC* dc) { m_pDC = dc; }
  // 14 every voice; otherwise elements of voice 14 or unassigned ones are
  // still found.
  void SetVoice(int voice) { m_nVoice = voice; }
  void SetCollectTiePartners(int on);
  void SetWholeFrame(int on);
  // Notes are hit on the stem and flag they draw only (HitTest option 2).
  void SetStemsOnly(int on);

  int BeginAction() override;
  using ACFindEvents::Apply;
  int Apply(ECBase* event) override;
  int DoAction(ECBase* event) override;

  const CRect& GetTestRect() const { return m_rect; }

 protected:
  void Collect(ECBase* event);

  int m_x, m_y;
  int m_pointX, m_pointY;
  int m_boxWidth, m_boxHeight;
  CRect m_rect;
  int m_nVoice;
  MCLayout* m_pLayout;
  int m_layout;
  CDC* m_pDC;
};

class ACInRect : public ACFindEvents {
 public:
  ACInRect();
  // Normalised in place.
  virtual void SetRect(CRect* rect);
  virtual void SetOrigin(CPoint origin) {
    m_x = origin.x;
    m_y = origin.y;
  }
  virtual void SetLayout(MCLayout* layout, unsigned char index) {
    m_pLayout = layout;
    m_layout = index;
  }
  // The times of the pages the rectangle meets (MCLayout::GetTimeRangeMeeting):
  // measures of other pages are passed over untested.
  int BeginAction() override;
  int DoAction(ECBase* event) override;

  CDC* m_pDC;
  ECConductor* m_pConductor;

 protected:
  // 1 to stop scanning the rest of the container.
  int PlainTest(ECBase* event);
  int BandTest(ECBase* measure);
  int TestPoints(ECBase* envelope);
  void ScanStaff(ECBase* staff);
  void ScanConductorStaff(ECBase* staff);
  int Stop(int code, ECBase* event);

  // 1 for a measure or conductor measure of a page the rectangle misses.
  int OnOtherPage(ECBase* measure) const;

  CRect* m_pRect;
  int m_x, m_y;
  MCLayout* m_pLayout;
  BYTE m_layout;
  int m_bPages;
  MCTime m_pagesStart, m_pagesEnd;
};

// Whether an element below root (not root itself) is marked to be placed
// again: with none marked, a placing pass over them changes nothing.
bool AnyMarkedToPlace(ECBase* root);

class ACExtractVoice : public ACFindEvents {
 public:
  ACExtractVoice() : ACFindEvents(1), m_nVoice(0), m_bExclude(0) {}
  void SetVoice(int voice) { m_nVoice = voice; }
  int BeginAction() override;
  int DoAction(ECBase* event) override;

  int m_nVoice;
  int m_bExclude;
};

class ACFindHiddenEvents : public ACFindEvents {
 public:
  ACFindHiddenEvents() : ACFindEvents(1) {}
  int DoAction(ECBase* event) override;
};

class ACFindLyricVerse : public ACFindEvents {
 public:
  explicit ACFindLyricVerse(int = 1) : ACFindEvents(1), m_nVerse(0) {}
  void SetVerse(int verse) { m_nVerse = verse; }
  int DoAction(ECBase* event) override;

 protected:
  int m_nVerse;
};

// Lists every tie of the chains met in the range and every note a tie leads
// to (heads of chains and untied notes are not kept).
class ACFindTie : public ACFindTime {
 public:
  ACFindTie(const MCTime& start, const MCTime& end);
  // The range widened to the chains' starts and ends.
  void GetTimeRange(MCTime& start, MCTime& end) const {
    start = m_wideStart;
    end = m_wideEnd;
  }
  int BeginAction() override;
  using ACFindTime::Apply;
  int Apply(ECBase* event) override;
  int DoAction(ECBase* event) override;

 protected:
  MCTime m_wideStart;
  MCTime m_wideEnd;
};

// Chords re-assemble and notes group; a measure hands its chords and notes
// (down to depth 3) the same and is not descended further.
class ACGroup : public ACsvBase {
 public:
  ACGroup() : m_layout(0) {}
  void SetLayoutID(unsigned char layout) { m_layout = layout; }
  // The beams of the measures grouped are added to beams (not held).
  void SetBeamsFound(std::vector<ECBase*>* beams) { m_pBeams = beams; }
  int DoAction(ECBase* event) override;

 protected:
  // A chord (12) or a note (37) with display data: the chord re-assembles
  // for the layout; the note's step comes with the note kind.
  virtual void GroupOne(ECBase* event, DCsvBase* data);
  BYTE m_layout;
  std::vector<ECBase*>* m_pBeams = nullptr;

 private:
  std::vector<ECBase*> m_found;  // a measure's, kept for the next
};
