// Registration: the window layer's classes (forms, picture control).
#pragma once

namespace vd {

// Registers this library's classes, and those of the libraries it builds on, so that
// stored settings can name them. Idempotent; call it before reading stored settings.
void RegisterWindowClasses();

}  // namespace vd
