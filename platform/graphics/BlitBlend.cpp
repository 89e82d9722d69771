// The blended copies: the scalar reference and the vector forms built from one kernel
// (BlitBlendKernel.inc) for the SSE2 baseline and for AVX2.
#include "valdrune/graphics/BlitBlend.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "BlitBlendPixel.h"
#include "valdrune/graphics/Blit.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VD_BLEND_VECTORS 1
#endif

namespace vd::blit {

#define VD_INLINE inline __attribute__((always_inline))

void BlendCopyScalar(const TBlendCopy& c) {
  const int32_t srcBytes = c.argbSource ? 4 : blend_detail::BytesOf(c.format);
  for (int32_t y = 0; y < c.height; ++y)
    blend_detail::BlendPixels(c, c.src + static_cast<ptrdiff_t>(y) * c.srcPitch,
                              c.dst + static_cast<ptrdiff_t>(y) * c.dstPitch, c.width, srcBytes);
}

#ifdef VD_BLEND_VECTORS

namespace {

// The baseline: 128-bit registers, 8 pixels a step.
namespace sse2 {
struct V {
  using R = __m128i;
  static constexpr int32_t kLanes = 4;  // 32-bit lanes of a register
  static VD_INLINE R Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static VD_INLINE void Store(uint8_t* p, R v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  static VD_INLINE R Zero() { return _mm_setzero_si128(); }
  static VD_INLINE R Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int32_t>(v)); }
  static VD_INLINE R Set16(uint16_t v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
  static VD_INLINE R And(R a, R b) { return _mm_and_si128(a, b); }
  static VD_INLINE R Or(R a, R b) { return _mm_or_si128(a, b); }
  static VD_INLINE R AndNot(R mask, R b) { return _mm_andnot_si128(mask, b); }
  template <int n>
  static VD_INLINE R Srl32(R a) {
    return _mm_srli_epi32(a, n);
  }
  template <int n>
  static VD_INLINE R Sll32(R a) {
    return _mm_slli_epi32(a, n);
  }
  template <int n>
  static VD_INLINE R Sra32(R a) {
    return _mm_srai_epi32(a, n);
  }
  template <int n>
  static VD_INLINE R Srl16(R a) {
    return _mm_srli_epi16(a, n);
  }
  static VD_INLINE R Mul16(R a, R b) { return _mm_mullo_epi16(a, b); }
  static VD_INLINE R Add16(R a, R b) { return _mm_add_epi16(a, b); }
  static VD_INLINE R Sub16(R a, R b) { return _mm_sub_epi16(a, b); }
  static VD_INLINE R Min16(R a, R b) { return _mm_min_epi16(a, b); }
  static VD_INLINE R Eq16(R a, R b) { return _mm_cmpeq_epi16(a, b); }
  static VD_INLINE R Eq32(R a, R b) { return _mm_cmpeq_epi32(a, b); }
  static VD_INLINE R Lo16(R a, R b) { return _mm_unpacklo_epi16(a, b); }
  static VD_INLINE R Hi16(R a, R b) { return _mm_unpackhi_epi16(a, b); }
  static VD_INLINE R Pack32(R a, R b) { return _mm_packs_epi32(a, b); }
  static VD_INLINE bool AllOnes(R a) { return _mm_movemask_epi8(a) == 0xFFFF; }
  // Source registers in the order Lo16 and Hi16 give a 16-bit register's pixels.
  static VD_INLINE void UnpackOrder(R&, R&) {}
};
#include "BlitBlendKernel.inc"
}  // namespace sse2

// AVX2: 256-bit registers, 16 pixels a step.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
struct V {
  using R = __m256i;
  static constexpr int32_t kLanes = 8;
  static VD_INLINE R Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static VD_INLINE void Store(uint8_t* p, R v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  static VD_INLINE R Zero() { return _mm256_setzero_si256(); }
  static VD_INLINE R Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int32_t>(v)); }
  static VD_INLINE R Set16(uint16_t v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
  static VD_INLINE R And(R a, R b) { return _mm256_and_si256(a, b); }
  static VD_INLINE R Or(R a, R b) { return _mm256_or_si256(a, b); }
  static VD_INLINE R AndNot(R mask, R b) { return _mm256_andnot_si256(mask, b); }
  template <int n>
  static VD_INLINE R Srl32(R a) {
    return _mm256_srli_epi32(a, n);
  }
  template <int n>
  static VD_INLINE R Sll32(R a) {
    return _mm256_slli_epi32(a, n);
  }
  template <int n>
  static VD_INLINE R Sra32(R a) {
    return _mm256_srai_epi32(a, n);
  }
  template <int n>
  static VD_INLINE R Srl16(R a) {
    return _mm256_srli_epi16(a, n);
  }
  static VD_INLINE R Mul16(R a, R b) { return _mm256_mullo_epi16(a, b); }
  static VD_INLINE R Add16(R a, R b) { return _mm256_add_epi16(a, b); }
  static VD_INLINE R Sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
  static VD_INLINE R Min16(R a, R b) { return _mm256_min_epi16(a, b); }
  static VD_INLINE R Eq16(R a, R b) { return _mm256_cmpeq_epi16(a, b); }
  static VD_INLINE R Eq32(R a, R b) { return _mm256_cmpeq_epi32(a, b); }
  static VD_INLINE R Lo16(R a, R b) { return _mm256_unpacklo_epi16(a, b); }
  static VD_INLINE R Hi16(R a, R b) { return _mm256_unpackhi_epi16(a, b); }
  static VD_INLINE R Pack32(R a, R b) { return _mm256_packs_epi32(a, b); }
  static VD_INLINE bool AllOnes(R a) { return _mm256_movemask_epi8(a) == -1; }
  // Unpacking works within 128-bit halves: a 16-bit register's pixels come out as
  // 0-3 and 8-11, then 4-7 and 12-15; source registers of pixels 0-7 and 8-15 are put in
  // that order (and packing puts the results back in theirs).
  static VD_INLINE void UnpackOrder(R& a, R& b) {
    const R lo = _mm256_permute2x128_si256(a, b, 0x20), hi = _mm256_permute2x128_si256(a, b, 0x31);
    a = lo;
    b = hi;
  }
};
#include "BlitBlendKernel.inc"
}  // namespace avx2
#pragma GCC pop_options

}  // namespace

void BlendCopy(const TBlendCopy& c) {
  const char* path = ActivePath();
  if (std::strcmp(path, "avx2") == 0) return avx2::Blend(c);
  if (std::strcmp(path, "sse2") == 0) return sse2::Blend(c);
  BlendCopyScalar(c);
}

#else

void BlendCopy(const TBlendCopy& c) {
  BlendCopyScalar(c);
}

#endif

}  // namespace vd::blit
