// assettool: inspects and builds the engine's archives.
//
//   assettool list [--json] FILE            the items of an archive, one line each; with
//                                           --json one object {"kind", "items"}
//   assettool extract [--decoded|--png] FILE DIR
//                                           one file per item and DIR/manifest.json;
//                                           --decoded: plain decoded pictures, --png: PNG
//   assettool pack FILE MANIFEST            builds FILE from a manifest and its files
//   assettool preview FILE OUT.png          a contact sheet of an image archive's patterns
//   assettool map MAP.tmx FILE              an image archive of a Tiled map's tilesets
//   assettool map --info MAP.tmx            the map's tilesets, layers, objects and
//                                           properties as JSON
//   assettool dump FILE                     any component stream (with or without a
//                                           resource header) in the textual notation
//
// The kind of an archive comes from the class of its root component (Archives.h).
// Exit status: 0 on success, 1 when a file cannot be read or written (the message on
// standard error), 2 for a usage error (the usage on standard error).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/assettool/Archives.h"
#include "tools/assettool/Commands.h"
#include "valdrune/core/SysUtils.h"
#include "valdrune/object/Streams.h"
#include "valdrune/png/Registration.h"
#include "valdrune/stream/TextForm.h"

namespace {

using vd::tool::TArchiveKind;

struct Args {
  std::vector<std::string> files;  // the operands, in order
  std::vector<std::string> flags;  // options given ("--json")
  bool Has(const char* flag) const {
    for (const std::string& f : flags)
      if (f == flag) return true;
    return false;
  }
};

struct Command {
  const char* name;
  const char* usage;     // what follows the command's name
  const char* flags[2];  // the options it takes (one of them at a time), or nullptr
  size_t operands;
  void (*run)(const Args& args);
  bool flagDropsLast = false;  // a flag given takes the place of the last operand

  bool Takes(const std::string& flag) const {
    for (const char* f : flags)
      if (f && flag == f) return true;
    return false;
  }
};

const TArchiveKind& KindOf(const std::string& file) {
  const vd::tool::TArchiveHead head = vd::tool::ReadArchiveHead(*vd::tool::OpenForReading(file));
  const TArchiveKind* kind = vd::tool::FindKindByRootClass(head.RootClass);
  if (!kind)
    throw vd::Exception(
        vd::Format("%s is not an archive this tool knows (root class %s)", {file, head.RootClass}));
  return *kind;
}

void List(const Args& a) {
  KindOf(a.files[0]).List(a.files[0], a.Has("--json"));
}

void Extract(const Args& a) {
  const TArchiveKind& kind = KindOf(a.files[0]);
  vd::tool::TOutputFolder dir(a.files[1]);
  kind.Extract(a.files[0], dir, {a.Has("--decoded"), a.Has("--png")});
}

void Pack(const Args& a) {
  const std::filesystem::path manifestPath = a.files[1];
  const std::vector<uint8_t> bytes = vd::tool::ReadFileBytes(manifestPath);
  try {
    const vd::tool::TJson manifest = vd::tool::ParseJson(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const vd::tool::TJson* kindName = vd::tool::FindMember(manifest, "kind");
    if (!kindName) throw vd::tool::EJsonError("the manifest has no \"kind\"");
    const std::string& name = vd::tool::AsString(*kindName, "kind");
    const TArchiveKind* kind = vd::tool::FindKindByName(name);
    if (!kind) throw vd::tool::EJsonError(vd::Format("no archive kind is called \"%s\"", {name}));
    kind->Pack(a.files[0], manifest, manifestPath.parent_path());
  } catch (const vd::tool::EJsonError& e) {
    throw vd::tool::EJsonError(manifestPath.string() + ": " + e.Message);
  }
}

void Preview(const Args& a) {
  if (std::string(KindOf(a.files[0]).Kind) != "images")
    throw vd::Exception(
        vd::Format("%s: only image archives have pictures to preview", {a.files[0]}));
  vd::tool::PreviewImages(a.files[0], a.files[1]);
}

void Map(const Args& a) {
  if (a.Has("--info"))
    vd::tool::PrintMapInfo(a.files[0]);
  else
    vd::tool::PackMapTilesets(a.files[0], a.files[1]);
}

void Dump(const Args& a) {
  vd::tool::PrintText(vd::ObjectStreamToText(*vd::tool::OpenForReading(a.files[0])));
}

const Command kCommands[] = {
    {"list", "[--json] FILE", {"--json"}, 1, List},
    {"extract", "[--decoded|--png] FILE DIR", {"--decoded", "--png"}, 2, Extract},
    {"pack", "FILE MANIFEST", {}, 2, Pack},
    {"preview", "FILE OUT.png", {}, 2, Preview},
    {"map", "MAP.tmx FILE | --info MAP.tmx", {"--info"}, 2, Map, true},
    {"dump", "FILE", {}, 1, Dump},
};

int Usage() {
  std::fputs("usage:", stderr);
  const char* lead = " ";
  for (const Command& c : kCommands) {
    std::fprintf(stderr, "%sassettool %s %s\n", lead, c.name, c.usage);
    lead = "       ";
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  vd::RegisterPngClasses();  // archives may hold PNG pictures (with alpha)
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    Args args;
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg.size() > 1 && arg[0] == '-') {
        if (!c.Takes(arg) || !args.flags.empty()) return Usage();
        args.flags.push_back(arg);
      } else {
        args.files.push_back(arg);
      }
    }
    if (args.files.size() != c.operands - (c.flagDropsLast && !args.flags.empty())) return Usage();
    try {
      c.run(args);
      return 0;
    } catch (const vd::Exception& e) {
      std::fprintf(stderr, "%s\n", e.Message.c_str());
      return 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  return Usage();
}
