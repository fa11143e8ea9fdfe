// Frames: the place stored with the document, untouched by positioning;
// copies keep the size; resizing by hand; nothing drawn without an object.
#include <gtest/gtest.h>

#include <memory>

#include "archive_support.h"
#include "display_support.h"
#include "grafton/DCsvFrame.h"

// Takes one frame through positioning, resizing, copying, an archive round trip and drawing,
// checking after each step what was kept. The dirty flag is set by hand before the resize and
// before the copy: resizing leaves it set, while copying clears it on the target even though the
// source is still dirty. Loading creates a new frame that the test must own and delete. Hidden is
// tested before the missing object, so the last draw answers 128 and not 64.
TEST(FrameData, PlaceSizeCopiesAndDrawing) {
  DCsvFrame frame;
  ASSERT_TRUE(frame.GetPositionRecord());
  EXPECT_EQ(1, frame.GetPositionRecord()->IsSerializePosition());
  frame.SetPosition(1440, -2880, 0, 0);
  EXPECT_EQ(1, frame.Position(nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(CPoint(1440, -2880), frame.GetPosition(0, 0, 0, 0)) << "positioning keeps the user's place";

  frame.SetFrameDirty(1);
  CSize size(2000, 1000);
  frame.SetSizeLP(size);
  EXPECT_EQ(2000, frame.GetWidth());
  EXPECT_EQ(1000, frame.GetHeight());
  EXPECT_EQ(1, frame.FrameDirty()) << "the dirty mark is left alone";

  DCsvFrame copy;
  copy.SetFrameDirty(1);
  copy.Copy(&frame);
  EXPECT_EQ(2000, copy.GetWidth());
  EXPECT_EQ(1000, copy.GetHeight());
  EXPECT_EQ(0, copy.FrameDirty());

  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &frame; });
  DCsvFrame* back = nullptr;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> back; }));
  std::unique_ptr<DCsvFrame> owned(back);
  ASSERT_TRUE(back);
  EXPECT_EQ(CPoint(1440, -2880), back->GetPosition(0, 0, 0, 0)) << "the place travels with the document";

  TwipsSurface s(50, 50, 96);
  EXPECT_EQ(64, frame.Draw(&s.dc, CPoint(0, 0), 0, nullptr)) << "no object";
  frame.SetHidden(1);
  EXPECT_EQ(128, frame.Draw(&s.dc, CPoint(0, 0), 0, nullptr));
}
