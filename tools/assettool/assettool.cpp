// assettool: inspects the engine's archives and component streams.
//
//   assettool dump FILE   the component stream of FILE (with or without a resource
//                         header) in the textual notation, on standard output
//
// Exit status: 0 on success, 1 when the file cannot be read (the reader's message on
// standard error), 2 for a usage error (the usage on standard error).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "stream/TextForm.h"

namespace {

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* usage;  // the arguments after the command's name
  size_t argCount;
  int (*run)(const Args& args);
};

int Dump(const Args& args) {
  vd::TFileStream file(args[0], vd::fmOpenRead | vd::fmShareDenyWrite);
  std::string text = vd::ObjectStreamToText(file);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const Command kCommands[] = {
    {"dump", "FILE", 1, Dump},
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
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    Args args(argv + 2, argv + argc);
    if (args.size() != c.argCount) return Usage();
    try {
      return c.run(args);
    } catch (const vd::Exception& e) {
      std::fprintf(stderr, "%s\n", e.Message.c_str());
      return 1;
    }
  }
  return Usage();
}
