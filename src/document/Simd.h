#pragma once

// The few vector operations the code-page conversion and the reader are built on, each with a plain
// C++ twin that gives the same result. The vector forms use SSE2, which every x86-64 processor has;
// elsewhere, or when QUILLORY_SCALAR is defined (the CMake option QUILLORY_FORCE_SCALAR, which
// scripts/test's sanitizer build sets), the twins are compiled instead.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(QUILLORY_SCALAR)
#define QUILLORY_SIMD_SSE2 1
#include <emmintrin.h>
#endif

namespace quillory::simd {

// Characters 1..0x7F stand for themselves in the code page; NUL does not.
constexpr bool IsPlainAscii(char16_t c) { return static_cast<unsigned>(c) - 1 < 0x7F; }

// Stores `kUnits` (16, 8 or 4) UTF-16 units at `in` as bytes at `out` and returns a bit per unit,
// set where the unit is not plain ASCII (or is a CR, when asked). Bytes from the first set bit on
// are scratch that later output overwrites.
template <unsigned kUnits, bool kStopAtCr>
inline unsigned NarrowUnits(const char16_t* in, char* out) {
  static_assert(kUnits == 16 || kUnits == 8 || kUnits == 4);
#if defined(QUILLORY_SIMD_SSE2)
  __m128i bytes;
  if constexpr (kUnits == 16) {
    bytes = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  } else if constexpr (kUnits == 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    bytes = _mm_packus_epi16(units, units);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  } else {
    const __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
    bytes = _mm_packus_epi16(units, units);
    const int four = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &four, 4);
  }
  // Packing saturates as signed 16-bit: 0..0xFF stay as they are, 0x100..0x7FFF become 0xFF and
  // 0x8000..0xFFFF become 0. So a byte is positive as a signed byte exactly when its unit is
  // 1..0x7F, and it is 0x0D exactly when its unit is a CR.
  __m128i plain = _mm_cmpgt_epi8(bytes, _mm_setzero_si128());
  if constexpr (kStopAtCr)
    plain = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), plain);
  return ~static_cast<unsigned>(_mm_movemask_epi8(plain)) & ((1u << kUnits) - 1);
#else
  unsigned bad = 0;
  for (unsigned k = 0; k < kUnits; ++k) {
    out[k] = static_cast<char>(in[k]);
    if (!IsPlainAscii(in[k]) || (kStopAtCr && in[k] == u'\r')) bad |= 1u << k;
  }
  return bad;
#endif
}

// The `n` units at `in`, where kUnits <= n <= 2 * kUnits (kUnits 16 or 8), stored as bytes at
// out[0..n) by two overlapping stores, the first kUnits and the last; true when every unit is plain
// ASCII, and the bytes are then scratch otherwise. Both blocks are checked together, as one.
template <unsigned kUnits>
inline bool NarrowPlainEnds(const char16_t* in, std::size_t n, char* out) {
  static_assert(kUnits == 16 || kUnits == 8);
#if defined(QUILLORY_SIMD_SSE2)
  const auto load = [](const char16_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const __m128i zero = _mm_setzero_si128();
  // As in NarrowUnits: a byte is positive exactly when its unit is 1..0x7F.
  if constexpr (kUnits == 16) {
    const __m128i head = _mm_packus_epi16(load(in), load(in + 8));
    const __m128i tail = _mm_packus_epi16(load(in + n - 16), load(in + n - 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), tail);
    const __m128i plain = _mm_and_si128(_mm_cmpgt_epi8(head, zero), _mm_cmpgt_epi8(tail, zero));
    return _mm_movemask_epi8(plain) == 0xFFFF;
  } else {
    // The first eight units in the low half, the last eight in the high half.
    const __m128i both = _mm_packus_epi16(load(in), load(in + n - 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), both);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out + n - 8), _mm_castsi128_ps(both));
    return _mm_movemask_epi8(_mm_cmpgt_epi8(both, zero)) == 0xFFFF;
  }
#else
  bool plain = true;
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = static_cast<char>(in[k]);
    plain &= IsPlainAscii(in[k]);
  }
  return plain;
#endif
}

// NarrowUnits over a window of 64 units, with a bit per unit.
template <bool kStopAtCr>
inline std::uint64_t NarrowWindow(const char16_t* in, char* out) {
#if defined(QUILLORY_SIMD_SSE2)
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t plain = 0;
  for (std::size_t k = 0; k < 64; k += 16) {
    const __m128i bytes =
        _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), bytes);
    // As in NarrowUnits: a byte is positive exactly when its unit is 1..0x7F.
    __m128i ok = _mm_cmpgt_epi8(bytes, zero);
    if constexpr (kStopAtCr) ok = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), ok);
    plain |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(ok))} << k;
  }
  return ~plain;
#else
  std::uint64_t stops = 0;
  for (std::size_t k = 0; k < 64; k += 16)
    stops |= std::uint64_t{NarrowUnits<16, kStopAtCr>(in + k, out + k)} << k;
  return stops;
#endif
}

// The bits NarrowWindow<true> gives for the 64 units at `in`, with nothing stored: where text
// with line breaks is found before it is narrowed.
inline std::uint64_t WindowStops(const char16_t* in) {
#if defined(QUILLORY_SIMD_SSE2)
  const __m128i zero = _mm_setzero_si128();
  const __m128i cr = _mm_set1_epi8('\r');
  std::uint64_t plain = 0;
  for (std::size_t k = 0; k < 64; k += 16) {
    const __m128i bytes =
        _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 8)));
    const __m128i ok = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpgt_epi8(bytes, zero));
    plain |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(ok))} << k;
  }
  return ~plain;
#else
  std::uint64_t stops = 0;
  for (std::size_t k = 0; k < 64; ++k)
    if (!IsPlainAscii(in[k]) || in[k] == u'\r') stops |= std::uint64_t{1} << k;
  return stops;
#endif
}

// When the `kBytes` (16 or 8) bytes at `in` are all below 0x80, stores them widened to UTF-16
// units at `out` and gives true; otherwise stores nothing and gives false.
template <unsigned kBytes>
inline bool WidenAscii(const unsigned char* in, char16_t* out) {
  static_assert(kBytes == 16 || kBytes == 8);
#if defined(QUILLORY_SIMD_SSE2)
  const __m128i zero = _mm_setzero_si128();
  if constexpr (kBytes == 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    if (_mm_movemask_epi8(block) != 0) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(block, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(block, zero));
  } else {
    const __m128i half = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
    if ((_mm_movemask_epi8(half) & 0xFF) != 0) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(half, zero));
  }
  return true;
#else
  unsigned high = 0;
  for (unsigned k = 0; k < kBytes; ++k) high |= in[k] & 0x80u;
  if (high != 0) return false;
  for (unsigned k = 0; k < kBytes; ++k) out[k] = in[k];
  return true;
#endif
}

// True when none of the 64 bytes at `in` is zero or at or above 0x80.
inline bool AllPlainAscii64(const unsigned char* in) {
#if defined(QUILLORY_SIMD_SSE2)
  // No high bit in their union and their least not zero.
  const auto load = [in](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
  };
  const __m128i a = load(0), b = load(16), c = load(32), d = load(48);
  const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
  const __m128i least = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
  const __m128i zero = _mm_cmpeq_epi8(least, _mm_setzero_si128());
  return _mm_movemask_epi8(_mm_or_si128(any, zero)) == 0;
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  std::uint64_t marks = 0;
  for (std::size_t k = 0; k < 64; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, in + k, 8);
    // A high bit set, or a zero byte (subtracting one borrows into its high bit).
    marks |= word | ((word - kOnes) & ~word);
  }
  return (marks & kHighs) == 0;
#endif
}

// A bit for each of the 16 bytes at `in` that equals `c`, the first byte the lowest bit.
inline unsigned EqualBits16(const char* in, char c) {
#if defined(QUILLORY_SIMD_SSE2)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
#else
  unsigned bits = 0;
  for (unsigned k = 0; k < 16; ++k) bits |= static_cast<unsigned>(in[k] == c) << k;
  return bits;
#endif
}

// A bit for each of the 16 UTF-16 units at `in` that is one of `kChars`, the first unit the
// lowest bit: where a search for a few characters has to look closer, found a block at a time.
template <char16_t... kChars>
inline unsigned AnyOfBits16(const char16_t* in) {
  static_assert(sizeof...(kChars) > 0);
#if defined(QUILLORY_SIMD_SSE2)
  const auto hits = [](const char16_t* units) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, _mm_cmpeq_epi16(block, _mm_set1_epi16(static_cast<short>(kChars))))),
     ...);
    return any;
  };
  // Each unit's mask is 0 or -1, which packs to the byte 0 or -1 without saturating.
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(hits(in), hits(in + 8))));
#else
  unsigned bits = 0;
  for (unsigned k = 0; k < 16; ++k) bits |= static_cast<unsigned>(((in[k] == kChars) || ...)) << k;
  return bits;
#endif
}

}  // namespace quillory::simd
