// Marks the notation display data of an element and everything below it
// dirty with given kinds (8 frame, 9 position, 10 collision, 11 assemble):
// what a layout of another staff size asks of the whole conductor. A plain
// tree walk until the display actions exist.
#include "grafton/DCsvBase.h"
#include "grafton/MCLayoutMgr.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/spine/ECBase.h"

namespace {

class LayoutDirtyWalk : public ACBase {
 public:
  LayoutDirtyWalk(const BYTE* kinds, int count) : m_kinds(kinds), m_count(count) {}
  int DoAction(ECBase* event) override {
    auto* data = dynamic_cast<DCsvBase*>(event->GetData(2, 0));
    if (!data) return 0;
    for (int i = 0; i < m_count; ++i) {
      switch (m_kinds[i]) {
        case 8: data->SetFrameDirty(1); break;
        case 9: data->SetPositionDirty(1); break;
        case 10: data->SetCollisionDirty(1); break;
        case 11: data->SetAssembleDirty(1); break;
        default: break;
      }
    }
    return 0;
  }

 private:
  const BYTE* m_kinds;
  int m_count;
};

}  // namespace

void MCLayoutMgr::MarkDisplayDataDirty(ECBase* target, const BYTE* kinds, int count) {
  if (!target || !kinds) return;
  LayoutDirtyWalk walk(kinds, count);
  walk.Apply(target);
}
