// Midi: a small Standard MIDI File writer (format 0 or 1, metrical time).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vd::assetgen {

// One track's events at absolute tick positions; written in time order.
class MidiTrack {
 public:
  void TrackName(const std::string& name);
  // Microseconds per quarter note, from `tick` on.
  void Tempo(uint32_t tick, uint32_t microsPerQuarter);
  // numerator / 2^denominatorPower, `clocksPerClick` MIDI clocks per metronome click.
  void TimeSignature(uint32_t tick, uint8_t numerator, uint8_t denominatorPower,
                     uint8_t clocksPerClick);
  // `sharps` negative for flats.
  void KeySignature(uint32_t tick, int8_t sharps, bool minor);
  void Program(uint32_t tick, uint8_t channel, uint8_t program);
  void Controller(uint32_t tick, uint8_t channel, uint8_t controller, uint8_t value);
  // A note: note-on at `tick`, note-off (0x80, velocity 64) at `tick + duration`, or earlier
  // when the same key sounds again on the channel before then (so that the earlier note's
  // off does not cut the later one short).
  void Note(uint32_t tick, uint32_t duration, uint8_t channel, uint8_t key, uint8_t velocity);
  // The end-of-track event comes no earlier than this tick.
  void EndAtLeast(uint32_t tick);

  // The track chunk ("MTrk", length, events, end of track). With `runningStatus`, repeated
  // status bytes of channel messages are left out.
  std::vector<uint8_t> Encode(bool runningStatus) const;

  uint32_t LastTick() const;

 private:
  struct Event {
    uint32_t Tick;
    int32_t Order;  // note-offs sort before other events of the same tick
    uint32_t Serial;
    std::vector<uint8_t> Bytes;  // status byte first; meta events start with 0xFF
  };
  struct NoteEvent {
    uint32_t Tick, Duration;
    uint8_t Channel, Key, Velocity;
  };
  void Push(std::vector<Event>& list, uint32_t tick, int32_t order,
            std::vector<uint8_t> bytes) const;
  std::vector<Event> events_;
  std::vector<NoteEvent> notes_;
  uint32_t end_ = 0;
};

// The whole file: "MThd" (format, track count, `ticksPerQuarter`), then each track.
std::vector<uint8_t> WriteMidiFile(const std::vector<MidiTrack>& tracks, uint16_t ticksPerQuarter,
                                   uint16_t format = 1, bool runningStatus = true);

}  // namespace vd::assetgen
