// The value types of 2D painting: the affine transformation ZGLAffine, the
// inclusive rectangle ZGLRect, the draw parameter ZGLPaintParam with its
// paint flags, and the transparency scale.
//
// Transparency runs from 0 (opaque) to 256 (invisible). Two transparencies
// compose by multiplying their opacities: 256 - (((256 - t1)(256 - t2)) >> 8).
#pragma once

#include <cstdint>

#include "common/zorvikgl/s2d_vector.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

// Maps (x, y) to (a11 x + a12 y + a13, a21 x + a22 y + a23). The storage
// order of the six floats is fixed: a11, a21, a12, a22, a13, a23.
struct ZGLAffine {
  float a11;
  float a21;
  float a12;
  float a22;
  float a13;
  float a23;
};
static_assert(sizeof(ZGLAffine) == 24, "ZGLAffine is six 32-bit floats");

inline constexpr ZGLAffine kIdentityAffine = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// Inclusive edges; an empty intersection is {0, 0, -1, -1}.
struct ZGLRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The parameters of one image draw. The record holds pointers, so it is
// wider on 64-bit hosts; it never crosses a file or a script by its layout.
struct ZGLPaintParam {
  uint32_t nFlags;          // paint flags of this draw, ORed with the painter's
  ZGLPoint ptPaint;         // where the image's origin goes; 16.16 with paintFixedPosition
  uint32_t nTransparency;   // 0 to 256
  float zOrder;             // the depth tested against and written to the z-buffer
  uint32_t rgbColorParam;   // ARGB operand of the colour-apply modes
  const ZGLAffine* pAffine;     // applied to source coordinates first, or null
  const S2DVector* pVertices;   // a polygon in source coordinates, or null
  uint32_t countVertex;
};

// Paint flags. Bits 16-23 hold the colour-apply mode, bits 24-31 the blend
// function; their pixel arithmetic belongs to the software paint buffer.
inline constexpr uint32_t paintWithZOrder = 0x2;
inline constexpr uint32_t paintWithZOrderNoWrite = 0x4;
inline constexpr uint32_t paintSmoothStretch = 0x10;
inline constexpr uint32_t paintUnsmoothStretch = 0x20;
inline constexpr uint32_t paintFixedPosition = 0x40;
inline constexpr uint32_t paintPolygonShaped = 0x80;
inline constexpr uint32_t paintDelayable = 0x100;
inline constexpr uint32_t paintOrderNoCare = 0x200;
inline constexpr uint32_t paintApplyShifter = 16;
inline constexpr uint32_t paintMaskApply = 0xFF0000;
inline constexpr uint32_t paintApplyColorAdd = 0x800000;
inline constexpr uint32_t paintApplyColorMul = 0x820000;
inline constexpr uint32_t paintApplyAlphaMul = 0x880000;
inline constexpr uint32_t paintNoProductOfAlpha = 0x880000;
inline constexpr uint32_t paintApplyColorMask = 0x890000;
inline constexpr uint32_t paintFunctionShifter = 24;
inline constexpr uint32_t paintMaskFunction = 0xFF000000;
inline constexpr uint32_t paintFunctionAdd = 0x80000000;
inline constexpr uint32_t paintFunctionSub = 0x81000000;
inline constexpr uint32_t paintFunctionMul = 0x82000000;
inline constexpr uint32_t paintFunctionDiv = 0x83000000;
inline constexpr uint32_t paintFunctionMax = 0x84000000;
inline constexpr uint32_t paintFunctionMin = 0x85000000;
inline constexpr uint32_t paintFunctionMove = 0x88000000;
inline constexpr uint32_t paintNoBlendAlpha = 0x88000000;
inline constexpr uint32_t paintMultipleByAlpha = 0x89000000;
inline constexpr uint32_t paintDstAlphaMask = 0x8A000000;

// Flags of FillClearTarget; 0 clears both.
inline constexpr uint64_t clearTargetColor = 1;
inline constexpr uint64_t clearTargetZBuffer = 2;

inline constexpr uint32_t kTransparencyInvisible = 256;

// t1 composed with t2, each above 256 taken as 256.
ZORVIK_API uint32_t ComposeTransparency(uint32_t t1, uint32_t t2);

// A * B: B applied first, then A; single-precision arithmetic.
ZORVIK_API ZGLAffine MultiplyAffine(const ZGLAffine& a, const ZGLAffine& b);

// The affine that maps the source triangle onto the destination triangle,
// point for point. A degenerate source (determinant within 1e-8 of zero)
// gives a linear part of almost zero.
ZORVIK_API ZGLAffine AffineOfTrianglePair(const S2DVector source[3], const S2DVector destination[3]);

}  // namespace ZorvikGL
