// Resource: the container of the asset archives, a short resource header followed by a
// binary component stream.
//
// Header: 0xFF, the 16-bit resource type 10, the name (upper case, at most 63
// characters) and a zero byte, 16-bit flags 0x1030, the 32-bit size of the component
// stream that follows. A reader checks only the marker and the type.
#pragma once

#include <cstdint>
#include <string_view>

#include "valdrune/object/Classes.h"
#include "valdrune/object/Streams.h"

namespace vd {

// Checks the header at the stream's position (EInvalidImage "Invalid stream format" when
// the marker or the type is wrong) and moves the stream to the component stream after
// it. The name, the flags and the size are not used.
void ReadResourceHeader(TStream& stream);
// Writes a header for `name` with a zero size; answers the position of the size field.
int64_t WriteResourceHeader(TStream& stream, std::string_view name);

// Skips the resource header, then reads the component stream into `root` (TReader);
// the stream is left just after the last byte read. Errors as TReader's.
void LoadComponentResource(TStream& stream, TComponent* root);
// Writes the header for `name`, the component stream of `root`, then the true size, and
// leaves the stream just after the component stream.
void SaveComponentResource(TStream& stream, std::string_view name, TComponent* root);

}  // namespace vd
