#include "SoundFontReduce.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace vd::sf2 {

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const std::string& what) {
  throw ESoundFontError(what);
}

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Set16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Set32(uint8_t* p, uint32_t v) {
  Set16(p, v & 0xFFFF);
  Set16(p + 2, v >> 16);
}

// --- MIDI --------------------------------------------------------------------------------

void ScanTrack(const uint8_t* p, const uint8_t* end, TTuneUse& use) {
  uint8_t status = 0;
  while (p < end) {
    for (int i = 0;; ++i) {  // the delta time, at most four bytes
      if (p >= end || i == 4) Fail("a track's events run past its end");
      if (!(*p++ & 0x80)) break;
    }
    if (p >= end) Fail("a track's events run past its end");
    uint8_t s = *p;
    if (s & 0x80) {
      ++p;
      if (s < 0xF0) status = s;
    } else if (status) {
      s = status;  // running status
    } else {
      Fail("a track has data without a status");
    }
    if (s == 0xFF || s == 0xF0 || s == 0xF7) {
      if (s == 0xFF && p++ >= end) Fail("a track's events run past its end");
      uint32_t len = 0;
      for (int i = 0;; ++i) {
        if (p >= end || i == 4) Fail("a track's events run past its end");
        const uint8_t b = *p++;
        len = len << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
      }
      if (len > static_cast<size_t>(end - p)) Fail("a track's events run past its end");
      p += len;
      status = 0;
      continue;
    }
    if (s >= 0xF0) Fail("a track holds a system message a file cannot hold");
    const size_t n = (s & 0xF0) == 0xC0 || (s & 0xF0) == 0xD0 ? 1 : 2;
    if (static_cast<size_t>(end - p) < n) Fail("a track's events run past its end");
    TChannelUse& c = use.Channels[s & 0x0F];
    const int a = p[0] & 0x7F, b = n > 1 ? p[1] & 0x7F : 0;
    p += n;
    switch (s & 0xF0) {
      case 0x90:
        if (b > 0) c.Notes.insert({a, b});
        break;
      case 0xC0:
        c.Programs.insert(a);
        break;
      case 0xB0:
        // Bank select; 120 and above switch a channel to drums in the XG style.
        if (a == 0) c.BankMsb.insert(b);
        if (a == 32) c.BankLsb.insert(b);
        if (a == 0 && b >= 120) c.Drums = true;
        break;
      default:
        break;
    }
  }
}

// --- RIFF --------------------------------------------------------------------------------

struct TChunk {
  const uint8_t* Data = nullptr;
  uint32_t Size = 0;
};

// The chunks of a RIFF list body, by four-character code.
std::map<std::string, TChunk> Chunks(const uint8_t* p, const uint8_t* end, const char* where) {
  std::map<std::string, TChunk> out;
  while (end - p >= 8) {
    const std::string id(reinterpret_cast<const char*>(p), 4);
    const uint32_t size = Le32(p + 4);
    p += 8;
    if (size > static_cast<size_t>(end - p))
      Fail(std::string("the chunk ") + id + " in " + where + " runs past its end");
    out.emplace(id, TChunk{p, size});
    p += size;
    if ((size & 1) && p < end) ++p;
  }
  return out;
}

// A LIST chunk of the given type among the top-level chunks.
TChunk List(const std::vector<TChunk>& lists, const char* type) {
  for (const TChunk& c : lists)
    if (c.Size >= 4 && std::memcmp(c.Data, type, 4) == 0) return TChunk{c.Data + 4, c.Size - 4};
  Fail(std::string("the sound font has no ") + type + " list");
}

// A record list of the hydra: whole records, at least the terminal one.
struct TRecords {
  const uint8_t* Data = nullptr;
  uint32_t Count = 0;  // including the terminal record
  uint32_t Size = 0;   // of a record
  const uint8_t* operator[](uint32_t i) const { return Data + size_t{i} * Size; }
};

TRecords Records(const std::map<std::string, TChunk>& pdta, const char* id, uint32_t size) {
  auto it = pdta.find(id);
  if (it == pdta.end()) Fail(std::string("the sound font has no ") + id + " chunk");
  if (it->second.Size % size != 0 || it->second.Size < size)
    Fail(std::string("the ") + id + " chunk is not a list of whole records");
  return TRecords{it->second.Data, it->second.Size / size, size};
}

constexpr uint16_t kGenKeyRange = 43, kGenVelRange = 44, kGenInstrument = 41, kGenSampleId = 53;

// One level of the hydra (presets or instruments): headers, their bags, modulators and
// generators, and the generator that names a zone's target.
struct TLevel {
  TRecords Headers, Bags, Mods, Gens;
  uint32_t BagField;  // offset of the bag index in a header
  uint16_t Target;    // kGenInstrument or kGenSampleId
  const char* Name;

  uint32_t FirstBag(uint32_t h) const { return Le16(Headers[h] + BagField); }
  // The zones (bags) of header h, checked against the lists.
  std::pair<uint32_t, uint32_t> Zones(uint32_t h) const {
    const uint32_t a = FirstBag(h), b = FirstBag(h + 1);
    if (a > b || b >= Bags.Count) Fail(std::string("the ") + Name + " list's zones are damaged");
    return {a, b};
  }
  std::pair<uint32_t, uint32_t> GenRange(uint32_t bag) const {
    const uint32_t a = Le16(Bags[bag]), b = Le16(Bags[bag + 1]);
    if (a > b || b >= Gens.Count)
      Fail(std::string("the ") + Name + " list's generators are damaged");
    return {a, b};
  }
  std::pair<uint32_t, uint32_t> ModRange(uint32_t bag) const {
    const uint32_t a = Le16(Bags[bag] + 2), b = Le16(Bags[bag + 1] + 2);
    if (a > b || b >= Mods.Count)
      Fail(std::string("the ") + Name + " list's modulators are damaged");
    return {a, b};
  }
  // The zone's target index (instrument or sample), or -1 for a zone without one.
  int32_t TargetOf(uint32_t bag) const {
    auto [a, b] = GenRange(bag);
    for (uint32_t g = a; g < b; ++g)
      if (Le16(Gens[g]) == Target) return Le16(Gens[g] + 2);
    return -1;
  }
  // Whether a note of `notes` lies in the zone's key and velocity ranges.
  bool Reached(uint32_t bag, const std::set<std::pair<int, int>>& notes) const {
    int keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
    auto [a, b] = GenRange(bag);
    for (uint32_t g = a; g < b; ++g) {
      const uint16_t op = Le16(Gens[g]);
      if (op == kGenKeyRange) keyLo = Gens[g][2], keyHi = Gens[g][3];
      if (op == kGenVelRange) velLo = Gens[g][2], velHi = Gens[g][3];
    }
    return std::any_of(notes.begin(), notes.end(), [&](const std::pair<int, int>& n) {
      return n.first >= keyLo && n.first <= keyHi && n.second >= velLo && n.second <= velHi;
    });
  }
};

// The zones of one header that stay: the first zone when it has no target (the global
// zone), and the zones with a target that a note reaches. A zone without a target after
// the first is ignored by synthesisers and dropped, so that none becomes first.
std::vector<uint32_t> KeptZones(const TLevel& level, uint32_t h,
                                const std::set<std::pair<int, int>>& notes) {
  std::vector<uint32_t> kept;
  auto [a, b] = level.Zones(h);
  for (uint32_t z = a; z < b; ++z) {
    if (level.TargetOf(z) < 0) {
      if (z == a) kept.push_back(z);
    } else if (level.Reached(z, notes)) {
      kept.push_back(z);
    }
  }
  return kept;
}

// Writes the kept headers of a level with their zones, the zones' generators (the target
// renumbered by `remap`) and modulators, each list with its terminal record.
struct TWritten {
  Bytes Headers, Bags, Mods, Gens;
};
TWritten WriteLevel(const TLevel& level,
                    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& kept,
                    const std::map<uint32_t, uint32_t>& remap) {
  TWritten w;
  uint32_t bags = 0, gens = 0, mods = 0;
  auto header = [&](const uint8_t* src, uint32_t bag) {
    const size_t at = w.Headers.size();
    w.Headers.insert(w.Headers.end(), src, src + level.Headers.Size);
    if (bag > 0xFFFF) Fail(std::string("the reduced ") + level.Name + " list is too long");
    Set16(w.Headers.data() + at + level.BagField, bag);
  };
  for (const auto& [h, zones] : kept) {
    header(level.Headers[h], bags);
    for (uint32_t z : zones) {
      Put16(w.Bags, gens);
      Put16(w.Bags, mods);
      ++bags;
      auto [ga, gb] = level.GenRange(z);
      for (uint32_t g = ga; g < gb; ++g) {
        const size_t at = w.Gens.size();
        w.Gens.insert(w.Gens.end(), level.Gens[g], level.Gens[g] + 4);
        if (Le16(level.Gens[g]) == level.Target) {
          auto to = remap.find(Le16(level.Gens[g] + 2));
          if (to == remap.end())
            Fail(std::string("a zone of the ") + level.Name + " list names two targets");
          Set16(w.Gens.data() + at + 2, to->second);
        }
        ++gens;
      }
      auto [ma, mb] = level.ModRange(z);
      for (uint32_t m = ma; m < mb; ++m)
        w.Mods.insert(w.Mods.end(), level.Mods[m], level.Mods[m] + 10);
      mods += mb - ma;
    }
  }
  if (gens > 0xFFFF || mods > 0xFFFF)
    Fail(std::string("the reduced ") + level.Name + " list is too long");
  header(level.Headers[level.Headers.Count - 1], bags);  // the terminal header
  Put16(w.Bags, gens);
  Put16(w.Bags, mods);
  w.Mods.resize(w.Mods.size() + 10, 0);
  w.Gens.resize(w.Gens.size() + 4, 0);
  return w;
}

void PutChunk(Bytes& out, const char* id, const Bytes& body) {
  out.insert(out.end(), id, id + 4);
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() & 1) out.push_back(0);
}

constexpr uint32_t kGuard = 46;  // zero points after every sample, as the format asks

}  // namespace

std::set<int> TChannelUse::Banks() const {
  std::set<int> banks(BankMsb.begin(), BankMsb.end());
  banks.insert(BankLsb.begin(), BankLsb.end());
  for (int m : BankMsb)
    for (int l : BankLsb) banks.insert(m * 128 + l);
  return banks;
}

void ScanMidi(const std::vector<uint8_t>& b, TTuneUse& use) {
  if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) != 0) Fail("not a standard MIDI file");
  const uint32_t headerLength = Be32(&b[4]);
  if (headerLength < 6 || headerLength > b.size() - 8) Fail("not a standard MIDI file");
  size_t pos = 8 + size_t{headerLength};
  while (b.size() - pos >= 8) {
    const uint32_t length = Be32(&b[pos + 4]);
    const size_t body = pos + 8;
    if (length > b.size() - body) Fail("a track runs past the end of the file");
    if (std::memcmp(&b[pos], "MTrk", 4) == 0) ScanTrack(&b[body], &b[body] + length, use);
    pos = body + length;
  }
}

TReduced ReduceSoundFont(const std::vector<uint8_t>& font, const TTuneUse& use) {
  if (font.size() < 12 || std::memcmp(font.data(), "RIFF", 4) != 0 ||
      std::memcmp(font.data() + 8, "sfbk", 4) != 0)
    Fail("not a SoundFont 2 file");
  const uint32_t riffSize = Le32(font.data() + 4);
  if (riffSize < 4 || riffSize > font.size() - 8)
    Fail("the sound font's RIFF chunk runs past its end");
  std::vector<TChunk> lists;
  {
    const uint8_t* p = font.data() + 12;
    const uint8_t* end = font.data() + 8 + riffSize;
    while (end - p >= 8) {
      const uint32_t size = Le32(p + 4);
      if (size > static_cast<size_t>(end - p - 8))
        Fail("a chunk of the sound font runs past its end");
      if (std::memcmp(p, "LIST", 4) == 0) lists.push_back(TChunk{p + 8, size});
      p += 8 + size + (size & 1);
    }
  }
  const TChunk info = List(lists, "INFO"), sdtaList = List(lists, "sdta"),
               pdtaList = List(lists, "pdta");
  const auto sdta = Chunks(sdtaList.Data, sdtaList.Data + sdtaList.Size, "sdta");
  const auto pdta = Chunks(pdtaList.Data, pdtaList.Data + pdtaList.Size, "pdta");
  const auto smplIt = sdta.find("smpl");
  if (smplIt == sdta.end()) Fail("the sound font has no sample data");
  const TChunk smpl = smplIt->second;
  const uint32_t points = smpl.Size / 2;
  const auto sm24It = sdta.find("sm24");
  const bool has24 = sm24It != sdta.end() && sm24It->second.Size >= points;

  const TLevel presets{Records(pdta, "phdr", 38),
                       Records(pdta, "pbag", 4),
                       Records(pdta, "pmod", 10),
                       Records(pdta, "pgen", 4),
                       24,
                       kGenInstrument,
                       "preset"};
  const TLevel instruments{Records(pdta, "inst", 22),
                           Records(pdta, "ibag", 4),
                           Records(pdta, "imod", 10),
                           Records(pdta, "igen", 4),
                           20,
                           kGenSampleId,
                           "instrument"};
  const TRecords shdr = Records(pdta, "shdr", 46);
  const uint32_t presetCount = presets.Headers.Count - 1, instCount = instruments.Headers.Count - 1,
                 sampleCount = shdr.Count - 1;

  // The notes that may reach each preset: those of every channel that may select it.
  std::map<std::pair<int, int>, std::set<std::pair<int, int>>> wanted;  // (bank, program)
  for (const TChannelUse& c : use.Channels) {
    if (c.Notes.empty()) continue;
    auto want = [&](int bank, int program) {
      wanted[{bank, program}].insert(c.Notes.begin(), c.Notes.end());
    };
    const std::set<int> banks = c.Banks();
    for (int p : c.Programs) {
      for (int bank : banks) want(bank, p);
      if (c.Drums) want(128, p);
      want(0, p);
    }
    want(0, 0);
    if (c.Drums) want(128, 0);
  }

  // Presets, then the instruments their kept zones use, with the notes reaching each.
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> keptPresets;
  std::map<uint32_t, std::set<std::pair<int, int>>> instNotes;
  for (uint32_t h = 0; h < presetCount; ++h) {
    const int program = Le16(presets.Headers[h] + 20), bank = Le16(presets.Headers[h] + 22);
    auto it = wanted.find({bank, program});
    if (it == wanted.end()) continue;
    std::vector<uint32_t> zones = KeptZones(presets, h, it->second);
    for (uint32_t z : zones) {
      const int32_t inst = presets.TargetOf(z);
      if (inst < 0) continue;
      if (static_cast<uint32_t>(inst) >= instCount)
        Fail("a preset zone names an instrument the font does not have");
      // The notes inside this zone's ranges go on to the instrument.
      for (const auto& n : it->second)
        if (presets.Reached(z, {n})) instNotes[static_cast<uint32_t>(inst)].insert(n);
    }
    keptPresets.emplace_back(h, std::move(zones));
  }
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> keptInsts;
  std::map<uint32_t, uint32_t> instIndex;
  std::set<uint32_t> samples;
  for (const auto& [inst, notes] : instNotes) {
    std::vector<uint32_t> zones = KeptZones(instruments, inst, notes);
    for (uint32_t z : zones) {
      const int32_t s = instruments.TargetOf(z);
      if (s < 0) continue;
      if (static_cast<uint32_t>(s) >= sampleCount)
        Fail("an instrument zone names a sample the font does not have");
      samples.insert(static_cast<uint32_t>(s));
    }
    instIndex[inst] = static_cast<uint32_t>(keptInsts.size());
    keptInsts.emplace_back(inst, std::move(zones));
  }
  // A stereo sample's partner stays with it.
  for (uint32_t s : std::set<uint32_t>(samples)) {
    const uint16_t link = Le16(shdr[s] + 42), type = Le16(shdr[s] + 44);
    if ((type & 0x0E) && link < sampleCount) samples.insert(link);
  }
  std::map<uint32_t, uint32_t> sampleIndex;
  for (uint32_t s : samples) sampleIndex.emplace(s, static_cast<uint32_t>(sampleIndex.size()));

  // The sample data: each kept sample's points from its start (or loop start, when that
  // comes first) to its end (or loop end) and the guard points after it.
  Bytes data, data24, headers;
  for (uint32_t s : samples) {
    const uint8_t* h = shdr[s];
    const uint32_t start = Le32(h + 20), end = Le32(h + 24), loopStart = Le32(h + 28),
                   loopEnd = Le32(h + 32);
    const size_t at = headers.size();
    headers.insert(headers.end(), h, h + 46);
    const uint16_t type = Le16(h + 44);
    if (type & 0x8000) continue;  // a ROM sample has no data here
    if (start > end || end > points) Fail("a sample lies outside the sample data");
    // Loop points are kept where they lie (a synthesiser bounds them by the sample).
    uint32_t lo = start, last = end;
    for (uint32_t v : {loopStart, loopEnd}) {
      if (v > points) continue;
      lo = std::min(lo, v);
      last = std::max(last, v);
    }
    const auto hi = static_cast<uint32_t>(std::min<uint64_t>(points, uint64_t{last} + kGuard));
    const uint64_t offset = data.size() / 2;
    if (offset + (hi - lo) + kGuard > 0xFFFFFFFFu) Fail("the reduced sample data is too large");
    const int64_t shift = static_cast<int64_t>(offset) - lo;
    data.insert(data.end(), smpl.Data + size_t{lo} * 2, smpl.Data + size_t{hi} * 2);
    if (has24) data24.insert(data24.end(), sm24It->second.Data + lo, sm24It->second.Data + hi);
    // Guard points short of the full count (at the end of the data) are made up with zeros.
    const uint32_t tail = hi - end;
    if (tail < kGuard) {
      data.resize(data.size() + size_t{kGuard - tail} * 2, 0);
      if (has24) data24.resize(data24.size() + kGuard - tail, 0);
    }
    auto moved = [&](uint32_t v) { return static_cast<uint32_t>(static_cast<int64_t>(v) + shift); };
    Set32(headers.data() + at + 20, moved(start));
    Set32(headers.data() + at + 24, moved(end));
    Set32(headers.data() + at + 28, moved(loopStart));
    Set32(headers.data() + at + 32, moved(loopEnd));
    const uint16_t link = Le16(h + 42);
    auto li = sampleIndex.find(link);
    Set16(headers.data() + at + 42, (type & 0x0E) && li != sampleIndex.end() ? li->second : 0);
  }
  headers.insert(headers.end(), shdr[sampleCount], shdr[sampleCount] + 46);  // "EOS"

  const TWritten p = WriteLevel(presets, keptPresets, instIndex);
  const TWritten i = WriteLevel(instruments, keptInsts, sampleIndex);

  Bytes sdtaBody{'s', 'd', 't', 'a'};
  PutChunk(sdtaBody, "smpl", data);
  if (has24) PutChunk(sdtaBody, "sm24", data24);
  Bytes pdtaBody{'p', 'd', 't', 'a'};
  PutChunk(pdtaBody, "phdr", p.Headers);
  PutChunk(pdtaBody, "pbag", p.Bags);
  PutChunk(pdtaBody, "pmod", p.Mods);
  PutChunk(pdtaBody, "pgen", p.Gens);
  PutChunk(pdtaBody, "inst", i.Headers);
  PutChunk(pdtaBody, "ibag", i.Bags);
  PutChunk(pdtaBody, "imod", i.Mods);
  PutChunk(pdtaBody, "igen", i.Gens);
  PutChunk(pdtaBody, "shdr", headers);
  Bytes infoBody{'I', 'N', 'F', 'O'};
  infoBody.insert(infoBody.end(), info.Data, info.Data + info.Size);

  Bytes body{'s', 'f', 'b', 'k'};
  PutChunk(body, "LIST", infoBody);
  PutChunk(body, "LIST", sdtaBody);
  PutChunk(body, "LIST", pdtaBody);
  TReduced r;
  PutChunk(r.Bytes, "RIFF", body);
  r.Presets = static_cast<int32_t>(keptPresets.size());
  r.Instruments = static_cast<int32_t>(keptInsts.size());
  r.Samples = static_cast<int32_t>(samples.size());
  return r;
}

}  // namespace vd::sf2
