#pragma once
// A check for fuzz targets: a broken expectation aborts with its text, which libFuzzer reports
// as a crash and saves the input that caused it.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                     \
  do {                                                                                       \
    if (!(cond)) {                                                                           \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);         \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)
