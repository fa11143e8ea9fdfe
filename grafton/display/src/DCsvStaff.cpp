#include "grafton/DCsvStaff.h"

COLORREF DCsvStaff::s_staffColor = 0;
