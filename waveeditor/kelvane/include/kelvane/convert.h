// Format conversion of one wave's samples into another PCM format (sample
// width, channel count, sampling rate). One conversion per process: a target
// format and at most one open source, read block by block in target samples.
#pragma once

#include <cstdint>

#include "kelvane/kelvane.h"

// Sets the target from record's format, or from the three values when record
// is null. Returns the status: 1, or -1 when an open source could not be reset.
int max_OpenMatrix(const WaveObject* record, int rate, int channels, int bits);
// Opens record's working file as the source; size is the largest read in
// target samples. Returns the file handle, or -1.
int max_OpenSource(const WaveObject* record, int32_t size);
// Delivers up to n target samples (whole target frames) from the current
// position; returns how many were delivered, 0 at the end or without a source.
int32_t max_ReadSource(int32_t n, void* buffer);
// Places the source at a target sample position; returns the position taken.
int32_t max_SeekSource(int32_t position);
// flags bit 1 clear: n source samples in target samples; set: target in
// source samples. Bit 2: in bytes.
int32_t max_Calculate(int32_t n, int flags);
int max_CloseSource();
int max_CloseMatrix();
