// What every fuzz target shares: running one input through a reader, where an engine error
// of an expected class is the ordinary answer to damaged input and anything else (another
// error class, a foreign exception, a broken round trip) aborts, so that libFuzzer keeps
// the input as a crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <vector>

#include "valdrune/core/SysUtils.h"
#include "valdrune/object/Streams.h"

namespace vd::fuzz {

[[noreturn]] inline void Fail(const char* what, const char* detail = "") {
  std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail);
  std::fflush(stderr);
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// Runs `body`. Answers true when it finished, false when it raised an error of one of
// the classes `Allowed` (or a class derived from one); aborts on any other exception.
template <class... Allowed, class F>
bool Guarded(F&& body) {
  try {
    body();
    return true;
  } catch (const Exception& e) {
    if ((... || (dynamic_cast<const Allowed*>(&e) != nullptr))) {
      if (e.Message.empty()) Fail("error without a message:", typeid(e).name());
      return false;
    }
    std::fprintf(stderr, "unexpected %s: %s\n", typeid(e).name(), e.Message.c_str());
    Fail("unexpected error class");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "foreign exception %s: %s\n", typeid(e).name(), e.what());
    Fail("foreign exception");
  } catch (...) {
    Fail("unknown exception");
  }
}

inline std::vector<uint8_t> ToBytes(const uint8_t* data, size_t size) {
  return std::vector<uint8_t>(data, data + size);
}

}  // namespace vd::fuzz
