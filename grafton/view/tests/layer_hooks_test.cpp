// The lower layers of the notation view reach the higher ones only through
// hooks that the higher libraries install when they are loaded: a program
// that links the view has every one in place before its first test runs.
#include <gtest/gtest.h>

#include "grafton/CAutoNote.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCRuler.h"

TEST(LayerHooks, LoadingTheLibrariesInstallsEveryHook) {
  EXPECT_EQ(&MCRuler::Feed, MCRuler::s_pfnFeed) << "rulers fed from the display data";
  EXPECT_EQ(&MCLayoutMgr::MarkDisplayDataDirty, MCLayoutMgr::s_pfnMarkDirty) << "the layouts mark display data";
  EXPECT_NE(nullptr, CAutoNote::s_pfnUpdateMargin) << "the notation asks the view for its margin";
}
