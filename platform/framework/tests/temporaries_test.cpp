// Objects the framework makes for handles it is only shown (windows, menus)
// are freed when their thread ends, also without an application's idle pass.
#include <gtest/gtest.h>
#include <malloc.h>

#include <thread>

#include "platform/framework.h"

namespace {

size_t InUse() { return mallinfo2().uordblks; }

TEST(Temporaries, AThreadThatEndsFreesItsTemporaryWindowAndMenuObjects) {
  constexpr int kCount = 4000;
  // A first round lets the allocator set up what a thread needs once.
  auto round = [] {
    std::thread t([] {
      for (int i = 0; i < kCount; ++i) {
        CWnd* w = CWnd::FromHandle((HWND)(uintptr_t)(0x7A000000u + (unsigned)i));
        CMenu* m = CMenu::FromHandle((HMENU)(uintptr_t)(0x7B000000u + (unsigned)i));
        ASSERT_TRUE(w && m);
        ASSERT_EQ(CWnd::FromHandle(w->m_hWnd), w) << "the same object while the thread runs";
      }
    });
    t.join();
  };
  round();
  const size_t before = InUse();
  round();
  const size_t after = InUse();
  // Without freeing, the objects alone stay behind: several hundred kilobytes.
  EXPECT_LT(after, before + 64 * 1024) << "grew by " << (after - before) << " bytes";
}

}  // namespace
