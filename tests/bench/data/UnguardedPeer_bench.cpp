// A benchmark source that uses FFTW outside any guard, as a machine without
// FFTW could not build: bench_peers_test.py compiles it as the benchmarks
// are compiled and must fail it. Never built.
#include <fftw3.h>

fftw_plan UnguardedPlan() {
  return nullptr;
}
