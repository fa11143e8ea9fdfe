// Everything of the base layer in one include.
#pragma once

#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/datetime.h"
#include "platform/debug.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/geometry.h"
#include "platform/object.h"
#include "platform/path.h"
#include "platform/sync.h"
#include "platform/sysmetrics.h"
#include "platform/types.h"
