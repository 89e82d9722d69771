/*
 * Checks the MIDI writer against exact bytes, then checks the generated background piece by
 * reading it back. Parse walks a file through Reader and builds tracks of events with absolute
 * ticks, throwing std::runtime_error on a structure it does not accept, so a malformed file fails
 * the test that parses it. Seconds turns the ticks into playing time from the tempo events Parse
 * collected.
 */
#include "tools/assetgen/Midi.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "tools/assetgen/Music.h"

namespace vd::assetgen {
namespace {

// A small reader of Standard MIDI Files, independent of the writer: every length is
// checked against the data.
struct Event {
  // Absolute time from the start of the track: Parse adds up the deltas stored in the file.
  uint32_t Tick = 0;
  uint8_t Status = 0;  // 0xFF for meta events
  // Type of a meta event, such as 0x51 for a tempo or 0x2F for end of track; stays 0 for channel
  // messages.
  uint8_t Meta = 0;
  std::vector<uint8_t> Data;
};
struct Track {
  std::vector<Event> Events;
};
struct Smf {
  // Division is the number of ticks per quarter note, which Seconds divides by.
  uint16_t Format = 0, Division = 0;
  std::vector<Track> Tracks;
};

// Every read ends in U8, whose bounds check turns a cut-off file into an exception instead of a
// read past the end. The bytes are held by reference, so the vector must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
  uint8_t U8() {
    if (pos_ >= b_.size()) throw std::runtime_error("truncated");
    return b_[pos_++];
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | U8();
    return v;
  }
  uint16_t U16() { return static_cast<uint16_t>((U8() << 8) | U8()); }
  // Seven bits per byte, high group first, with the top bit set on all but the last byte. For 81
  // 48, v becomes 1, then 1 * 128 + 72 = 200.
  uint32_t VarLen() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t c = U8();
      v = (v << 7) | (c & 0x7F);
      if (!(c & 0x80)) return v;
    }
    throw std::runtime_error("variable-length number over 4 bytes");
  }
  std::string Tag() {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(U8());
    return s;
  }
  size_t Pos() const { return pos_; }

 private:
  const std::vector<uint8_t>& b_;
  size_t pos_ = 0;
};

Smf Parse(const std::vector<uint8_t>& bytes) {
  Reader r(bytes);
  Smf smf;
  if (r.Tag() != "MThd" || r.U32() != 6) throw std::runtime_error("no header");
  smf.Format = r.U16();
  const uint16_t count = r.U16();
  smf.Division = r.U16();
  for (uint16_t t = 0; t < count; ++t) {
    if (r.Tag() != "MTrk") throw std::runtime_error("no track chunk");
    const uint32_t len = r.U32();
    // The chunk's declared length fixes where its events must stop; the check after the loop
    // compares it with where they really did.
    const size_t end = r.Pos() + len;
    Track track;
    uint32_t tick = 0;
    uint8_t running = 0;
    bool ended = false;
    while (r.Pos() < end) {
      if (ended) throw std::runtime_error("events after end of track");
      tick += r.VarLen();
      Event e;
      e.Tick = tick;
      uint8_t first = r.U8();
      if (first == 0xFF) {
        e.Status = 0xFF;
        e.Meta = r.U8();
        const uint32_t n = r.VarLen();
        for (uint32_t i = 0; i < n; ++i) e.Data.push_back(r.U8());
        // A meta event cancels running status, so a channel message after it has to bring its own
        // status byte.
        running = 0;
        if (e.Meta == 0x2F) ended = true;
      } else {
        // A set top bit marks a new status byte, so the first data byte is still to be read.
        // Otherwise the byte just read is already data and the remembered status applies to it.
        if (first & 0x80) {
          running = first;
          first = r.U8();
        } else if (running == 0) {
          throw std::runtime_error("data byte without status");
        }
        e.Status = running;
        e.Data.push_back(first);
        const uint8_t kind = running & 0xF0;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
        // messages two.
        if (kind != 0xC0 && kind != 0xD0) e.Data.push_back(r.U8());
      }
      track.Events.push_back(e);
    }
    // An event that runs over the declared length leaves the position beyond `end`, which the loop
    // condition alone would accept.
    if (r.Pos() != end || !ended) throw std::runtime_error("track chunk length or end wrong");
    smf.Tracks.push_back(track);
  }
  return smf;
}

// Seconds from the start to `tick`, with the tempo changes of every track.
double Seconds(const Smf& smf, uint32_t tick) {
  // Until a tempo event says otherwise a quarter note lasts 500000 microseconds, 120 to the
  // minute. An event at tick 0 replaces this entry.
  std::map<uint32_t, uint32_t> tempo{{0, 500000}};
  for (const Track& t : smf.Tracks)
    for (const Event& e : t.Events)
      if (e.Status == 0xFF && e.Meta == 0x51)
        tempo[e.Tick] = (uint32_t{e.Data[0]} << 16) | (uint32_t{e.Data[1]} << 8) | e.Data[2];
  double s = 0;
  for (auto it = tempo.begin(); it != tempo.end() && it->first < tick; ++it) {
    const auto next = std::next(it);
    // Each tempo holds until the next change or until `tick`, whichever comes first.
    const uint32_t until = next == tempo.end() ? tick : std::min(tick, next->first);
    // Ticks times microseconds per quarter, scaled to seconds and divided by ticks per quarter:
    // 192 ticks at 500000 with a division of 96 give 1 second.
    s += double(until - it->first) * it->second / 1e6 / smf.Division;
  }
  return s;
}

TEST(MidiWriterTest, WritesTheExpectedBytes) {
  MidiTrack t;
  t.TrackName("T");
  t.Program(0, 0, 5);
  t.Note(0, 200, 0, 60, 100);  // delta 200 is two bytes: 81 48
  t.Note(200, 10, 0, 62, 90);  // its on follows the previous off at the same tick
  t.Note(300, 10, 0, 64, 80);  // two notes together: running status for the second
  t.Note(300, 10, 0, 67, 80);
  const std::vector<uint8_t>
      expected =
          {
              'M',  'T',  'h',  'd',  0,    0,    0,   6,    0,    0,    0,    1,    0,
              96,  // format 0, 1 track, 96 per quarter
              'M',  'T',  'r',  'k',  0,    0,    0,   43,   0x00, 0xFF, 0x03, 0x01, 'T',
              0x00, 0xC0, 0x05, 0x00, 0x90, 60,   100, 0x81, 0x48, 0x80, 60,   64,   0x00,
              0x90, 62,   90,   0x0A, 0x80, 62,   64,  0x5A, 0x90, 64,   80,   0x00, 67,
              80,   0x0A, 0x80, 64,   64,   0x00, 67,  64,   0x00, 0xFF, 0x2F, 0x00,
          };
  EXPECT_EQ(WriteMidiFile({t}, 96, 0), expected);
  // Without running status every channel message carries its status byte.
  const std::vector<uint8_t> full = WriteMidiFile({t}, 96, 0, false);
  // Two status bytes were saved above: the one for the second note-on at tick 300 and the one for
  // the second note-off at tick 310.
  EXPECT_EQ(full.size(), expected.size() + 2);
  EXPECT_EQ(Parse(full).Tracks[0].Events.size(), Parse(expected).Tracks[0].Events.size());
}

TEST(MidiWriterTest, RestruckNoteEndsTheEarlierOne) {
  MidiTrack t;
  t.Note(0, 100, 3, 60, 90);
  t.Note(50, 100, 3, 60, 90);
  t.EndAtLeast(400);
  const Smf smf = Parse(WriteMidiFile({t}, 96, 0));
  std::vector<std::pair<uint32_t, uint8_t>> seen;
  for (const Event& e : smf.Tracks[0].Events)
    if (e.Status != 0xFF) seen.push_back({e.Tick, e.Status});
  // The second note starts while the first still sounds, so the first is released at 50, ahead of
  // the new note-on, and its own end at 100 sends nothing. A leftover off at 100 would cut the
  // second note short.
  const std::vector<std::pair<uint32_t, uint8_t>> expected = {
      {0, 0x93}, {50, 0x83}, {50, 0x93}, {150, 0x83}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(smf.Tracks[0].Events.back().Tick, 400u);  // end of track where asked
}

TEST(MidiWriterTest, RejectsWhatAFileCannotHold) {
  MidiTrack t;
  EXPECT_THROW(t.Note(0, 1, 16, 60, 90), std::out_of_range);
  // Format 0 holds exactly one track.
  EXPECT_THROW(WriteMidiFile({t, t}, 96, 0), std::invalid_argument);
  // A division of 0 ticks per quarter would leave the deltas without a length in time.
  EXPECT_THROW(WriteMidiFile({t}, 0, 1), std::invalid_argument);
}

TEST(BackgroundMusicTest, IsAFormatOnePieceOfOneToThreeMinutes) {
  const Smf smf = Parse(BackgroundMusic());
  EXPECT_EQ(smf.Format, 1);
  ASSERT_GE(smf.Tracks.size(), 4u);
  uint32_t end = 0;
  // The last event is the end-of-track marker, and back() is valid because Parse rejects a track
  // without one.
  for (const Track& t : smf.Tracks) end = std::max(end, t.Events.back().Tick);
  const double seconds = Seconds(smf, end);
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 180.0);
}

TEST(BackgroundMusicTest, SeveralInstrumentsWithAMelodyAndNoHangingNotes) {
  const Smf smf = Parse(BackgroundMusic());
  std::set<uint8_t> programs, channels;
  std::map<std::pair<int, int>, int> open;  // (channel, key) -> sounding count
  int melody = 0;
  for (const Track& t : smf.Tracks) {
    for (const Event& e : t.Events) {
      const int kind = e.Status & 0xF0, ch = e.Status & 0x0F;
      if (e.Status == 0xFF) continue;
      if (kind == 0xC0) programs.insert(e.Data[0]);
      // Data[1] is read only after the kind is known, since a program change has just one data
      // byte. A note-on with velocity 0 counts as a note-off, as MIDI defines it.
      const bool on = kind == 0x90 && e.Data[1] > 0;
      const bool off = kind == 0x80 || (kind == 0x90 && e.Data[1] == 0);
      if (on) {
        channels.insert(static_cast<uint8_t>(ch));
        ++open[std::pair<int, int>(ch, e.Data[0])];
        if (ch == 0 && e.Data[0] >= 60) ++melody;
      }
      if (off) {
        // Looking up a key that never sounded creates a count of 0, so a stray note-off fails the
        // assertion below.
        int& sounding = open[{ch, e.Data[0]}];
        ASSERT_GT(sounding, 0) << "off without on, channel " << ch;
        --sounding;
      }
    }
  }
  for (const auto& [key, count] : open) EXPECT_EQ(count, 0) << "channel " << key.first;
  EXPECT_GE(programs.size(), 4u);
  EXPECT_GE(channels.size(), 5u);
  EXPECT_TRUE(channels.count(9)) << "no hand drums on the percussion channel";
  EXPECT_GT(melody, 150) << "the recorder carries the tune";
}

}  // namespace
}  // namespace vd::assetgen
