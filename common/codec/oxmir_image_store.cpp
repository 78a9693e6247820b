// Store and fetch procedures of the OXQ codec.
#include "common/codec/oxmir_image_store.h"

#include <emmintrin.h>

#include <cstring>

#include "common/codec/oxmir_image_information.h"

namespace OXMIR {

namespace {

// Converts between pixels in memory and the codec's channel planes or 4-byte rows. The three
// Select functions at the end turn depth, channel order, alpha and adding into template arguments
// and return a pointer to the matching instantiation, so the pixel loops do not decide these per
// pixel. Colour stores handle eight pixels at a time with SSE2 where they can and otherwise write
// pixel by pixel through ColourPixel. Row offsets use a signed pitch, so an image may also run
// upwards in memory.
constexpr uint32_t kStoreFormatTypeMask = 0xFFFF;
constexpr uint32_t kStoreFormatRedFirst = 3;

// One destination pixel written from channel values c[0..3]. kSwap puts
// channel 2 first; kAlpha writes the alpha channel (else 255); kAdd adds to
// the bytes there and leaves the fourth byte of pixels without alpha.
template <unsigned kBytes, bool kSwap, bool kAlpha, bool kAdd>
struct ColourPixel {
  static void Put(uint8_t* d, const uint8_t (&c)[4]) {
    const uint8_t v[4] = {kSwap ? c[2] : c[0], c[1], kSwap ? c[0] : c[2], kAlpha ? c[3] : uint8_t{255}};
    // A 3-byte pixel must stop at 3 or it would spill into the next one. Adding without alpha
    // stops there too, as adding the constant 255 would change the fourth byte.
    constexpr unsigned kWritten = kBytes == 4 && (kAlpha || !kAdd) ? 4 : 3;
    for (unsigned k = 0; k < kWritten; ++k) {
      // The addition wraps modulo 256, so a stored 250 acts as -6: 10 + 250 gives 4. The
      // destination must already hold the pixels the difference refers to.
      d[k] = kAdd ? static_cast<uint8_t>(d[k] + v[k]) : v[k];
    }
  }
};

// Packs the low five bits of three channels, channel 0 lowest; bit 15 stays clear. Channels 1, 2,
// 3 give 1 + 64 + 3072 = 0xC41. Higher channel bits are cut off, so 33 is stored like 1.
struct Word555Pixel {
  static constexpr unsigned kBytes = 2;
  static void Put(uint8_t* d, const uint8_t (&c)[4]) {
    const uint16_t w = static_cast<uint16_t>((c[0] & 0x1F) | ((c[1] << 5) & 0x3E0) | ((c[2] << 10) & 0x7C00));
    // Copied as bytes because d need not be aligned for a 16-bit write.
    std::memcpy(d, &w, 2);
  }
};

// kBytes is the step from pixel to pixel and must agree with what Pixel::Put writes.
template <class Pixel, unsigned kBytes>
void StoreLosslessPixels(uint8_t* pDestination, ptrdiff_t nPitch, const uint8_t* const* ppPlanes,
                         unsigned nPlaneStride, unsigned nColumns, unsigned nRows) {
  for (unsigned y = 0; y < nRows; ++y) {
    // The planes are the decoder's own buffers, never the destination.
    uint8_t* __restrict d = pDestination + nPitch * static_cast<ptrdiff_t>(y);
    // Widened before multiplying, so that the offset is not limited to 32 bits.
    const size_t nRow = size_t{y} * nPlaneStride;
    const uint8_t* __restrict p0 = ppPlanes[0] + nRow;
    const uint8_t* __restrict p1 = ppPlanes[1] + nRow;
    const uint8_t* __restrict p2 = ppPlanes[2] + nRow;
    const uint8_t* __restrict p3 = ppPlanes[3] + nRow;
    for (unsigned x = 0; x < nColumns; ++x, d += kBytes) {
      // All four planes are read even if Pixel ignores the fourth channel, so ppPlanes needs four
      // readable planes. Several entries may point to the same plane, since the planes are not
      // written.
      const uint8_t c[4] = {p0[x], p1[x], p2[x], p3[x]};
      Pixel::Put(d, c);
    }
  }
}

// Eight pixels of 4 bytes (two registers) as 24 bytes: each pixel's fourth
// byte dropped.
void StorePacked24(uint8_t* d, __m128i pixels0, __m128i pixels1) {
  // Each 64-bit lane: two pixels of 4 bytes into 6 bytes.
  const __m128i lowPixel = _mm_set1_epi64x(0xFFFFFF);
  const __m128i highPixel = _mm_set1_epi64x(0xFFFFFF000000);
  // In each lane the first pixel stays in bits 0-23 and the second moves from bits 32-55 to 24-47.
  // The masks clear the top 16 bits, which the joining below relies on.
  auto pack = [&](__m128i v) {
    return _mm_or_si128(_mm_and_si128(v, lowPixel), _mm_and_si128(_mm_srli_epi64(v, 8), highPixel));
  };
  const __m128i packed0 = pack(pixels0);
  const __m128i packed1 = pack(pixels1);
  const uint64_t w[4] = {static_cast<uint64_t>(_mm_cvtsi128_si64(packed0)),
                         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(packed0, packed0))),
                         static_cast<uint64_t>(_mm_cvtsi128_si64(packed1)),
                         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(packed1, packed1)))};
  // Joins four 48-bit pieces into three 64-bit words: all of w[0] with 16 bits of w[1], the other
  // 32 bits of w[1] with 32 of w[2], then the last 16 of w[2] with all of w[3].
  const uint64_t packed[3] = {w[0] | w[1] << 48, w[1] >> 16 | w[2] << 32, w[2] >> 32 | w[3] << 16};
  // Exactly 24 bytes are written, so whatever follows the eighth pixel is untouched.
  std::memcpy(d, packed, 24);
}

// Four pixels of 4 bytes with the first and third byte exchanged.
__m128i SwapFirstAndThird(__m128i v) {
  // Keeps the second and fourth bytes in place while the other two trade positions: 0x44332211
  // becomes 0x44112233.
  const __m128i middle = _mm_set1_epi32(static_cast<int>(0xFF00FF00));
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i third = _mm_and_si128(_mm_srli_epi32(v, 16), low);
  const __m128i first = _mm_slli_epi32(_mm_and_si128(v, low), 16);
  return _mm_or_si128(_mm_and_si128(v, middle), _mm_or_si128(third, first));
}

// Rows of 8 pixels of 3 or 4 bytes, not added: the planes interleaved with
// SSE2, then each 4-byte pixel packed to 3 bytes for 24-bit rows.
template <unsigned kBytes, bool kSwap, bool kAlpha>
void StoreColourRowsOf8(uint8_t* pDestination, ptrdiff_t nPitch, const uint8_t* const* ppPlanes,
                        unsigned nPlaneStride, unsigned nRows) {
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
  for (unsigned y = 0; y < nRows; ++y) {
    uint8_t* d = pDestination + nPitch * static_cast<ptrdiff_t>(y);
    const size_t nRow = size_t{y} * nPlaneStride;
    // Loads exactly eight samples, so a plane row needs no padding behind them.
    auto load = [&](unsigned c) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ppPlanes[c] + nRow)); };
    const __m128i first = load(kSwap ? 2 : 0);
    const __m128i third = load(kSwap ? 0 : 2);
    const __m128i fourth = kAlpha ? load(3) : opaque;
    // Interleaving bytes pairs first with second and third with fourth. Interleaving those pairs
    // as 16-bit units then gives whole pixels in memory order, four in each register.
    const __m128i low = _mm_unpacklo_epi8(first, load(1));
    const __m128i high = _mm_unpacklo_epi8(third, fourth);
    const __m128i pixels0 = _mm_unpacklo_epi16(low, high);
    const __m128i pixels1 = _mm_unpackhi_epi16(low, high);
    if constexpr (kBytes == 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), pixels0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), pixels1);
    } else {
      // The fourth byte is dropped here, so its value does not matter for 24-bit rows.
      StorePacked24(d, pixels0, pixels1);
    }
  }
}

template <unsigned kBytes, bool kSwap, bool kAlpha, bool kAdd>
void StoreColourPixels(uint8_t* pDestination, ptrdiff_t nPitch, const uint8_t* const* ppPlanes,
                       unsigned nPlaneStride, unsigned nColumns, unsigned nRows) {
  // The fast path overwrites without reading the destination, so adding stores must take the
  // general loop.
  if constexpr (!kAdd) {
    // The fast path writes eight pixels per row whatever the block's width, so a block of 5
    // columns has to go through the general loop.
    if (nColumns == 8) {
      StoreColourRowsOf8<kBytes, kSwap, kAlpha>(pDestination, nPitch, ppPlanes, nPlaneStride, nRows);
      return;
    }
  }
  StoreLosslessPixels<ColourPixel<kBytes, kSwap, kAlpha, kAdd>, kBytes>(pDestination, nPitch, ppPlanes,
                                                                       nPlaneStride, nColumns, nRows);
}

// Gives every instantiation the same function pointer type, so that they can be mixed in one
// conditional expression.
template <unsigned kBytes, bool kSwap, bool kAlpha, bool kAdd>
constexpr ZGLLosslessStoreProc kColourStore = StoreColourPixels<kBytes, kSwap, kAlpha, kAdd>;

// Copies plane 0 row by row; the other planes are not touched.
void StoreLosslessGrey(uint8_t* pDestination, ptrdiff_t nPitch, const uint8_t* const* ppPlanes,
                       unsigned nPlaneStride, unsigned nColumns, unsigned nRows) {
  for (unsigned y = 0; y < nRows; ++y) {
    std::memcpy(pDestination + nPitch * static_cast<ptrdiff_t>(y), ppPlanes[0] + size_t{y} * nPlaneStride,
                nColumns);
  }
}

// Treats any depth other than 24 as 32, so the caller must have ruled out the rest.
template <bool kSwap, bool kAdd>
ZGLLosslessStoreProc SelectColourStore(uint32_t nBitsPerPixel, bool bAlpha) {
  if (nBitsPerPixel == 24) {
    // There is no room for alpha in 3 bytes, so bAlpha is ignored and one instantiation serves
    // both cases.
    return kColourStore<3, kSwap, false, kAdd>;
  }
  return bAlpha ? kColourStore<4, kSwap, true, kAdd> : kColourStore<4, kSwap, false, kAdd>;
}

// Lossy rows: pixels of 4 bytes (blue, green, red, alpha).
template <unsigned kBytes, bool kSwap, bool kAlpha>
void StoreLossyPixels(uint8_t* pDestination, ptrdiff_t nPitch, const uint8_t* pRows, size_t nRowStride,
                      unsigned nColumns, unsigned nRows) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000));
  for (unsigned y = 0; y < nRows; ++y) {
    uint8_t* d = pDestination + nPitch * static_cast<ptrdiff_t>(y);
    const uint8_t* s = pRows + nRowStride * y;
    // Source and destination layouts are identical here, so the row is copied whole.
    if (kBytes == 4 && !kSwap && kAlpha) {
      std::memcpy(d, s, size_t{nColumns} * 4);
      continue;
    }
    // Eight pixels at a time, then one by one.
    unsigned x = 0;
    // With 21 columns this loop runs twice and leaves five pixels to the loop below. Rows shorter
    // than eight go there entirely.
    for (; x + 8 <= nColumns; x += 8, d += 8 * kBytes, s += 32) {
      __m128i pixels[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16))};
      for (__m128i& p : pixels) {
        if (kSwap) {
          p = SwapFirstAndThird(p);
        }
        if (!kAlpha) {
          // Setting all bits of the fourth byte makes it 255 whatever the source held, matching
          // what ColourPixel writes for the remaining pixels.
          p = _mm_or_si128(p, opaque);
        }
      }
      if constexpr (kBytes == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), pixels[0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), pixels[1]);
      } else {
        StorePacked24(d, pixels[0], pixels[1]);
      }
    }
    for (; x < nColumns; ++x, d += kBytes, s += 4) {
      // Adding is switched off, so the result matches that of the block loop above.
      ColourPixel<kBytes, kSwap, kAlpha, false>::Put(d, *reinterpret_cast<const uint8_t(*)[4]>(s));
    }
  }
}

void StoreLossyGrey(uint8_t* pDestination, ptrdiff_t nPitch, const uint8_t* pRows, size_t nRowStride,
                    unsigned nColumns, unsigned nRows) {
  for (unsigned y = 0; y < nRows; ++y) {
    uint8_t* d = pDestination + nPitch * static_cast<ptrdiff_t>(y);
    const uint8_t* s = pRows + nRowStride * y;
    for (unsigned x = 0; x < nColumns; ++x) {
      // Takes the first byte of each 4-byte pixel and skips the other three.
      d[x] = s[4 * x];
    }
  }
}

// Fetch: one source pixel's four channel values.
struct FetchGrey {
  // The pixel size in memory, by which FetchPixels advances its source pointer.
  static constexpr unsigned kBytes = 1;
  static void Get(const uint8_t* s, uint8_t (&c)[4]) { c[0] = c[1] = c[2] = s[0], c[3] = 255; }
};
struct FetchWord555 {
  static constexpr unsigned kBytes = 2;
  static void Get(const uint8_t* s, uint8_t (&c)[4]) {
    // Assembled from single bytes, low byte first, so the source needs no alignment.
    const unsigned w = s[0] | unsigned{s[1]} << 8;
    // The fields stay at 0 to 31 and are not scaled up to 8 bits, so Word555Pixel can pack them
    // again unchanged: 0xC41 gives 1, 2, 3. Bit 15 is lost.
    c[0] = w & 0x1F, c[1] = (w >> 5) & 0x1F, c[2] = (w >> 10) & 0x1F, c[3] = 255;
  }
};
// kSwap takes channels 0 and 2 from bytes 2 and 0.
template <bool kSwap>
struct FetchRGB {
  static constexpr unsigned kBytes = 3;
  static void Get(const uint8_t* s, uint8_t (&c)[4]) {
    // The source has no alpha, so channel 3 is filled with 255.
    c[0] = s[kSwap ? 2 : 0], c[1] = s[1], c[2] = s[kSwap ? 0 : 2], c[3] = 255;
  }
};
template <bool kSwap>
struct FetchRGBA {
  static constexpr unsigned kBytes = 4;
  static void Get(const uint8_t* s, uint8_t (&c)[4]) {
    c[0] = s[kSwap ? 2 : 0], c[1] = s[1], c[2] = s[kSwap ? 0 : 2], c[3] = s[3];
  }
};

// Pixel supplies the size and the reading of one source pixel. All four planes are written for
// every depth, so each must have room for nRows rows of nPlaneStride samples.
template <class Pixel>
void FetchPixels(uint8_t* const* ppPlanes, unsigned nPlaneStride, const uint8_t* pSource, ptrdiff_t nPitch,
                 unsigned nColumns, unsigned nRows) {
  for (unsigned y = 0; y < nRows; ++y) {
    const uint8_t* s = pSource + nPitch * static_cast<ptrdiff_t>(y);
    const size_t nRow = size_t{y} * nPlaneStride;
    for (unsigned x = 0; x < nColumns; ++x, s += Pixel::kBytes) {
      uint8_t c[4];
      Pixel::Get(s, c);
      for (unsigned k = 0; k < 4; ++k) {
        ppPlanes[k][nRow + x] = c[k];
      }
    }
  }
}

}  // namespace

ZGLLosslessStoreProc SelectLosslessStoreProc(uint32_t nFormat, uint32_t nBitsPerPixel, bool bAdd) {
  // Depths 8 and 16 are settled before the format is looked at, so channel order, alpha and bAdd
  // have no effect on them.
  if (nBitsPerPixel == 8) {
    return StoreLosslessGrey;
  }
  if (nBitsPerPixel == 16) {
    return StoreLosslessPixels<Word555Pixel, 2>;
  }
  // Has to come before SelectColourStore, which would take an unknown depth for 32 bits.
  if (nBitsPerPixel != 24 && nBitsPerPixel != 32) {
    return nullptr;
  }
  // Only the low 16 bits are compared, so flags above them do not disturb the test. Type codes
  // other than 3 are stored in channel order.
  const bool bSwap = (nFormat & kStoreFormatTypeMask) == kStoreFormatRedFirst;
  const bool bAlpha = (nFormat & kImageAlphaChannel) != 0;
  if (bSwap) {
    // Swap and add are run-time values here but template arguments there, hence the four calls;
    // SelectColourStore settles depth and alpha.
    return bAdd ? SelectColourStore<true, true>(nBitsPerPixel, bAlpha)
                : SelectColourStore<true, false>(nBitsPerPixel, bAlpha);
  }
  return bAdd ? SelectColourStore<false, true>(nBitsPerPixel, bAlpha)
              : SelectColourStore<false, false>(nBitsPerPixel, bAlpha);
}

ZGLLossyStoreProc SelectLossyStoreProc(uint32_t nFormat, uint32_t nBitsPerPixel) {
  const bool bSwap = (nFormat & kStoreFormatTypeMask) == kStoreFormatRedFirst;
  const bool bAlpha = (nFormat & kImageAlphaChannel) != 0;
  switch (nBitsPerPixel) {
    case 8:
      return StoreLossyGrey;
    case 24:
      // The alpha flag makes no difference at this depth.
      return bSwap ? StoreLossyPixels<3, true, false> : StoreLossyPixels<3, false, false>;
    case 32:
      if (bSwap) {
        return bAlpha ? StoreLossyPixels<4, true, true> : StoreLossyPixels<4, true, false>;
      }
      return bAlpha ? StoreLossyPixels<4, false, true> : StoreLossyPixels<4, false, false>;
    default:
      // Depth 16 ends up here as well, unlike in the lossless selection, so callers must check for
      // null.
      return nullptr;
  }
}

// Channel order comes in as a plain flag here, not as a format code. It has no effect on 8 and 16
// bits.
ZGLFetchProc SelectFetchProc(uint32_t nBitsPerPixel, bool bSwap) {
  switch (nBitsPerPixel) {
    case 8:
      return FetchPixels<FetchGrey>;
    case 16:
      return FetchPixels<FetchWord555>;
    case 24:
      return bSwap ? FetchPixels<FetchRGB<true>> : FetchPixels<FetchRGB<false>>;
    case 32:
      return bSwap ? FetchPixels<FetchRGBA<true>> : FetchPixels<FetchRGBA<false>>;
    default:
      return nullptr;
  }
}

}  // namespace OXMIR
