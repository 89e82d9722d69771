// The textual form converter, both ways, on the same input:
// - as text: text to binary; the binary back to text and to binary again must give the
//   same bytes;
// - as binary (with or without a resource header): binary to text; that text must
//   convert back to binary or be refused with a parser error (names in a damaged binary
//   may hold bytes that no identifier can).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/Fuzz.h"
#include "valdrune/stream/TextForm.h"

using namespace vd;

namespace {

std::vector<uint8_t> ToBinary(std::string_view text) {
  TMemoryStream out;
  ObjectTextToBinary(text, out);
  return out.Bytes();
}

std::string ToText(const std::vector<uint8_t>& binary) {
  TMemoryStream in(binary);
  return ObjectBinaryToText(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> binary;
  if (fuzz::Guarded<EParserError, EConvertError>([&] { binary = ToBinary(text); })) {
    std::string back;
    std::vector<uint8_t> again;
    fuzz::Guarded<>([&] {
      back = ToText(binary);
      again = ToBinary(back);
    });
    fuzz::Check(again == binary, "text to binary to text to binary changed the bytes");
  }

  TMemoryStream in(fuzz::ToBytes(data, size));
  std::string asText;
  if (fuzz::Guarded<EReadError, EInvalidImage>([&] { asText = ObjectStreamToText(in); }))
    fuzz::Guarded<EParserError>([&] { ToBinary(asText); });
  return 0;
}
