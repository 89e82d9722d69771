/*
 * Turns events collected at absolute ticks into the bytes of a Standard MIDI File. Setters may be
 * called in any order: MidiTrack keeps finished messages in one list and notes in another, because
 * a note's end can depend on a later note. Encode works on copies, turns notes into on/off pairs,
 * sorts everything and writes delta times, so a track can be encoded repeatedly. WriteMidiFile
 * puts the header before the encoded tracks.
 */
#include "tools/assetgen/Midi.h"

#include <algorithm>
#include <stdexcept>

namespace vd::assetgen {

namespace {

// Seven bits per byte, high bit set on all but the last. Groups are collected lowest first and
// emitted in reverse: 480 gives 0x60, then 0x83, written as 83 60. The limit of 28 bits keeps the
// result within buf's four bytes.
void PutVarLen(std::vector<uint8_t>& out, uint32_t v) {
  if (v > 0x0FFFFFFFu) throw std::out_of_range("MIDI delta time too large");
  uint8_t buf[4];
  int n = 0;
  buf[n++] = static_cast<uint8_t>(v & 0x7F);
  while ((v >>= 7) != 0) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(buf[--n]);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The channel is ORed into the low four bits of the status byte, so a larger value would change
// the message type: 0xC0 | 16 is 0xD0.
void CheckChannel(uint8_t channel) {
  if (channel > 15) throw std::out_of_range("MIDI channel out of range");
}

}  // namespace

// The list's size serves as the serial number, so events with equal tick and order keep their
// insertion order.
void MidiTrack::Push(std::vector<Event>& list, uint32_t tick, int32_t order,
                     std::vector<uint8_t> bytes) const {
  list.push_back({tick, order, static_cast<uint32_t>(list.size()), std::move(bytes)});
}

void MidiTrack::TrackName(const std::string& name) {
  std::vector<uint8_t> b{0xFF, 0x03};
  PutVarLen(b, static_cast<uint32_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  Push(events_, 0, -1, std::move(b));
}

// The tempo is stored as three bytes, high byte first: 600000 becomes 09 27 C0.
void MidiTrack::Tempo(uint32_t tick, uint32_t us) {
  Push(events_, tick, -1,
       {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
        static_cast<uint8_t>(us)});
}

void MidiTrack::TimeSignature(uint32_t tick, uint8_t num, uint8_t denPow, uint8_t clocks) {
  Push(events_, tick, -1, {0xFF, 0x58, 0x04, num, denPow, clocks, 8});
}

void MidiTrack::KeySignature(uint32_t tick, int8_t sharps, bool minor) {
  Push(events_, tick, -1, {0xFF, 0x59, 0x02, static_cast<uint8_t>(sharps), uint8_t(minor ? 1 : 0)});
}

void MidiTrack::Program(uint32_t tick, uint8_t channel, uint8_t program) {
  CheckChannel(channel);
  // Data bytes must stay below 0x80, or a reader would take them for status bytes.
  Push(events_, tick, 1,
       {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program & 0x7F)});
}

void MidiTrack::Controller(uint32_t tick, uint8_t channel, uint8_t controller, uint8_t value) {
  CheckChannel(channel);
  Push(events_, tick, 1,
       {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller & 0x7F),
        static_cast<uint8_t>(value & 0x7F)});
}

void MidiTrack::Note(uint32_t tick, uint32_t duration, uint8_t channel, uint8_t key,
                     uint8_t velocity) {
  CheckChannel(channel);
  // Note-offs sort before note-ons of the same tick, so a note of no length would be switched off
  // before it starts.
  if (duration == 0) duration = 1;
  // Velocity is at least 1 because a note-on with velocity 0 means note-off.
  notes_.push_back({tick, duration, channel, static_cast<uint8_t>(key & 0x7F),
                    static_cast<uint8_t>(std::clamp<int>(velocity, 1, 127))});
}

void MidiTrack::EndAtLeast(uint32_t tick) {
  end_ = std::max(end_, tick);
}

// Uses durations as given, before Encode shortens overlapping notes.
uint32_t MidiTrack::LastTick() const {
  uint32_t last = end_;
  for (const Event& e : events_) last = std::max(last, e.Tick);
  for (const NoteEvent& n : notes_) last = std::max(last, n.Tick + n.Duration);
  return last;
}

std::vector<uint8_t> MidiTrack::Encode(bool runningStatus) const {
  std::vector<Event> all = events_;
  // Notes by channel, key and time: each note ends no later than the next one of its key.
  std::vector<NoteEvent> notes = notes_;
  std::stable_sort(notes.begin(), notes.end(), [](const NoteEvent& a, const NoteEvent& b) {
    if (a.Channel != b.Channel) return a.Channel < b.Channel;
    if (a.Key != b.Key) return a.Key < b.Key;
    return a.Tick < b.Tick;
  });
  for (size_t i = 0; i < notes.size(); ++i) {
    const NoteEvent& n = notes[i];
    uint32_t end = n.Tick + n.Duration;
    // Notes of one key at ticks 0 and 240, each 480 long: the first now ends at 240, just before
    // the second starts. The maximum keeps a length of one tick when both start together.
    if (i + 1 < notes.size() && notes[i + 1].Channel == n.Channel && notes[i + 1].Key == n.Key &&
        notes[i + 1].Tick < end)
      end = std::max(n.Tick + 1, notes[i + 1].Tick);
    Push(all, n.Tick, 2, {static_cast<uint8_t>(0x90 | n.Channel), n.Key, n.Velocity});
    Push(all, end, 0, {static_cast<uint8_t>(0x80 | n.Channel), n.Key, 64});
  }
  std::vector<const Event*> order;
  for (const Event& e : all) order.push_back(&e);
  // Within a tick: meta events (-1), note-offs (0), programs and controllers (1), then note-ons
  // (2), so a new instrument applies to notes starting there.
  std::stable_sort(order.begin(), order.end(), [](const Event* a, const Event* b) {
    if (a->Tick != b->Tick) return a->Tick < b->Tick;
    if (a->Order != b->Order) return a->Order < b->Order;
    return a->Serial < b->Serial;
  });
  std::vector<uint8_t> body;
  uint32_t now = 0;
  uint8_t status = 0;  // 0: no running status in force
  for (const Event* e : order) {
    PutVarLen(body, e->Tick - now);
    now = e->Tick;
    const uint8_t first = e->Bytes[0];
    if (first == 0xFF) {
      status = 0;  // meta events cancel running status
      body.insert(body.end(), e->Bytes.begin(), e->Bytes.end());
    } else if (runningStatus && first == status) {
      body.insert(body.end(), e->Bytes.begin() + 1, e->Bytes.end());
    } else {
      status = first;
      body.insert(body.end(), e->Bytes.begin(), e->Bytes.end());
    }
  }
  // Shortening never moves a note's end later, so LastTick is not below now and the unsigned
  // difference cannot wrap.
  PutVarLen(body, LastTick() - now);
  body.insert(body.end(), {0xFF, 0x2F, 0x00});

  std::vector<uint8_t> chunk{'M', 'T', 'r', 'k'};
  Put32(chunk, static_cast<uint32_t>(body.size()));
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

std::vector<uint8_t> WriteMidiFile(const std::vector<MidiTrack>& tracks, uint16_t ticksPerQuarter,
                                   uint16_t format, bool runningStatus) {
  if (format > 1 || (format == 0 && tracks.size() != 1))
    throw std::invalid_argument("unsupported MIDI file layout");
  // A set top bit would mark the field as SMPTE time instead of ticks per quarter.
  if (ticksPerQuarter == 0 || ticksPerQuarter > 0x7FFF)
    throw std::invalid_argument("ticks per quarter out of range");
  std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  out.push_back(static_cast<uint8_t>(format >> 8)), out.push_back(static_cast<uint8_t>(format));
  const uint16_t n = static_cast<uint16_t>(tracks.size());
  out.push_back(static_cast<uint8_t>(n >> 8)), out.push_back(static_cast<uint8_t>(n));
  out.push_back(static_cast<uint8_t>(ticksPerQuarter >> 8));
  out.push_back(static_cast<uint8_t>(ticksPerQuarter));
  for (const MidiTrack& t : tracks) {
    const std::vector<uint8_t> chunk = t.Encode(runningStatus);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

}  // namespace vd::assetgen
