// Budget: what one command of the asset tool may decode and write. A few bytes of
// run-length data can claim billions of pixels, so every command holds what it decodes
// and the files it writes, together, to one budget (the image list's default), checked
// before the memory is taken.
#pragma once

#include <cstdint>
#include <string>

#include "valdrune/core/SysUtils.h"
#include "valdrune/images/DXDraws.h"

namespace vd::tool {

class TToolBudget {
 public:
  // A budget of `bytes`.
  explicit TToolBudget(int64_t bytes);
  // Counts `bytes` for good (what the command writes), or raises EOutOfMemory "Out of
  // memory" and counts nothing when they do not fit in what is left.
  void Take(int64_t bytes);
  // Gives back what a Take counted for memory that has since been freed.
  void Give(int64_t bytes) { used_ -= bytes; }
  // Bytes not yet counted.
  int64_t Left() const { return total_ - used_; }

 private:
  int64_t total_;
  int64_t used_ = 0;
};

// Counts `bytes` against `budget` for as long as it lives (memory held for a while).
class TBudgetHold {
 public:
  TBudgetHold(TToolBudget& budget, int64_t bytes) : budget_(budget), bytes_(bytes) {
    budget.Take(bytes);
  }
  ~TBudgetHold() { budget_.Give(bytes_); }
  TBudgetHold(const TBudgetHold&) = delete;
  TBudgetHold& operator=(const TBudgetHold&) = delete;

 private:
  TToolBudget& budget_;
  int64_t bytes_;
};

// The budget of one command that has loaded `list`: TPictureCollection::kDefaultMemoryBudget
// less what the list's pictures already hold decoded (pictures other than DIBs and
// bitmaps, which their readers decode while the archive is read).
TToolBudget CommandBudget(const TPictureCollection& list);

// Runs `what`, the work on item `index` of the archive `file`, and raises what it raises
// again with "FILE: item N: " before the message, so that the user knows what was too
// large or could not be made (EOutOfMemory stays EOutOfMemory).
template <class F>
auto ForItem(const std::string& file, int32_t index, F&& what) {
  const auto where = [&](const Exception& e) {
    return Format("%s: item %d: %s", {file, index, e.Message});
  };
  try {
    return what();
  } catch (const EOutOfMemory& e) {
    throw EOutOfMemory(where(e));
  } catch (const Exception& e) {
    throw Exception(where(e));
  }
}

}  // namespace vd::tool
