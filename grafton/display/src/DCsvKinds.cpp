#include "grafton/DCsvKinds.h"

#include "grafton/DCsvNotate.h"
#include "kernwood/kinds/ECTuplet.h"

IMPLEMENT_SERIAL(DCsvTuplet, DCsvBase, VERSIONABLE_SCHEMA | 2)

unsigned short DCsvTuplet::GetUnitTickDuration(ECTuplet* tuplet) {
  static const unsigned short kTicks[8] = {1024, 512, 256, 128, 64, 32, 16, 8};
  const int code = tuplet ? tuplet->GetUnits() : 3;
  return code >= 0 && code < 8 ? kTicks[code] : 128;
}

BYTE DCsvTuplet::ConvertToUnit(unsigned short ticks) {
  switch (ticks) {
    case 1024: return 0;
    case 512: return 1;
    case 256: return 2;
    case 64: return 4;
    case 32: return 5;
    case 16: return 6;
    case 8: return 7;
    default: return 3;
  }
}
