// The sequencer library's entry: the registration of the engine data classes
// with the element model's data registry.
#pragma once

class CPluginData;

// Registers the engine data classes for view code 0, one record per element
// kind that carries engine data, and returns the number of records. Called
// once at start-up, before any document exists.
extern "C" int InitSequencer();

// The registration records, in registration order, and their count.
int GetSequencerDataRecords(CPluginData* const** records);
