/*
 * Checks record sizes and the system metrics, first with their defaults and then after the
 * setters. The metrics and the work area are shared by the whole process, so the test puts the
 * defaults back at its end.
 */
#include "platform/sysmetrics.h"

#include <gtest/gtest.h>

// The records keep the platform's sizes, which stored placements rely on.
TEST(SysMetrics, RecordsHaveThePlatformSizes) {
  // Three 4-byte fields, two points of 8 bytes and a rectangle of 16 make 44.
  EXPECT_EQ(44u, sizeof(WINDOWPLACEMENT));
  EXPECT_EQ(60u, sizeof(LOGFONT));
}

TEST(SysMetrics, DefaultsWithoutADisplayAndSetters) {
  RECT area{};
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0));
  EXPECT_EQ(0, area.left);
  EXPECT_EQ(0, area.top);
  EXPECT_EQ(1920, area.right);
  EXPECT_EQ(1080, area.bottom);
  EXPECT_EQ(1920, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(1080, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(1, GetSystemMetrics(SM_CXBORDER));
  EXPECT_EQ(1, GetSystemMetrics(SM_CYBORDER));
  EXPECT_EQ(0, GetSystemMetrics(9999));

  EXPECT_FALSE(SystemParametersInfo(SPI_GETWORKAREA, 0, nullptr, 0));
  EXPECT_FALSE(SystemParametersInfo(0x1234, 0, &area, 0));
  EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());

  PfSetWorkArea(RECT{10, 20, 800, 600});
  PfSetSystemMetric(SM_CYBORDER, 3);
  // Setting an unknown index has no effect: it still reads as 0 below.
  PfSetSystemMetric(9999, 7);
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0));
  EXPECT_EQ(10, area.left);
  EXPECT_EQ(600, area.bottom);
  EXPECT_EQ(3, GetSystemMetrics(SM_CYBORDER));
  EXPECT_EQ(0, GetSystemMetrics(9999));
  // Restores the defaults that the first checks expect, so the test can run again in the same
  // process.
  PfSetWorkArea(RECT{0, 0, 1920, 1080});
  PfSetSystemMetric(SM_CYBORDER, 1);

  EXPECT_EQ(nullptr, PfGetMainWindow());
}
