// The headless backend the tests run on, kept as the typed handle that made it.
#pragma once

#include "valdrune/backend/HeadlessBackend.h"

namespace vd::test {

namespace detail {
inline THeadlessBackend*& HeadlessSlot() {
  static THeadlessBackend* installed = nullptr;
  return installed;
}
}  // namespace detail

// Installs a fresh headless backend (a new clock, no window, no events) and answers it.
inline THeadlessBackend& InstallHeadless() {
  return *(detail::HeadlessSlot() = &UseHeadlessBackend());
}

// The headless backend InstallHeadless made last, installing one the first time. A test
// that selects another backend puts a headless one back with InstallHeadless.
inline THeadlessBackend& Headless() {
  return detail::HeadlessSlot() ? *detail::HeadlessSlot() : InstallHeadless();
}

}  // namespace vd::test
