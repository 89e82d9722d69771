// What the public-header comment check must find and must let pass.
#pragma once

#include <cstdint>

#define VD_CLASS(T) \
  static int StaticClass();

namespace fixture {

// A commented class.
class TDocumented {
 public:
  VD_CLASS(TDocumented)
  // A commented constructor.
  TDocumented();
  TDocumented(const TDocumented&);
  TDocumented& operator=(const TDocumented&) = delete;
  virtual ~TDocumented();

  // One comment over a block of related getters.
  int32_t Left() const { return 0; }
  int32_t Top() const { return 0; }

  int32_t Width() const;
  int32_t Height() const;  // a trailing comment

  int32_t Count = 0;
  virtual void Paint();

 private:
  void Hidden();
  int32_t hidden_ = 0;

 public:
  void AfterLabel();
};

class TUndocumented : public TDocumented {
 public:
  void Paint() override;
  void NewOne();
};

class TCommentedInside {
 public:
  // A comment in the body is the members', not the class's.
  void Member();

  int32_t Inline() const {
    // nor is one in a function's body
    return 0;
  }
};

// Codes covered by the comment above their namespace.
namespace codes {
inline constexpr int One = 1, Two = 2;
}  // namespace codes

int Loose();

}  // namespace fixture
