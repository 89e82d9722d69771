#include "valdrune/jpeg/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <jpeglib.h>

namespace vd {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. We jump back to
// the call that started the work: C++ exceptions must not cross libjpeg's C frames. The
// functions that call setjmp keep only trivially destructible locals.
struct TJpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 32];
  bool overBudget;  // the pixels would pass the thread's decode budget
};

[[noreturn]] void JumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<TJpegError*>(cinfo->err)->jump, 1);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<TJpegError*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::snprintf(e->message, sizeof e->message, "JPEG error: %s", text);
  JumpOut(cinfo);
}

// Warnings (level -1) mean damaged data, such as a file cut short that libjpeg would
// finish with grey: treat them as errors. Trace messages are dropped.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) ErrorExit(cinfo);
}

// The default handler prints to stderr; this one keeps the library silent.
void OutputMessage(j_common_ptr) {}

// libjpeg calls this repeatedly while it works. Each scan of a progressive file can go over the
// whole picture again, so a small file with very many scans could take extremely long; passing
// MaxScans ends the decode. The message is written here because ErrorExit would replace it with
// libjpeg's own text.
void ProgressMonitor(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > TJPEGImage::MaxScans) {
    auto* e = reinterpret_cast<TJpegError*>(cinfo->err);
    std::snprintf(e->message, sizeof e->message, "JPEG error: too many scans");
    JumpOut(cinfo);
  }
}

void InitErrors(TJpegError& e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = ErrorExit;
  e.pub.emit_message = EmitMessage;
  e.pub.output_message = OutputMessage;
  e.message[0] = '\0';
  e.overBudget = false;
}

// The zero defaults are what LoadFromBytes stores for empty input: a picture of no size.
struct TDecoded {
  int32_t width = 0, height = 0;
  bool grayscale = false;
};

inline uint32_t PackRGB(uint32_t r, uint32_t g, uint32_t b) {
  return r << 16 | g << 8 | b;
}

// Decodes `size` bytes at `data` into `pixels`. Answers false with `err` filled on failure.
bool DecodeJpeg(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, TDecoded& out,
                TJpegError& err) {
  jpeg_decompress_struct cinfo;
  jpeg_progress_mgr progress;
  cinfo.err = &err.pub;
  InitErrors(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = 256L << 20;
  progress.progress_monitor = ProgressMonitor;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);

  const int64_t w = cinfo.image_width, h = cinfo.image_height;
  if (w * h > TJPEGImage::MaxPixels) {
    std::snprintf(err.message, sizeof err.message, "JPEG error: picture too large (%lldx%lld)",
                  static_cast<long long>(w), static_cast<long long>(h));
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (!TDecodeBudget::Take(w * h * 4)) {
    err.overBudget = true;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  out.grayscale = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = cmyk ? JCS_CMYK : out.grayscale ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);

  const int32_t comps = cinfo.output_components;
  try {
    pixels.assign(static_cast<size_t>(cinfo.output_width) * cinfo.output_height, 0);
  } catch (const std::bad_alloc&) {
    std::snprintf(err.message, sizeof err.message, "JPEG error: out of memory");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * comps, 1);
  // Photoshop writes Adobe CMYK inverted (255 = no ink).
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    uint32_t* dst = pixels.data() + static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width;
    jpeg_read_scanlines(&cinfo, row, 1);
    const JSAMPLE* s = row[0];
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x, s += comps) {
      if (comps == 1) {
        dst[x] = PackRGB(s[0], s[0], s[0]);
      } else if (comps == 3) {
        dst[x] = PackRGB(s[0], s[1], s[2]);
      } else {
        uint32_t c = s[0], m = s[1], y = s[2], k = s[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        dst[x] = PackRGB((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
      }
    }
  }
  out.width = static_cast<int32_t>(cinfo.output_width);
  out.height = static_cast<int32_t>(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool EncodeRaw(int32_t width, int32_t height, const uint8_t* pixels,
               const TJpegEncodeOptions& options, unsigned char** buffer, unsigned long* size,
               TJpegError& err) {
  jpeg_compress_struct cinfo;
  cinfo.err = &err.pub;
  InitErrors(err);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buffer, size);
  // A negative size becomes a huge one, which libjpeg refuses like any too-large size.
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = options.Grayscale ? 1 : 3;
  cinfo.in_color_space = options.Grayscale ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, and the quality and progression calls adjust them, so
  // this order matters.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(options.Quality, 1, 100), TRUE);
  if (options.Progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // Input rows are packed without padding: 5 RGB pixels take 15 bytes, so row 2 starts at byte 30.
  const size_t stride = static_cast<size_t>(cinfo.image_width) * cinfo.input_components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

const TClassInfo& TJPEGImage::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TJPEGImage>("TJPEGImage", &TGraphic::StaticClass()).Build();
  return info;
}

void TJPEGImage::AssignPixels(const TGraphic& source) {
  const int32_t w = source.Width(), h = source.Height();
  if (w <= 0 || h <= 0) throw EInvalidGraphic("JPEG error: an empty picture has no JPEG form");
  std::vector<uint32_t> rgb(static_cast<size_t>(w) * h);
  source.ReadPixels(TRect{0, 0, w, h}, rgb.data());
  std::vector<uint8_t> bytes(rgb.size() * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    bytes[3 * i] = static_cast<uint8_t>(rgb[i] >> 16);
    bytes[3 * i + 1] = static_cast<uint8_t>(rgb[i] >> 8);
    bytes[3 * i + 2] = static_cast<uint8_t>(rgb[i]);
  }
  LoadFromBytes(EncodeJpeg(w, h, bytes.data()));
}

void TJPEGImage::LoadFromBytes(std::vector<uint8_t> jpeg) {
  std::vector<uint32_t> pixels;
  TDecoded decoded;
  if (!jpeg.empty()) {
    TJpegError err;
    if (!DecodeJpeg(jpeg.data(), jpeg.size(), pixels, decoded, err)) {
      if (err.overBudget) throw EOutOfMemory(msg::OutOfMemory);
      throw EInvalidGraphic(err.message);
    }
  }
  data_ = std::move(jpeg);
  pixels_ = std::move(pixels);
  width_ = decoded.width;
  height_ = decoded.height;
  grayscale_ = decoded.grayscale;
}

void TJPEGImage::ReadData(TStream& stream) {
  uint8_t len[4];
  stream.ReadBuffer(len, 4);
  // Least significant byte first: 10 27 00 00 (hex) is 10000. The top byte is widened before its
  // shift, since it could overflow a signed int.
  const uint32_t length = static_cast<uint32_t>(len[0] | len[1] << 8 | len[2] << 16) |
                          static_cast<uint32_t>(len[3]) << 24;
  const int64_t remaining = stream.Size() - stream.Position();
  // Compared before allocating, so a damaged length cannot ask for up to 4 GiB.
  if (static_cast<int64_t>(length) > remaining) throw EReadError(msg::ReadError);
  std::vector<uint8_t> bytes(length);
  if (length) stream.ReadBuffer(bytes.data(), length);
  LoadFromBytes(std::move(bytes));
}

void TJPEGImage::WriteData(TStream& stream) const {
  const uint32_t length = static_cast<uint32_t>(data_.size());
  const uint8_t len[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                          static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  stream.WriteBuffer(len, 4);
  if (length) stream.WriteBuffer(data_.data(), length);
}

void TJPEGImage::ReadPixels(const TRect& rect, uint32_t* dst) const {
  // 64-bit counters keep the index product from overflowing and let the loops end even when an
  // edge is the largest int32_t.
  for (int64_t y = rect.Top; y < rect.Bottom; ++y)
    for (int64_t x = rect.Left; x < rect.Right; ++x)
      *dst++ = (x >= 0 && y >= 0 && x < width_ && y < height_)
                   ? pixels_[static_cast<size_t>(y * width_ + x)]
                   : 0;
}

void TJPEGImage::CopyFrom(TPersistent* source) {
  if (auto* other = dynamic_cast<TJPEGImage*>(source)) {
    if (other == this) return;
    width_ = other->width_;
    height_ = other->height_;
    grayscale_ = other->grayscale_;
    // Bytes and decoded pixels are copied together, so the copy needs no second decode.
    data_ = other->data_;
    pixels_ = other->pixels_;
    return;
  }
  TGraphic::CopyFrom(source);
}

std::vector<uint8_t> EncodeJpeg(int32_t width, int32_t height, const uint8_t* pixels,
                                const TJpegEncodeOptions& options) {
  // Null makes jpeg_mem_dest allocate the buffer itself and grow it as needed.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  TJpegError err;
  const bool ok = EncodeRaw(width, height, pixels, options, &buffer, &size, err);
  std::vector<uint8_t> out;
  if (ok && buffer) out.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok) throw EInvalidGraphic(err.message);
  return out;
}

}  // namespace vd
