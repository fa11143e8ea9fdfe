// Everything of the drawing layer that needs no Qt header.
#pragma once

#include "platform/gdi.h"
#include "platform/cdc.h"
