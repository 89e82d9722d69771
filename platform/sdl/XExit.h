// XExit: ends the program at once (status 1) when the X display's connection breaks.
#pragma once

namespace vd {
void EndOnLostXDisplay();
}
