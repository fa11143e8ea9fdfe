#include "sequencer/MCVoiceMap.h"

#include "platform/archive.h"

void MCVoiceMap::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << m_device << m_channel;
  else
    ar >> m_device >> m_channel;
}
