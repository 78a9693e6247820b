// ZorvikGL::S3DRsrcImagePerlinProc: the procedure of tag "perlin_image". It
// needs no source: from a seed it sums six octaves of gradient noise on a
// lattice that wraps with the image's size, so the image tiles, shapes the
// sum and maps it through a gradient of four colours with interpolated
// opacity. With a depth above 1 it makes one frame per slice as a 3D
// texture whose noise tiles along the depth too.
//
// All noise arithmetic is in 32-bit reals, in a fixed order, so that the
// same parameters give the same pixels bit for bit on any build.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s3d_rsrc_image_proc_base.h"

namespace ZorvikGL {

class ZORVIK_API S3DRsrcImagePerlinProc : public S3DRsrcImageProcBase {
  VKL_DECLARE_RUNTIME_CLASS(S3DRsrcImagePerlinProc, S3DRsrcImageProcBase)

 public:
  enum : uint32_t {
    rowWidth,
    rowHeight,
    rowDepth,
    rowSeed,
    rowLowLevel,
    rowHighLevel,
    rowColor0,
    rowAlpha0,
    rowColor1,
    rowPosition1,
    rowColor2,
    rowPosition2,
    rowColor3,
    rowAlpha3,
  };
  static constexpr int32_t kMaxSide = 16384;
  static constexpr int32_t kMaxDepth = 4096;
  static constexpr int kOctaves = 6;

  // What the generator reads.
  struct Gradient {
    int32_t nSeed = 1;
    double rLowLevel = 0.0;
    double rHighLevel = 1.0;
    uint32_t colors[4] = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};  // 0xAARRGGBB
    float rPosition1 = 0x1.555554p-2f;                              // 1/3 one unit in the last place low
    float rPosition2 = 0x1.555554p-1f;                              // 2/3 likewise
  };

  S3DRsrcImagePerlinProc();
  ~S3DRsrcImagePerlinProc() override;
  static VKLObject* CreateObject();

  // Width and height held to 1 … 16384, depth to 1 … 4096; the seed as
  // given.
  int32_t GetIntegerParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  // The levels and opacities as given; the two positions rounded to 32-bit
  // reals.
  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  // The colours' red, green and blue (x, y, z) from 0 to 255.
  S3DVector GetVectorParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;

  const Gradient& GetGradient() const { return m_gradient; }

  // Nothing to list.
  int ListSourceImages(S3DSceneComposer::ResourceAssets* store, SSystem::SArray<ZGLImageBuffer*>& images) override;
  // The image; resultFailed only when its size passes the image caps.
  int Execute(VKLObject** object, S3DSceneComposer::ResourceAssets* store) override;

  // ---- the generator
  // The 512 hash entries of seed: random bytes, the second half repeating
  // the first.
  static void BuildHashTable(int32_t seed, uint32_t* table);
  // One octave at (x, y, z) (non-negative) on a lattice whose "+1"
  // neighbours wrap with the periods; about 0 … 1.
  static float Noise(const uint32_t* table, float x, float y, float z, int32_t px, int32_t py, int32_t pz);
  // The weighted mean of the six octaves at pixel (x, y) of slice z of a
  // width x height x depth image.
  static float FractalValue(const uint32_t* table, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                            int32_t depth);
  // ((6t − 15)·t + 10)·t³.
  static float Fade(float t);
  // a and b mixed byte by byte with weights 1 − t and t (0 … 1; NaN counts
  // as 0), each truncated to 1/256, saturated at 255.
  static uint32_t MixColors(uint32_t a, uint32_t b, double t);
  // The colour of a shaped value f (already cut by the levels).
  static uint32_t MapColor(const Gradient& gradient, float f);
  // Fills every frame of image (32-bit ARGB). 0; 1 when a frame cannot be
  // locked as 32-bit pixels.
  static int Generate(ZGLImageObject* image, const Gradient& gradient);

 private:
  int32_t m_nWidth = 256;
  int32_t m_nHeight = 256;
  int32_t m_nDepth = 1;
  double m_rAlpha0 = 1.0;
  double m_rAlpha3 = 1.0;
  Gradient m_gradient;
};

}  // namespace ZorvikGL
