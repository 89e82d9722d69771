// Registration: JPEG pictures as a graphic class of the picture model.
#pragma once

namespace vd {

// Registers this library's classes, and those of the libraries it builds on, so that
// stored settings can name them. Idempotent; call it before reading stored settings.
void RegisterJpegClasses();

}  // namespace vd
