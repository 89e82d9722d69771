/*
 * Keeps the backend in use and the error box drawer in function-local statics, so each is
 * initialised on first use, even during another file's static initialisation. Until SetBackend
 * replaces it, Backend() answers a headless backend.
 */
#include "valdrune/backend/Backend.h"

#include <cstdio>

#include "ErrorLine.h"
#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/core/SysUtils.h"

namespace vd {

namespace {
std::unique_ptr<TBackend>& Current() {
  static std::unique_ptr<TBackend> backend = std::make_unique<THeadlessBackend>();
  return backend;
}
}  // namespace

void WriteErrorLine(const std::string& caption, const std::string& text) {
  std::string line = Cp1252ToUtf8(caption) + ": " + Cp1252ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

TBackend& Backend() {
  return *Current();
}

void SetBackend(std::unique_ptr<TBackend> backend) {
  // The old backend is destroyed here, so references taken from Backend() earlier no longer point
  // to a live object.
  Current() = std::move(backend);
}

namespace {
TErrorBoxDrawer& Drawer() {
  static TErrorBoxDrawer drawer = nullptr;
  return drawer;
}
}  // namespace

void SetErrorBoxDrawer(TErrorBoxDrawer drawer) {
  Drawer() = drawer;
}

TErrorBoxDrawer ErrorBoxDrawer() {
  return Drawer();
}

void TBackend::ShowErrorBox(const std::string& caption, const std::string& text) {
  WriteErrorLine(caption, text);
}

}  // namespace vd
