// Package: the demo's content written with the engine's own writers into the files the
// game reads at start: the two image archives, the sound archive, the music and the side
// panel's picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/assetgen/Assets.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/sounds/DXSounds.h"

namespace vd::assetgen {

// The files WriteAssets makes inside its folder, as relative paths.
inline constexpr const char* kSceneArchive = "Anim.DXG";
inline constexpr const char* kCursorArchive = "Curseurs.DXG";
inline constexpr const char* kSoundArchive = "SND1.dxw";
inline constexpr const char* kMusicFile = "SFX/Track3.mid";
inline constexpr const char* kPanelJpeg = "SidePanel.jpg";

// The asset's picture as the DIB of its stored kind: 24-bit rows, 5-6-5 bit fields, plain
// 4-bit rows, or RLE8 / RLE4 data kept compressed (read from a stored form built here,
// since DIB only decodes run-length data).
std::unique_ptr<TDIB> MakeDib(const PictureAsset& asset);

// Replaces the items of `list` by one item per asset, in order: name, pattern size,
// transparency and picture.
void FillPictureList(const std::vector<PictureAsset>& assets, TPictureCollection& list);

// Replaces the items of `list` by the voice lines (16-bit PCM, not looped, no limit on
// copies), speaking each with `espeak`. `scratchWav` is the file espeak-ng writes into.
// Raises std::runtime_error when espeak-ng fails (see SpeakLine).
void FillWaveList(TWaveCollection& list, const std::string& scratchWav,
                  const std::string& espeak = "espeak-ng");

// The side panel as baseline three-component JPEG data.
std::vector<uint8_t> SidePanelJpeg();
// The bytes of a picture's "Data" holding the JPEG data `jpeg` (such as SidePanelJpeg's):
// the class name "TJPEGImage" as a short string, then the 4-byte little-endian length and
// the data. Raises EInvalidGraphic when `jpeg` does not decode.
std::vector<uint8_t> JpegPictureData(const std::vector<uint8_t>& jpeg);

// Writes every asset into `outDir` (made when missing) under the names above and, when
// `panelDataPath` is not empty, the side panel's picture data into that file. The same
// inputs give the same bytes. Raises std::runtime_error or the engine's errors (EFCreateError
// "Cannot create file %s" and the like) on any failure.
void WriteAssets(const std::string& outDir, const std::string& panelDataPath,
                 const std::string& espeak = "espeak-ng");

}  // namespace vd::assetgen
