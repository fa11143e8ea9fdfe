#include "support.h"

IMPLEMENT_SERIAL(TestKind, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)

int TestKind::s_live = 0;
