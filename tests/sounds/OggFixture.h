// Ogg Vorbis data for the tests, encoded with libvorbisenc, so that the reader is checked
// against files it did not make itself.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vd::test {

// `frames` sample frames of a sine of `hertz` at amplitude 0.5 on every channel, as Ogg
// Vorbis data (quality 0.4). Channel c is shifted by a quarter period per channel.
inline std::vector<uint8_t> EncodeOgg(int channels, long rate, int32_t frames,
                                      double hertz = 440.0) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0)
    throw std::runtime_error("vorbis encoder refused the format");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  std::vector<uint8_t> out;
  auto put = [&](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) put(page);
  const double pi = 3.14159265358979323846;
  for (int32_t done = 0;;) {
    const int32_t n = std::min<int32_t>(1024, frames - done);
    if (n <= 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, n);
      for (int c = 0; c < channels; ++c)
        for (int32_t i = 0; i < n; ++i)
          buffer[c][i] =
              static_cast<float>(0.5 * std::sin(2 * pi * hertz * (done + i) / rate + c * pi / 2));
      vorbis_analysis_wrote(&vd, n);
      done += n;
    }
    bool eos = false;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) {
          put(page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    if (eos || n <= 0) {
      while (ogg_stream_flush(&os, &page)) put(page);
      if (n <= 0) break;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace vd::test
