#include "grafton/MCRuler.h"

MCRuler::MCRuler() = default;

MCRuler::~MCRuler() = default;

void MCRuler::Serialize(CArchive&) {}
