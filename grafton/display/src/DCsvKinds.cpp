/*
 * Passes the tuplet tick and unit conversions on to MCRuler, which holds the arithmetic for them.
 */
#include "grafton/DCsvKinds.h"

#include "grafton/DCsvNotate.h"
#include "grafton/MCRuler.h"
#include "kernwood/kinds/ECTuplet.h"

IMPLEMENT_SERIAL(DCsvTuplet, DCsvBase, VERSIONABLE_SCHEMA | 2)

unsigned short DCsvTuplet::GetUnitTickDuration(ECTuplet* tuplet) { return MCRuler::TupletUnitTicks(tuplet); }

BYTE DCsvTuplet::ConvertToUnit(unsigned short ticks) { return MCRuler::TupletUnitCode(ticks); }
