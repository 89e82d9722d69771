#include "valdrune/tiled/TiledWatch.h"

#include <set>

#include "valdrune/window/FileWatch.h"

namespace vd::tiled {

TTiledMapWatch::TTiledMapWatch(std::filesystem::path file,
                               std::function<void(const TTiledMap&)> apply)
    : file_(std::move(file)), apply_(std::move(apply)) {
  Load();
}

TTiledMapWatch::~TTiledMapWatch() = default;

void TTiledMapWatch::Load() {
  TTiledMap map = ReadTiledMap(file_);
  apply_(map);
  map_ = std::move(map);
  if (!FileWatching()) return;
  // The map's files as this reading found them: a tileset may have been added or moved.
  std::set<std::filesystem::path> files{file_};
  for (const TTiledTileset& ts : map_.Tilesets)
    if (!ts.Source.empty()) files.insert(ts.Source);
  // Made afresh, also from inside a watch's own call: the watches hand out copies of their
  // handlers, so one may go while it runs.
  watches_.clear();
  for (const std::filesystem::path& f : files)
    KeepWatching(watches_.emplace_back(), f.string(), [this] { Load(); });
}

}  // namespace vd::tiled
