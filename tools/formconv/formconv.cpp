// formconv: converts stored settings written in the textual notation into the binary
// component stream (no resource header) that the program embeds.
//
//   formconv IN.txt OUT.bin
//
// The notation is the one `assettool dump` prints (stream/TextForm.h), so a dump converts
// back to the same bytes. Floats are exact at their width: 1.5 (Extended), 1.5s (Single),
// 1.5d (Date), 1.5c (Currency); infinities and NaNs are +INF, -INF, +NAN, -NAN, with the
// same suffixes. What the binary form cannot hold (Null inside a list, over-long names)
// is refused with its line.
//
// Exit status: 0 on success, 1 when the text is wrong or a file cannot be used (the
// message on standard error; OUT.bin is then not written), 2 for a usage error.
#include <cstdio>
#include <string>

#include "valdrune/core/SysUtils.h"
#include "valdrune/object/Streams.h"
#include "valdrune/stream/TextForm.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: formconv IN.txt OUT.bin\n", stderr);
    return 2;
  }
  try {
    vd::TMemoryStream text;
    text.LoadFromFile(argv[1]);
    vd::TMemoryStream binary;
    std::string_view source(reinterpret_cast<const char*>(text.Bytes().data()),
                            text.Bytes().size());
    vd::ObjectTextToBinary(source, binary);
    binary.SaveToFile(argv[2]);
  } catch (const vd::Exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.Message.c_str());
    return 1;
  }
  return 0;
}
