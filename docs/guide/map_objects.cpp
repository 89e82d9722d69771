// The guide's map objects: where a Tiled map says the hero starts and where its gems lie,
// with the points each is worth, read through the tiled library and given to sprites.
//
//   map_objects MAP.tmx    prints the map's title, the start and each gem's sprite
#include <cstdio>
#include <vector>

#include "valdrune/sprite/DXSprite.h"
#include "valdrune/tiled/TiledMap.h"

using namespace vd;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: map_objects MAP.tmx\n");
    return 2;
  }
  try {
    // [read]
    const tiled::TTiledMap map = tiled::ReadTiledMap(argv[1]);
    const tiled::TTiledProperty* title = map.Properties.Find("title");
    std::printf("%s\n", title ? title->Text.c_str() : "(untitled)");
    // A name the map lacks raises ETiledError naming the layer and the file.
    const tiled::TTiledObjectLayer& spots = map.ObjectLayer("Spots");
    // [end read]

    // [objects]
    TSpriteEngine engine(nullptr);
    std::vector<TSprite*> gems;  // owned by the engine
    int64_t total = 0;
    for (const tiled::TTiledObject& o : spots.Objects) {
      if (o.Type == "start" && o.Shape == tiled::TTiledShape::Point) {
        std::printf("start at %g, %g\n", o.X, o.Y);
      } else if (o.Type == "gem") {
        auto* gem = new TSprite(&engine);  // the engine owns it
        gem->X = o.X;
        gem->Y = o.Y;
        gem->Width = static_cast<int32_t>(o.Width);
        gem->Height = static_cast<int32_t>(o.Height);
        // A property the object lacks: its default.
        const tiled::TTiledProperty* points = o.Properties.Find("points");
        const int64_t worth =
            points && points->Type == tiled::TTiledPropertyType::Int ? points->Int : 10;
        total += worth;
        std::printf("gem %s at %g, %g worth %lld\n", o.Name.c_str(), gem->X, gem->Y,
                    static_cast<long long>(worth));
        gems.push_back(gem);
      }
    }
    std::printf("%zu gems, %lld points\n", gems.size(), static_cast<long long>(total));
    // [end objects]
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message.c_str());
    return 1;
  }
  return 0;
}
