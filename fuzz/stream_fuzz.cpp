// The component stream reader on a root class with a property of every kind, collections,
// references, events and child components. Input starting with the resource marker 0xFF
// is read as a resource (header, then stream), anything else as a bare component stream.
// What was read is written out, read into a fresh root and written again: the two writes
// must be the same bytes.
#include <cstdint>
#include <vector>

#include "fuzz/Fuzz.h"
#include "valdrune/stream/Reader.h"
#include "valdrune/stream/Resource.h"
#include "valdrune/stream/Writer.h"
#include "valdrune/test/StreamClasses.h"

using namespace vd;
using vd::test::TFoo;

namespace {

void Read(TStream& stream, TFoo& root, bool resource) {
  if (resource) {
    LoadComponentResource(stream, &root);
  } else {
    TReader reader(stream);
    reader.ReadRootComponent(&root);
  }
}

std::vector<uint8_t> Write(TFoo& root) {
  TMemoryStream out;
  fuzz::Guarded<>([&] {
    TWriter writer(out);
    writer.WriteRootComponent(&root);
  });
  return out.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  test::RegisterStreamTestClasses();
  test::TWidget::LoadedLog().clear();  // the test classes' log would grow with every input
  TMemoryStream stream(fuzz::ToBytes(data, size));
  std::vector<uint8_t> first;
  {
    TFoo root;
    const bool resource = size > 0 && data[0] == 0xFF;
    if (!fuzz::Guarded<EReadError, EInvalidImage, EClassNotFound, EComponentError>(
            [&] { Read(stream, root, resource); }))
      return 0;
    first = Write(root);
  }
  // The first root is gone, so the second takes the same name.
  TFoo again;
  TMemoryStream written(first);
  fuzz::Guarded<>([&] { Read(written, again, false); });
  fuzz::Check(Write(again) == first, "write, read, write gave different bytes");
  return 0;
}
