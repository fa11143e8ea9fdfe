// Everything of the drawing layer that needs no Qt header.
#pragma once

#include "platform/cdc.h"
#include "platform/gdi.h"
