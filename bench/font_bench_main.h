// The main of the notation benchmarks: an offscreen application (unless a
// platform is named) with the suite's fonts registered, then the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "platform/graphics_qt.h"

// Expands to a complete main, so a benchmark source uses it once, at file scope. The order inside
// matters: Qt reads QT_QPA_PLATFORM while the QGuiApplication is constructed, so the variable is
// set first, and the fonts are registered only once the application exists. QGuiApplication then
// takes its own options out of argc and argv before the benchmark library parses what is left.
#define FONT_BENCH_MAIN()                                                                                 \
  int main(int argc, char** argv) {                                                                       \
    qputenv("QT_QPA_PLATFORM",                                                                            \
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM")); \
    QGuiApplication app(argc, argv);                                                                      \
    PfRegisterSuiteFonts();                                                                               \
    benchmark::Initialize(&argc, argv);                                                                   \
    benchmark::RunSpecifiedBenchmarks();                                                                  \
    benchmark::Shutdown();                                                                                \
    return 0;                                                                                             \
  }
