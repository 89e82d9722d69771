#include "tools/assetgen/Package.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tools/assetgen/Music.h"
#include "tools/assetgen/SidePanel.h"
#include "tools/assetgen/Voices.h"
#include "valdrune/images/PictureArchive.h"
#include "valdrune/images/RLE.h"
#include "valdrune/jpeg/Jpeg.h"
#include "valdrune/object/Streams.h"

namespace vd::assetgen {

namespace {

namespace fs = std::filesystem;

// Low byte first whatever the host's byte order; bits above the lower 16 are dropped. Put16(out,
// 0x1234) appends 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Entries past the end of the image's palette stay zero, so a caller may read a full table even
// when the picture uses fewer colours.
TDIBPalette DibPalette(const IndexedImage& img) {
  TDIBPalette pal{};
  for (size_t i = 0; i < img.Palette.size() && i < pal.size(); ++i)
    pal[i] = {img.Palette[i].B, img.Palette[i].G, img.Palette[i].R, 0};
  return pal;
}

// The stored form of a run-length picture: information header (compression 1 for RLE8,
// 2 for RLE4), every palette entry of the bit count, then the compressed data.
std::unique_ptr<TDIB> CompressedDib(const IndexedImage& img) {
  const auto encode = img.BitCount == 8 ? EncodeRLE8 : EncodeRLE4;
  const std::vector<uint8_t> data = encode(img.Width, img.Height, img.Indices);
  std::vector<uint8_t> form;
  Put32(form, 40);
  Put32(form, static_cast<uint32_t>(img.Width));
  Put32(form, static_cast<uint32_t>(img.Height));
  Put16(form, 1);
  Put16(form, static_cast<uint32_t>(img.BitCount));
  Put32(form, img.BitCount == 8 ? 1 : 2);
  Put32(form, static_cast<uint32_t>(data.size()));
  for (int i = 0; i < 4; ++i) Put32(form, 0);  // resolutions, colours used and important
  const TDIBPalette pal = DibPalette(img);
  for (int32_t i = 0; i < (1 << img.BitCount); ++i) {
    form.push_back(pal[i].Blue);
    form.push_back(pal[i].Green);
    form.push_back(pal[i].Red);
    form.push_back(0);
  }
  form.insert(form.end(), data.begin(), data.end());
  TMemoryStream stream(std::move(form));
  auto dib = std::make_unique<TDIB>();
  dib->ReadStoredForm(stream);
  return dib;
}

std::unique_ptr<TDIB> PalettedDib(const IndexedImage& img) {
  auto dib = std::make_unique<TDIB>();
  dib->SetSize(img.Width, img.Height, img.BitCount);
  dib->SetPaletteEntries(DibPalette(img));
  for (int32_t y = 0; y < img.Height; ++y) {
    uint8_t* row = dib->ScanLine(y);
    for (int32_t x = 0; x < img.Width; ++x) {
      const uint8_t v = img.At(x, y);
      // At 4 bits two pixels share a byte, the left one in the high half. Each write keeps the
      // other half, so neighbours 3 and 10 end as 0x3A.
      if (img.BitCount == 8)
        row[x] = v;
      else
        row[x / 2] = static_cast<uint8_t>(x % 2 == 0 ? (row[x / 2] & 0x0F) | (v << 4)
                                                     : (row[x / 2] & 0xF0) | (v & 0x0F));
    }
  }
  return dib;
}

std::unique_ptr<TDIB> DirectDib(const RgbImage& img, bool bitFields565) {
  auto dib = std::make_unique<TDIB>();
  if (bitFields565)
    dib->SetSize(img.Width, img.Height, 16, MakeDIBPixelFormat(5, 6, 5));
  else
    dib->SetSize(img.Width, img.Height, 24);
  for (int32_t y = 0; y < img.Height; ++y) {
    uint8_t* row = dib->ScanLine(y);
    for (int32_t x = 0; x < img.Width; ++x) {
      const Rgb c = img.At(x, y);
      if (bitFields565) {
        const uint16_t v = To565(c);
        // Low byte first: pure red is 0xF800 and is stored as 00 F8.
        row[2 * x] = static_cast<uint8_t>(v), row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        // 24-bit DIB rows hold blue first, the reverse of Rgb's member order.
        row[3 * x] = c.B, row[3 * x + 1] = c.G, row[3 * x + 2] = c.R;
      }
    }
  }
  return dib;
}

void SaveFile(const fs::path& path, std::vector<uint8_t> bytes) {
  TMemoryStream(std::move(bytes)).SaveToFile(path.string());
}

void MakeFolder(const fs::path& dir) {
  // A bare file name has an empty parent_path, meaning the current folder, so there is nothing to
  // make.
  if (dir.empty()) return;
  std::error_code ec;
  // A folder that already exists leaves `ec` clear, so repeated runs into the same place pass.
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create folder " + dir.string() + ": " + ec.message());
}

}  // namespace

std::unique_ptr<TDIB> MakeDib(const PictureAsset& asset) {
  switch (asset.Kind) {
    case StoredKind::Rgb24:
      return DirectDib(asset.Picture, false);
    case StoredKind::Bitfield565:
      return DirectDib(asset.Picture, true);
    case StoredKind::Pal4:
      return PalettedDib(asset.Paletted(4));
    case StoredKind::Rle8:
      return CompressedDib(asset.Paletted(8));
    case StoredKind::Rle4:
      return CompressedDib(asset.Paletted(4));
  }
  // Reached only when Kind holds a value outside the cases above, as each of them returns.
  throw std::logic_error("unknown stored kind");
}

void FillPictureList(const std::vector<PictureAsset>& assets, TPictureCollection& list) {
  list.Clear();
  for (const PictureAsset& asset : assets) {
    TPictureCollectionItem* item = list.Add();
    item->SetName(asset.Name);
    item->PatternWidth = asset.PatternWidth;
    item->PatternHeight = asset.PatternHeight;
    item->Transparent = asset.Transparent;
    item->SetTransparentColor(static_cast<TColor>(asset.TransparentColor));
    item->Picture()->SetGraphic(MakeDib(asset));
  }
}

void FillWaveList(TWaveCollection& list, const std::string& scratchWav, const std::string& espeak) {
  list.Clear();
  for (const VoiceLine& line : VoiceLines()) {
    // Speaking comes before Add, so a line that fails leaves no half-filled item in the list.
    const WaveData spoken = SpeakLine(line, scratchWav, espeak);
    TWaveCollectionItem* item = list.Add();
    item->SetName(line.Name);
    item->SetLooped(false);
    item->SetMaxPlayingCount(0);
    TWave* wave = item->Wave();
    wave->SetPCMFormat(spoken.SampleRate, 16, 1);
    // The size has to be set before the copy below, which fills exactly that many bytes of the
    // wave's buffer.
    wave->SetSize(static_cast<int32_t>(spoken.Samples.size()));
    // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
    if (!spoken.Samples.empty())
      std::memcpy(wave->Data(), spoken.Samples.data(), spoken.Samples.size());
  }
}

std::vector<uint8_t> SidePanelJpeg() {
  const RgbImage panel = SidePanelPicture();
  std::vector<uint8_t> rgb;
  // Three bytes per pixel in R, G, B order with no padding between rows.
  rgb.reserve(panel.Pixels.size() * 3);
  for (const Rgb& c : panel.Pixels) rgb.insert(rgb.end(), {c.R, c.G, c.B});
  return EncodeJpeg(panel.Width, panel.Height, rgb.data());
}

// Wraps the data in the engine's picture class, so the byte layout comes from its own writer and
// is not repeated here.
std::vector<uint8_t> JpegPictureData(const std::vector<uint8_t>& jpegData) {
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->LoadFromBytes(jpegData);
  TPicture picture;
  picture.SetGraphic(std::move(jpeg));
  TMemoryStream data;
  picture.WriteData(data);
  return data.Bytes();
}

void WriteAssets(const std::string& outDir, const std::string& panelDataPath,
                 const std::string& espeak) {
  const fs::path dir(outDir);
  MakeFolder(dir);

  // The voices first: espeak-ng is what most often fails, and then nothing is written.
  TWaveCollection waves(nullptr);
  // The scratch file lies inside `outDir`, which is why that folder is made before the voices
  // while the others wait.
  FillWaveList(waves, (dir / ".assetgen-voice.wav").string(), espeak);
  TMemoryStream sounds;
  // Serialised into memory now and saved to disk only after the image archives.
  waves.SaveToStream(sounds);

  MakeFolder(dir / "SFX");
  if (!panelDataPath.empty()) MakeFolder(fs::path(panelDataPath).parent_path());

  TPictureCollection pictures;
  FillPictureList(SceneItems(), pictures);
  SavePictureArchiveToFile((dir / kSceneArchive).string(), pictures, "ANIM");
  FillPictureList(CursorItems(), pictures);
  SavePictureArchiveToFile((dir / kCursorArchive).string(), pictures, "CURSEURS");

  sounds.SaveToFile((dir / kSoundArchive).string());
  SaveFile(dir / kMusicFile, BackgroundMusic());
  // Encoded once, so the JPEG file and the picture data below hold the same image bytes.
  const std::vector<uint8_t> panel = SidePanelJpeg();
  SaveFile(dir / kPanelJpeg, panel);
  if (!panelDataPath.empty()) SaveFile(panelDataPath, JpegPictureData(panel));
}

}  // namespace vd::assetgen
