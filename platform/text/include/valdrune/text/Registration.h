// Registration: the text library's classes (the label).
#pragma once

namespace vd {

// Registers this library's classes, and those of the libraries it builds on, so that
// stored settings can name them. Idempotent; call it before reading stored settings.
void RegisterTextClasses();

}  // namespace vd
