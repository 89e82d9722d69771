/*
 * Checks how a wave object and its stream class turn RIFF payloads into format and data bytes and
 * back. Payload composes the input bytes, Load and Save pass them through in-memory streams, and
 * the tests compare sizes, single bytes and error messages. Later tests cover block-wise capacity,
 * copying, the binary property callbacks, and a wave stream used directly for opening, seeking and
 * bounded reads and writes. The tests share no objects, so they can run in any order.
 */
#include "valdrune/sounds/Wave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vd {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds payloads chunk by chunk.
struct Payload {
  Bytes b;
  Payload& Raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // Appends the value with its lowest byte first, independent of the host's byte order: 1000
  // (0x3E8) becomes E8 03 00 00.
  Payload& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // Appends bytes that count up from first and wrap after 255, so a body can be recognised by its
  // first and last byte. With the default start, Fill(1) is a single zero, which the tests use as
  // a pad byte.
  Payload& Fill(size_t n, uint8_t first = 0) {
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(first + i));
    return *this;
  }
  // The length written in the header and the number of body bytes are separate, so a test can
  // declare more than it supplies. No pad is added after an odd body; a case that wants one
  // appends Fill(1).
  Payload& Chunk(std::string_view tag, uint32_t length, size_t bodyBytes, uint8_t first = 0) {
    return Raw(tag).U32(length).Fill(bodyBytes, first);
  }
  // The RIFF length stays 0. Payloads built on this header are expected to load, so the reader
  // must not depend on that field.
  static Payload Riff() { return Payload().Raw("RIFF").U32(0).Raw("WAVE"); }
};

void Load(TWave& w, const Bytes& bytes) {
  TMemoryStream s(bytes);
  w.ReadData(s);
}

Bytes Save(const TWave& w) {
  TMemoryStream s;
  w.WriteData(s);
  return s.Bytes();
}

// Reads four bytes, lowest first; at + 3 must lie inside b. The top byte is widened to unsigned
// before the shift because a value of 0x80 or more shifted by 24 would reach the sign bit of int.
uint32_t U32At(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

TEST(WaveTest, ChunkWalkTakesFormatAndDataInAnyOrder) {
  struct Case {
    const char* name;
    Bytes payload;
    int32_t formatSize, size;
    // Expected first byte of each body; the last one follows from it because Fill counts upwards.
    uint8_t formatFirst, dataFirst;
  };
  const Case cases[] = {
      {"fact chunk skipped",
       Payload::Riff()
           .Chunk("fmt ", 16, 16, 1)
           .Chunk("fact", 4, 4, 0xEE)
           .Chunk("data", 1000, 1000, 7)
           .Fill(1)
           .b,
       16, 1000, 1, 7},
      {"data before fmt", Payload::Riff().Chunk("data", 1000, 1000, 7).Chunk("fmt ", 16, 16, 1).b,
       16, 1000, 1, 7},
      {"later chunks replace earlier ones",
       Payload::Riff()
           .Chunk("fmt ", 18, 18, 9)
           .Chunk("data", 4, 4, 50)
           .Chunk("fmt ", 16, 16, 1)
           .Chunk("data", 6, 6, 7)
           .b,
       16, 6, 1, 7},
      {"zero pad after an odd chunk skipped",
       Payload::Riff()
           .Chunk("LIST", 3, 3)
           .Fill(1)
           .Chunk("fmt ", 16, 16, 1)
           .Chunk("data", 5, 5, 7)
           .Fill(1)
           .b,
       16, 5, 1, 7},
      {"odd chunk without its pad",
       Payload::Riff().Chunk("fmt ", 17, 17, 1).Chunk("data", 2, 2, 7).b, 17, 2, 1, 7},
      {"walk ends at the end without a zero byte",
       Payload::Riff().Chunk("fmt ", 16, 16, 1).Chunk("data", 2, 2, 7).b, 16, 2, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWave w;
    Load(w, c.payload);
    // The sizes are asserted before the indexing below, which would run outside the buffers if a
    // body were missing or short.
    ASSERT_EQ(w.FormatSize(), c.formatSize);
    ASSERT_EQ(w.Size(), c.size);
    EXPECT_EQ(w.Format()[0], c.formatFirst);
    EXPECT_EQ(w.Format()[c.formatSize - 1], static_cast<uint8_t>(c.formatFirst + c.formatSize - 1));
    EXPECT_EQ(w.Data()[0], c.dataFirst);
    // With 1000 bytes starting at 7 the last is 7 + 999 = 1006, which is 238 after the cast to a
    // byte. A body taken from a wrong offset would miss these values.
    EXPECT_EQ(w.Data()[c.size - 1], static_cast<uint8_t>(c.dataFirst + c.size - 1));
  }
}

TEST(WaveTest, DamagedPayloadsFailWithTheirMessageAndLeaveTheWaveEmpty) {
  struct Case {
    const char* name;
    Bytes payload;
    bool readError;  // EReadError, else EWaveStreamError
    const char* message;
  };
  // The kind of error depends on the length read as a signed number. 0xFFFFFFF0 is -16 and makes
  // the wave invalid, whereas 0x7FFFFFF0 is a huge positive length that simply runs out of bytes
  // and gives a read error.
  const Case cases[] = {
      {"FFIR", Payload().Raw("FFIR").U32(0).Raw("EVAW").b, false, "Wave is invalid"},
      {"not WAVE", Payload().Raw("RIFF").U32(0).Raw("AVI ").b, false, "Wave is invalid"},
      {"5 bytes", Payload().Raw("RIFF").Fill(1).b, true, "Stream read error"},
      {"data longer than what follows",
       Payload::Riff().Chunk("fmt ", 16, 16).Chunk("data", 1000, 10).b, true, "Stream read error"},
      {"fmt longer than what follows", Payload::Riff().Chunk("fmt ", 0x7FFFFFF0, 16).b, true,
       "Stream read error"},
      {"negative chunk length",
       Payload::Riff().Chunk("fmt ", 16, 16).Chunk("junk", 0xFFFFFFF0, 0).Fill(64).b, false,
       "Wave is invalid"},
      {"negative data length",
       Payload::Riff().Chunk("fmt ", 16, 16).Chunk("data", 0x80000000, 0).Fill(8).b, false,
       "Wave is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWave w;
    // The wave starts with a format and three data bytes, so the zero sizes checked at the end
    // show that a failed load discards the old contents.
    w.SetPCMFormat(8000, 8, 1);
    w.SetSize(3);
    try {
      Load(w, c.payload);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_TRUE(c.readError);
      EXPECT_EQ(e.Message, c.message);
    } catch (const EWaveStreamError& e) {
      EXPECT_FALSE(c.readError);
      EXPECT_EQ(e.Message, c.message);
    }
    EXPECT_EQ(w.Size(), 0);
    EXPECT_EQ(w.FormatSize(), 0);
  }
}

// Damage anywhere in a payload, or a cut at any length, gives the wave or one of its
// errors: never a crash, a hang or a read outside the bytes (run under the sanitizers).
TEST(WaveTest, DamagedOrCutPayloadsOnlyEverRaiseTheWaveErrors) {
  const Bytes good = Payload::Riff()
                         .Chunk("fmt ", 16, 16)
                         .Chunk("fact", 3, 3)
                         .Fill(1)
                         .Chunk("data", 40, 40)
                         .Fill(1)
                         .b;
  // A fixed seed makes the damage the same on every run, so a failing round can be reproduced. The
  // multiplication relies on unsigned wrap-around.
  uint32_t x = 1;
  auto next = [&x] { return x = x * 1103515245u + 12345u; };
  int loaded = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes b = good;
    // The good payload has 12 + 24 + 12 + 49 = 97 bytes. Rounds 0 to 96 cut it to that many bytes,
    // and the later rounds keep its full length and overwrite bytes.
    if (round < static_cast<int>(good.size())) {
      b.resize(static_cast<size_t>(round));
    } else {
      // Makes one to four overwrites, depending on the round; they may hit the same position
      // twice.
      for (int k = 0; k < 1 + round % 4; ++k)
        b[next() % b.size()] = static_cast<uint8_t>(next() >> 16);
    }
    TWave w;
    try {
      Load(w, b);
      ++loaded;
      // Format and data are both taken from the payload, so together they cannot be larger than
      // it, whatever the damaged lengths claim.
      EXPECT_LE(w.Size() + w.FormatSize(), static_cast<int32_t>(b.size()));
    } catch (const EWaveStreamError&) {
      ++refused;
    } catch (const EReadError&) {
      ++refused;
    }
  }
  // Both outcomes must occur, otherwise the loop would have exercised only one of the two paths.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

TEST(WaveTest, EmptyPayloadGivesAnEmptyWave) {
  TWave w;
  w.SetPCMFormat(8000, 8, 1);
  w.SetSize(10);
  // No bytes at all is a valid payload that clears the wave, unlike a header that breaks off after
  // a few bytes, which is a read error.
  Load(w, {});
  EXPECT_EQ(w.Size(), 0);
  EXPECT_EQ(w.FormatSize(), 0);
  EXPECT_EQ(w.Data(), nullptr);
}

TEST(WaveTest, SaveWritesTheExactPayloadAndLoadsItBack) {
  TWave w;
  w.SetFormatSize(16);
  for (int i = 0; i < 16; ++i) w.Format()[i] = static_cast<uint8_t>(0xA0 + i);
  w.SetSize(1000);
  for (int i = 0; i < 1000; ++i) w.Data()[i] = static_cast<uint8_t>(i * 7);

  Bytes out = Save(w);
  // 12 bytes of RIFF header, 8 + 16 for the format chunk, 8 + 1000 for the data chunk and one
  // closing zero make 1045. The RIFF length leaves out its own first 8 bytes, hence 1037.
  ASSERT_EQ(out.size(), 1045u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF");
  EXPECT_EQ(U32At(out, 4), 1037u);
  EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(U32At(out, 16), 16u);
  EXPECT_EQ(out[20], 0xA0);
  EXPECT_EQ(std::string(out.begin() + 36, out.begin() + 40), "data");
  EXPECT_EQ(U32At(out, 40), 1000u);
  EXPECT_EQ(out[44 + 999], static_cast<uint8_t>(999 * 7));
  // The closing zero is written even though the data length is even, so it is not an alignment
  // pad.
  EXPECT_EQ(out[1044], 0);

  TWave back;
  Load(back, out);
  ASSERT_EQ(back.FormatSize(), 16);
  ASSERT_EQ(back.Size(), 1000);
  EXPECT_EQ(std::memcmp(back.Format(), w.Format(), 16), 0);
  EXPECT_EQ(std::memcmp(back.Data(), w.Data(), 1000), 0);
  EXPECT_EQ(Save(back), out);
}

TEST(WaveTest, WaveWithoutFormatOrDataWritesNothing) {
  TWave formatOnly;
  formatOnly.SetPCMFormat(22050, 16, 1);
  // Saving needs both parts; with either one missing not even the RIFF header is written.
  EXPECT_TRUE(Save(formatOnly).empty());
  TWave dataOnly;
  dataOnly.SetSize(10);
  EXPECT_TRUE(Save(dataOnly).empty());
}

TEST(WaveTest, CapacityGrowsInBlocksOf8096AndReallocatesOnlyOnABlockChange) {
  TWave w;
  // One byte more than a block needs two blocks, 2 * 8096 = 16192.
  w.SetSize(8097);
  EXPECT_EQ(w.Capacity(), 16192);
  w.Data()[0] = 42;
  // Index 8096 is the first byte of the second block; the marker shows later whether shrinking
  // really drops it.
  w.Data()[8096] = 43;
  const uint8_t* block = w.Data();
  w.SetSize(16192);  // same two blocks
  EXPECT_EQ(w.Data(), block);
  EXPECT_EQ(w.Data()[16191], 0);  // newly exposed bytes are zero
  w.SetSize(8096);                // one block: reallocated, contents kept
  EXPECT_EQ(w.Capacity(), 8096);
  EXPECT_EQ(w.Data()[0], 42);
  w.SetSize(8097);
  EXPECT_EQ(w.Data()[8096], 0);  // cut off, not resurrected
  w.SetSize(-5);
  EXPECT_EQ(w.Size(), 0);
  EXPECT_EQ(w.Capacity(), 0);
  w.SetFormatSize(-1);
  EXPECT_EQ(w.FormatSize(), 0);
}

TEST(WaveTest, CopyFrom) {
  TWave src;
  src.SetPCMFormat(11025, 8, 2);
  src.SetSize(3);
  std::memcpy(src.Data(), "abc", 3);
  TWave dst;
  dst.CopyFrom(&src);
  ASSERT_EQ(dst.Size(), 3);
  EXPECT_EQ(std::memcmp(dst.Data(), "abc", 3), 0);
  EXPECT_EQ(dst.FormatInfo().SamplesPerSec, 11025u);
  EXPECT_EQ(dst.FormatInfo().BlockAlign, 2);
  // Copying a wave onto itself must keep its contents, which clearing the target first would
  // destroy.
  dst.CopyFrom(&dst);
  EXPECT_EQ(dst.Size(), 3);
  dst.CopyFrom(nullptr);
  EXPECT_EQ(dst.Size(), 0);
  EXPECT_EQ(dst.FormatSize(), 0);

  TComponent other(nullptr);
  try {
    dst.CopyFrom(&other);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "Cannot assign a TComponent to a TWave");
  }
}

// Records what an object defines.
class TRecordingFiler : public TFiler {
 public:
  void DefineProperty(const std::string& name, std::function<void(TReader&)>,
                      std::function<void(TWriter&)>, bool) override {
    names.push_back(name);
  }
  void DefineBinaryProperty(const std::string& name, std::function<void(TStream&)> read,
                            std::function<void(TStream&)> write, bool hasData) override {
    names.push_back(name);
    // The parameters hide the members of the same name, so this-> is needed to store the callbacks
    // for the test to call later.
    this->read = read;
    this->write = write;
    this->hasData = hasData;
  }
  std::vector<std::string> names;
  std::function<void(TStream&)> read, write;
  bool hasData = false;
};

TEST(WaveTest, DefinesWaveBinaryPropertyAlwaysWritten) {
  TWave empty;
  TRecordingFiler f;
  empty.DefineProperties(f);
  EXPECT_EQ(f.names, std::vector<std::string>{"WAVE"});
  EXPECT_TRUE(f.hasData);
  TMemoryStream s;
  f.write(s);
  EXPECT_EQ(s.Size(), 0);  // an empty wave stores a zero-length value

  TWave full;
  full.SetPCMFormat(8000, 8, 1);
  full.SetSize(4);
  TRecordingFiler g;
  full.DefineProperties(g);
  TMemoryStream t;
  g.write(t);
  // 29 is the fixed part of a saved wave: 12 header bytes, two chunk headers of 8 and the closing
  // zero.
  EXPECT_EQ(t.Size(), 29 + 16 + 4);
  TWave back;
  TRecordingFiler h;
  back.DefineProperties(h);
  // Writing left the position at the end; without the rewind the read callback would find no bytes
  // and the wave would stay empty.
  t.SetPosition(0);
  h.read(t);
  EXPECT_EQ(back.Size(), 4);
}

TEST(WaveStreamTest, OpenStateErrors) {
  TMemoryStream under(Payload::Riff().Chunk("fmt ", 16, 16).Chunk("data", 4, 4).b);
  TWaveStream ws(under);
  char buf[4];
  // Only EWaveStreamError is caught, so an error of another type leaves the lambda and fails the
  // test.
  auto expectMsg = [](auto fn, const char* message) {
    try {
      fn();
      ADD_FAILURE() << "no error for " << message;
    } catch (const EWaveStreamError& e) {
      EXPECT_EQ(e.Message, message);
    }
  };
  EXPECT_EQ(ws.DataSize(), 0);
  expectMsg([&] { ws.Read(buf, 4); }, "Stream not opend");
  expectMsg([&] { ws.Write(buf, 4); }, "Stream not opend");
  ws.Open(false);
  expectMsg([&] { ws.OpenRead(); }, "Stream has already been opened");
  expectMsg([&] { ws.OpenWrite(); }, "Stream has already been opened");

  TMemoryStream out;
  TWaveStream noFormat(out);
  expectMsg([&] { noFormat.OpenWrite(); }, "Format is invalid");
}

TEST(WaveStreamTest, SeekClampsAndReadWriteStayInsideTheDataChunk) {
  // 4 data bytes followed by a chunk that must not be read or overwritten.
  TMemoryStream under(
      Payload::Riff().Chunk("fmt ", 16, 16).Chunk("data", 4, 4, 10).Chunk("tail", 4, 4, 90).b);
  TWaveStream ws(under);
  ws.OpenRead();
  EXPECT_EQ(ws.DataSize(), 4);
  EXPECT_EQ(ws.Seek(-3, TSeekOrigin::soBeginning), 0);
  EXPECT_EQ(ws.Seek(100, TSeekOrigin::soCurrent), 4);
  EXPECT_EQ(ws.Seek(-1, TSeekOrigin::soEnd), 3);
  uint8_t buf[8] = {};
  // One byte is left from position 3, and its value is 10 + 3 = 13. A request for more is
  // shortened, and at the end of the data the next read returns 0 instead of raising an error.
  EXPECT_EQ(ws.Read(buf, 8), 1);
  EXPECT_EQ(buf[0], 13);
  EXPECT_EQ(ws.Read(buf, 8), 0);

  ws.Seek(2, TSeekOrigin::soBeginning);
  const uint8_t patch[4] = {1, 2, 3, 4};
  EXPECT_EQ(ws.Write(patch, 4), 2);  // cut at the data chunk's end
  const Bytes& b = under.Bytes();
  // The data body starts at 44: the 12 header bytes, the format chunk's 8 + 16 and the data
  // chunk's own header of 8.
  size_t data = 12 + 8 + 16 + 8;
  EXPECT_EQ(b[data + 2], 1);
  EXPECT_EQ(b[data + 3], 2);
  EXPECT_EQ(b[data + 4], 't');  // the next chunk is untouched
}

TEST(WaveStreamTest, PayloadAfterOtherBytesStartsAtTheStreamPosition) {
  TWave w;
  w.SetPCMFormat(8000, 8, 1);
  w.SetSize(2);
  TMemoryStream s;
  s.WriteBuffer("xyz", 3);
  w.WriteData(s);
  EXPECT_EQ(s.Size(), 3 + 29 + 16 + 2);
  // The RIFF length counts only the wave's own bytes, not the three before it: 29 + 16 + 2 - 8 =
  // 39.
  EXPECT_EQ(U32At(s.Bytes(), 3 + 4), 29u + 16 + 2 - 8);
  // Reading starts at the current position, so it must be set to the RIFF tag behind the three
  // other bytes.
  s.SetPosition(3);
  TWave back;
  back.ReadData(s);
  EXPECT_EQ(back.Size(), 2);
  EXPECT_EQ(back.FormatInfo().SamplesPerSec, 8000u);
}

}  // namespace
}  // namespace vd
