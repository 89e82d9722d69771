#include "tools/assettool/Budget.h"

#include <algorithm>

#include "tools/assettool/Pictures.h"

namespace vd::tool {

TToolBudget::TToolBudget(int64_t bytes) : total_(bytes) {}

void TToolBudget::Take(int64_t bytes) {
  if (bytes < 0 || bytes > Left()) throw EOutOfMemory(msg::OutOfMemory);
  used_ += bytes;
}

TToolBudget CommandBudget(const TPictureCollection& list) {
  TToolBudget budget(TPictureCollection::kDefaultMemoryBudget);
  int64_t held = 0;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TGraphic* graphic = list.Items(i)->Picture()->Graphic();
    if (graphic && !DIBOf(graphic)) held += PictureDecodeBytes(*graphic);
  }
  budget.Take(std::min(held, budget.Left()));
  return budget;
}

}  // namespace vd::tool
