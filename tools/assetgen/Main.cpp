// assetgen OUTDIR [PANELDATA]: makes the demo's assets in OUTDIR, the folder the game runs
// from, and the side panel's picture data (for the main window's stored settings) in
// PANELDATA.
#include <cstdio>
#include <exception>

#include "tools/assetgen/Package.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: assetgen OUTDIR [PANELDATA]\n");
    return 2;
  }
  try {
    vd::assetgen::WriteAssets(argv[1], argc == 3 ? argv[2] : "");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
