// The search for the bytes the engine interprets in a run of text: a few control bytes and, when
// asked, the bytes 128 to 255. Text holds few of them, so the search goes 32 bytes at a time and
// looks closer only at the control bytes and high bytes it finds. And the count of one byte in a
// block, 16 bytes at a time: the line ends of a file counted ahead of its numbers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellip {

// A set of bytes: control bytes below 32, one bit each, and the bytes 128 to 255 as a whole.
struct ByteSet {
  std::uint32_t controls;
  bool high;
};

constexpr std::uint32_t controlBit(unsigned char byte) {
  return std::uint32_t{1} << byte;
}

inline bool inSet(ByteSet set, unsigned char byte) {
  if (byte < 32) return (set.controls & controlBit(byte)) != 0;
  return byte >= 0x80 && set.high;
}

namespace detail {

// spanOutside, and with `Copy` a copy of the bytes looked at into `to` on the way.
template <bool Copy>
inline std::size_t scanOutside(const unsigned char* p, std::size_t count, std::size_t readable, ByteSet set,
                               unsigned char* to) {
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(31), zero = _mm_setzero_si128();
  for (; at < count && readable - at >= 32; at += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 16));
    if constexpr (Copy) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 16), b);
    }
    // A control byte is one that 31 subtracted (saturating) leaves at zero.
    std::uint32_t candidates =
        static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(a, highestControl), zero))) |
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(b, highestControl), zero)))
            << 16;
    if (set.high) {
      candidates |= static_cast<std::uint32_t>(_mm_movemask_epi8(a)) |
                    static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16;
    }
    for (; candidates != 0; candidates &= candidates - 1) {
      const std::size_t i = at + static_cast<std::size_t>(__builtin_ctz(candidates));
      if (inSet(set, p[i])) return i < count ? i : count;
    }
  }
#endif
  for (; at < count && !inSet(set, p[at]); ++at) {
    if constexpr (Copy) to[at] = p[at];
  }
  return at < count ? at : count;
}

}  // namespace detail

// How many of the `count` bytes from `p` come before the first byte of `set`. The search may read
// on up to `readable` bytes from `p` (at least `count`), so that it goes 32 bytes at a time to the
// end of a short run as well.
inline std::size_t spanOutside(const unsigned char* p, std::size_t count, std::size_t readable, ByteSet set) {
  return detail::scanOutside<false>(p, count, readable, set, nullptr);
}

// As spanOutside, and copies those bytes to `to` as it goes, so that text is read once. `to` must
// have room for `count` + 31 bytes: what stands after the bytes answered is overwritten.
inline std::size_t copyOutside(unsigned char* to, const unsigned char* p, std::size_t count,
                               std::size_t readable, ByteSet set) {
  return detail::scanOutside<true>(p, count, readable, set, to);
}

// How many of the `count` bytes from `p` are `byte`.
inline std::size_t countByte(const unsigned char* p, std::size_t count, unsigned char byte) {
  std::size_t found = 0, at = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte)), zero = _mm_setzero_si128();
  while (count - at >= 16) {
    // Each byte of `counts` counts its lane's matches, up to 255 blocks of 16 before they are added.
    const std::size_t stop = at + std::min<std::size_t>((count - at) / 16, 255) * 16;
    __m128i counts = zero;
    for (; at < stop; at += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, wanted));  // a match is -1
    }
    const __m128i sums = _mm_sad_epu8(counts, zero);
    found += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; at < count; ++at) found += p[at] == byte ? 1 : 0;
  return found;
}

}  // namespace vellip
