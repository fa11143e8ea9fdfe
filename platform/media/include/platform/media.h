// Everything of the media layer in one include.
#pragma once

#include "platform/formatchoose.h"
#include "platform/media_timer.h"
#include "platform/media_types.h"
#include "platform/midi.h"
#include "platform/mmio.h"
#include "platform/soundbuffer.h"
#include "platform/wave.h"
