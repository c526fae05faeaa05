// QV_ASSERT, the one assertion of every library. Unlike the standard assert it stays in
// release builds, and it prints the failed condition (with its `&& "message"`) and where
// it stands before aborting.
#pragma once
#include <cstdio>
#include <cstdlib>

// A programming error that would otherwise corrupt memory: checked in every build.
#define QV_ASSERT(cond)                                                              \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      std::fprintf(stderr, "%s:%d: assertion failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)
