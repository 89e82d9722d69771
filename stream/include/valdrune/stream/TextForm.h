// TextForm: the textual notation of component streams, both ways, without needing the
// classes involved (the conversion is structural).
//
//   object   = ("object" | "inherited" | "inline") [name ":"] class ["[" integer "]"]
//              {property} {object} "end"
//   property = name {"." name} "=" value
//   value    = integer | float | string | identifier {"." identifier}
//            | "[" [identifier {"," identifier}] "]"            set
//            | "(" {value} ")"                                   list
//            | "{" {hex digit pairs, spaces and line breaks} "}" binary
//            | "<" {"item" ["[" integer "]"] {property} "end"} ">"   collection
//   integer  = ["-"] digits | "$" hex digits (32 bits at most)
//   float    = ["-"] digits "." digits ["E" ["+"|"-"] digits] [suffix] (or digits with an
//              exponent or a suffix) | ("+"|"-") ("INF" | "NAN" ["($" hex ")"]) [suffix];
//              suffix "s" Single, "c" Currency, "d" Date, none Extended
//   string   = pieces joined without space: 'text' (a quote doubled inside) or #code;
//              strings joined with "+" across lines form one string
//
// Identifiers True, False, nil and Null (any case) stand for those values; Null cannot be
// an element of a list, whose end it marks in the binary form. The object keyword gives
// the prefix flags: inherited (ffInherited), inline (ffInline), and a "[n]" after the
// class the child position. Text to binary picks the smallest integer tag, String up to
// 255 characters, LString beyond, WString when a code is above 255.
//
// Floats are exact both ways (see FloatText.h): binary to text writes the shortest
// decimal that gives back the same bits of the value's own width (Extended 80 bits,
// Single 32, Date 64); infinities and NaNs as +INF, -INF, +NAN, -NAN or +NAN($fraction).
// Currency is written with at most four decimals, from -922337203685477.5808c up.
//
// Names are short strings: identifiers, property names and instance names of more than
// 255 characters are refused, and so are class names of more than 239 on a record
// without prefix (plain "object" without "[n]"), whose length byte would read as one.
#pragma once

#include <string>
#include <string_view>

#include "valdrune/core/SysUtils.h"
#include "valdrune/object/Streams.h"

namespace vd {

// A fault in the text: "%s on line %d".
class EParserError : public Exception {
 public:
  using Exception::Exception;
};

// The binary component stream at `input`'s position ("TPF0" first) as text, two spaces
// of indentation per level. Errors as TReader's ("Stream read error", "Invalid stream
// format", "Invalid property value" for a tag that is no value).
std::string ObjectBinaryToText(TStream& input);
// The same for a stream with or without a resource header, told apart by the header's
// 0xFF marker.
std::string ObjectStreamToText(TStream& input);
// Writes the binary component stream ("TPF0", one record, no resource header) of `text`
// at `output`'s position. Raises EParserError.
void ObjectTextToBinary(std::string_view text, TStream& output);

}  // namespace vd
