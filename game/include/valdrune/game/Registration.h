// Registration: every class the game's stored settings can name.
#pragma once

namespace vd {

// Registers this library's classes, and those of the libraries it builds on, so that
// stored settings can name them. Idempotent; call it before reading stored settings.
void RegisterGameClasses();

}  // namespace vd
