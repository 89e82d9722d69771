#include "valdrune/sounds/SoundFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if __has_include(<vorbis/vorbisfile.h>)
#include <vorbis/vorbisfile.h>
#define VALDRUNE_VORBIS 1
#endif

namespace vd {

namespace {

constexpr const char* kInvalidOgg = "Ogg Vorbis data is invalid";

#ifdef VALDRUNE_VORBIS

// The bytes libvorbisfile reads, through its callbacks.
struct TMemorySource {
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
};

size_t ReadSource(void* ptr, size_t size, size_t count, void* source) {
  auto* m = static_cast<TMemorySource*>(source);
  if (size == 0) return 0;
  const size_t n = std::min(count, (m->Size - m->Pos) / size);
  if (n) std::memcpy(ptr, m->Data + m->Pos, n * size);
  m->Pos += n * size;
  return n;
}

int SeekSource(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<TMemorySource*>(source);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(m->Pos)
                       : whence == SEEK_END ? static_cast<int64_t>(m->Size)
                                            : -1;
  if (base < 0 || offset < -base || offset > static_cast<int64_t>(m->Size) - base) return -1;
  m->Pos = static_cast<size_t>(base + offset);
  return 0;
}

long TellSource(void* source) {
  return static_cast<long>(static_cast<TMemorySource*>(source)->Pos);
}

// An open decoder, cleared however the decoding ends.
struct TVorbisFile {
  OggVorbis_File File{};
  bool Open = false;
  ~TVorbisFile() {
    if (Open) ov_clear(&File);
  }
};

#endif

}  // namespace

void ReadOggVorbis(TStream& stream, TWave& wave, int64_t maxBytes) {
#ifdef VALDRUNE_VORBIS
  maxBytes = std::clamp<int64_t>(maxBytes, 0, kMaxDecodedSoundBytes);
  const int64_t length = std::max<int64_t>(stream.Size() - stream.Position(), 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (length) stream.ReadBuffer(bytes.data(), length);
  TMemorySource source{bytes.data(), bytes.size()};
  const ov_callbacks callbacks{&ReadSource, &SeekSource, nullptr, &TellSource};
  TVorbisFile vf;
  if (ov_open_callbacks(&source, &vf.File, nullptr, 0, callbacks) != 0)
    throw EWaveStreamError(kInvalidOgg);
  vf.Open = true;
  const vorbis_info* first = ov_info(&vf.File, 0);
  if (!first || first->rate < 1 || first->rate > 1'000'000) throw EWaveStreamError(kInvalidOgg);
  if (first->channels < 1) throw EWaveStreamError(kInvalidOgg);
  if (first->channels > 2)
    throw EWaveStreamError(Format("Ogg Vorbis of %d channels is not supported", {first->channels}));
  const int channels = first->channels;
  const long rate = first->rate;
  for (long i = 1; i < ov_streams(&vf.File); ++i) {
    const vorbis_info* part = ov_info(&vf.File, static_cast<int>(i));
    if (!part || part->channels != channels || part->rate != rate)
      throw EWaveStreamError("Ogg Vorbis parts of different formats");
  }

  std::vector<uint8_t> pcm;
  char chunk[8192];
  for (;;) {
    int part = 0;
    const long n = ov_read(&vf.File, chunk, sizeof chunk, 0 /* little-endian */, 2, 1, &part);
    if (n == 0) break;
    if (n == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
    if (n < 0) throw EWaveStreamError(kInvalidOgg);
    if (static_cast<int64_t>(pcm.size()) + n > maxBytes) throw EOutOfMemory(msg::OutOfMemory);
    pcm.insert(pcm.end(), chunk, chunk + n);
  }
  TWave decoded;
  decoded.SetPCMFormat(static_cast<uint32_t>(rate), 16, static_cast<uint16_t>(channels));
  decoded.SetSize(static_cast<int32_t>(pcm.size()));
  if (!pcm.empty()) std::memcpy(decoded.Data(), pcm.data(), pcm.size());
  wave.CopyFrom(&decoded);
#else
  (void)stream;
  (void)wave;
  (void)maxBytes;
  throw EWaveStreamError("Ogg Vorbis is not built in");
#endif
}

void LoadSoundFile(const std::string& fileName, TWave& wave) {
  const std::string ext = FileExtension(fileName);
  const bool ogg = SameText(ext, "ogg") || SameText(ext, "oga");
  if (!ogg && !SameText(ext, "wav") && !SameText(ext, "wave"))
    throw EWaveStreamError(Format("Unknown sound file extension (.%s)", {ext}));
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  TWave loaded;
  if (ogg)
    ReadOggVorbis(file, loaded);
  else
    loaded.ReadData(file);
  wave.CopyFrom(&loaded);
}

}  // namespace vd
