// Registration: PNG pictures as a graphic class of the picture model.
#pragma once

namespace vd {

// Registers TPngImage under the extension "png" (and the libraries this one builds on),
// so that stored pictures and files can name it. Idempotent; call it at start-up.
void RegisterPngClasses();

}  // namespace vd
