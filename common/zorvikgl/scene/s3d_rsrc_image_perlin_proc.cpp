// ZorvikGL::S3DRsrcImagePerlinProc: parameters and the noise generator.
//
// The generator walks each slice row by row; what depends only on the
// column or only on the row and slice (lattice cells, fractions and their
// fades) is worked out once per octave and reused, which changes no value:
// every pixel still takes the same operations in the same order as Noise.
#include "common/zorvikgl/scene/s3d_rsrc_image_perlin_proc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/zorvikgl/zgl_color.h"
#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DRsrcImagePerlinProc, "ZorvikGL::S3DRsrcImagePerlinProc",
                               &S3DRsrcImageProcBase::m_RuntimeClass, &S3DRsrcImagePerlinProc::CreateObject)

namespace {

// The colour rows by colour index.
constexpr uint32_t kColorRows[4] = {S3DRsrcImagePerlinProc::rowColor0, S3DRsrcImagePerlinProc::rowColor1,
                                    S3DRsrcImagePerlinProc::rowColor2, S3DRsrcImagePerlinProc::rowColor3};

int ColorIndexOf(uint32_t row) {
  for (int i = 0; i < 4; ++i) {
    if (kColorRows[i] == row) {
      return i;
    }
  }
  return -1;
}

// An opacity of 0 … 1 as an alpha byte: rounded, halves to even.
uint32_t AlphaByte(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  return static_cast<uint32_t>(std::clamp(std::nearbyint(value), 0.0, 255.0));
}

inline float Lerp(float t, float p, float q) { return (q - p) * t + p; }

// The gradient of each hash: coefficients of a, b and c, each 1, −1 or 0.
// a·ga + (b·gb + c·gc) takes the same two operands into its one rounding as
// the sums the hashes name (a + b, −a + c, b − c …); a term of 0 changes at
// most the sign of a zero, which no later step can tell. A table instead of
// a branch per gradient: the hashes are random, so branches mispredict.
constexpr float kGradients[16][3] = {
    {1, 1, 0},  {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1},  {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0},  {0, -1, 1}, {-1, 1, 0}, {0, -1, -1},
};

// One coordinate of a noise evaluation: the cell, its wrapped "+1"
// neighbour, the fraction and its fade.
struct Axis {
  uint32_t cell;
  uint32_t next;
  float fraction;
  float fade;
};

inline Axis AxisOf(float coordinate, int32_t period) {
  const auto whole = static_cast<int32_t>(coordinate);
  const auto cell = static_cast<uint32_t>(whole) & 255;
  const float fraction = coordinate - static_cast<float>(whole);
  return {cell, ((cell + 1) % static_cast<uint32_t>(period)) & 255, fraction, S3DRsrcImagePerlinProc::Fade(fraction)};
}

// A column's axis with the hashes of its two lattice lines.
struct Column {
  Axis axis;
  uint32_t a, b;
};

inline Column ColumnOf(const uint32_t* p, float coordinate, int32_t period) {
  const Axis axis = AxisOf(coordinate, period);
  return {axis, p[axis.cell], p[axis.next]};
}

// The eight corners of one lattice cell for one row and slice, corner i at
// x offset i & 1, y offset (i >> 1) & 1 and z offset i >> 2: each corner's
// gradient is a·ga + k, k = b·gb + c·gc being the same for every pixel of
// the cell in that row.
struct Corners {
  uint32_t cell = ~0u;
  float ga[8];
  float k[8];
};

inline void CornersOf(const uint32_t* p, const Column& column, const Axis& y, const Axis& z, Corners& out) {
  const uint32_t a = column.a, b = column.b;
  const uint32_t lines[4] = {p[a + y.cell], p[b + y.cell], p[a + y.next], p[b + y.next]};
  for (int i = 0; i < 8; ++i) {
    const float* g = kGradients[p[lines[i & 3] + (i < 4 ? z.cell : z.next)] & 15];
    const float fy = (i & 2) != 0 ? y.fraction - 1 : y.fraction;
    const float fz = i >= 4 ? z.fraction - 1 : z.fraction;
    out.ga[i] = g[0];
    out.k[i] = g[1] * fy + g[2] * fz;
  }
  out.cell = column.axis.cell;
}

inline float NoiseFrom(const Corners& c, const Axis& x, const Axis& y, const Axis& z) {
  const float f0 = x.fraction, f1 = x.fraction - 1;
  const float x00 = Lerp(x.fade, c.ga[0] * f0 + c.k[0], c.ga[1] * f1 + c.k[1]);
  const float x10 = Lerp(x.fade, c.ga[2] * f0 + c.k[2], c.ga[3] * f1 + c.k[3]);
  const float x01 = Lerp(x.fade, c.ga[4] * f0 + c.k[4], c.ga[5] * f1 + c.k[5]);
  const float x11 = Lerp(x.fade, c.ga[6] * f0 + c.k[6], c.ga[7] * f1 + c.k[7]);
  const float y0 = Lerp(y.fade, x00, x10);
  const float y1 = Lerp(y.fade, x01, x11);
  return Lerp(z.fade, y0, y1) * 0.5f + 0.5f;
}

// The lattice of one octave: its frequency, weight and periods.
struct Octave {
  float frequency;
  float amplitude;
  int32_t px, py, pz;
};

void OctavesOf(int32_t width, int32_t height, int32_t depth, Octave* octaves) {
  float amplitude = 0.5f, frequency = 1.0f / 64.0f;
  int32_t divisor = 64;
  for (int o = 0; o < S3DRsrcImagePerlinProc::kOctaves; ++o) {
    octaves[o] = {frequency, amplitude, std::max(1, width / divisor), std::max(1, height / divisor),
                  std::max(1, depth / divisor)};
    divisor /= 2;
    amplitude /= 2;
    frequency *= 2;
  }
}

inline float SamplePoint(int32_t i) { return static_cast<float>(i) + 0.5f; }

}  // namespace

S3DRsrcImagePerlinProc::S3DRsrcImagePerlinProc() : S3DRsrcImageProcBase(u"perlin_image") {
  struct Row {
    const char16_t* id;
    int32_t type;
    const char16_t* name;
  };
  const uint32_t slider = S3DSceneComposer::attrConstant | S3DSceneComposer::attrUIScalarSlider;
  const Row rows[] = {
      {u"width", S3DSceneComposer::typeInteger, u"幅"},
      {u"height", S3DSceneComposer::typeInteger, u"高さ"},
      {u"depth", S3DSceneComposer::typeInteger, u"奥行き"},
      {u"random_seek", S3DSceneComposer::typeInteger, u"乱数種"},
      {u"low_level", S3DSceneComposer::typeScalar, u"カットオフ値"},
      {u"high_level", S3DSceneComposer::typeScalar, u"飽和値"},
      {u"color_map0", S3DSceneComposer::typeColor, u"色[0]"},
      {u"alpha_fill0", S3DSceneComposer::typeScalar, u"α値[0]"},
      {u"color_map1", S3DSceneComposer::typeColor, u"色[1]"},
      {u"color_pos1", S3DSceneComposer::typeScalar, u"色[1]補完レベル"},
      {u"color_map2", S3DSceneComposer::typeColor, u"色[2]"},
      {u"color_pos2", S3DSceneComposer::typeScalar, u"色[2]補完レベル"},
      {u"color_map3", S3DSceneComposer::typeColor, u"色[3]"},
      {u"alpha_fill3", S3DSceneComposer::typeScalar, u"α値[3]"},
  };
  for (const Row& row : rows) {
    AddParameterDescriptor(
        row.id, row.type, row.type == S3DSceneComposer::typeScalar ? slider : S3DSceneComposer::attrConstant, row.name);
  }
}

S3DRsrcImagePerlinProc::~S3DRsrcImagePerlinProc() = default;

VKLObject* S3DRsrcImagePerlinProc::CreateObject() {
  return static_cast<S3DSceneComposer::ResourceProcedure*>(new S3DRsrcImagePerlinProc);
}

int32_t S3DRsrcImagePerlinProc::GetIntegerParameter(uint32_t index) {
  switch (index) {
    case rowWidth:
      return m_nWidth;
    case rowHeight:
      return m_nHeight;
    case rowDepth:
      return m_nDepth;
    case rowSeed:
      return m_gradient.nSeed;
    default:
      return 0;
  }
}

void S3DRsrcImagePerlinProc::SetIntegerParameter(uint32_t index, int32_t value) {
  switch (index) {
    case rowWidth:
      m_nWidth = std::clamp(value, 1, kMaxSide);
      return;
    case rowHeight:
      m_nHeight = std::clamp(value, 1, kMaxSide);
      return;
    case rowDepth:
      m_nDepth = std::clamp(value, 1, kMaxDepth);
      return;
    case rowSeed:
      m_gradient.nSeed = value;
      return;
    default:
      return;
  }
}

double S3DRsrcImagePerlinProc::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowLowLevel:
      return m_gradient.rLowLevel;
    case rowHighLevel:
      return m_gradient.rHighLevel;
    case rowAlpha0:
      return m_rAlpha0;
    case rowAlpha3:
      return m_rAlpha3;
    case rowPosition1:
      return m_gradient.rPosition1;
    case rowPosition2:
      return m_gradient.rPosition2;
    default:
      return 0.0;
  }
}

void S3DRsrcImagePerlinProc::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowLowLevel:
      m_gradient.rLowLevel = value;
      return;
    case rowHighLevel:
      m_gradient.rHighLevel = value;
      return;
    case rowAlpha0:
      m_rAlpha0 = value;
      return;
    case rowAlpha3:
      m_rAlpha3 = value;
      return;
    case rowPosition1:
      m_gradient.rPosition1 = static_cast<float>(value);
      return;
    case rowPosition2:
      m_gradient.rPosition2 = static_cast<float>(value);
      return;
    default:
      return;
  }
}

S3DVector S3DRsrcImagePerlinProc::GetVectorParameter(uint32_t index) {
  const int i = ColorIndexOf(index);
  if (i < 0) {
    return {0.0, 0.0, 0.0};
  }
  const uint32_t c = m_gradient.colors[i];
  return {static_cast<double>((c >> 16) & 0xFF), static_cast<double>((c >> 8) & 0xFF), static_cast<double>(c & 0xFF)};
}

void S3DRsrcImagePerlinProc::SetVectorParameter(uint32_t index, const S3DVector& value) {
  const int i = ColorIndexOf(index);
  if (i >= 0) {
    uint32_t packed = 0;
    m_gradient.colors[i] = ZGLColor::FromVector(packed, value) & 0x00FFFFFFu;
  }
}

int S3DRsrcImagePerlinProc::ListSourceImages(S3DSceneComposer::ResourceAssets*, SSystem::SArray<ZGLImageBuffer*>&) {
  return 0;
}

int S3DRsrcImagePerlinProc::Execute(VKLObject** object, S3DSceneComposer::ResourceAssets*) {
  const uint64_t flags = bufferSampleTiling | (m_nDepth > 1 ? bufferTexture3D : 0);
  ZGLImage* image =
      NewImage(m_nWidth, m_nHeight, formatARGB, 32, flags, static_cast<uint64_t>(m_nDepth), int64_t{m_nDepth} * 33);
  if (image == nullptr) {
    return resultFailed;
  }
  const double a0 = m_rAlpha0 * 255.0, a3 = m_rAlpha3 * 255.0, d = (a3 - a0) / 3.0;
  const double alphas[4] = {a0, a0 + d, a3 - d, a3};
  for (int i = 0; i < 4; ++i) {
    m_gradient.colors[i] = (m_gradient.colors[i] & 0x00FFFFFFu) | AlphaByte(alphas[i]) << 24;
  }
  Generate(image, m_gradient);
  *object = image;
  return resultDone;
}

void S3DRsrcImagePerlinProc::BuildHashTable(int32_t seed, uint32_t* table) {
  const auto s = static_cast<uint32_t>(seed);
  uint32_t x = s ^ (s * 15813251u - 1550539417u);
  for (int k = 0; k < 256; ++k) {
    x = x * 251u + 9685387u;
    table[k] = table[k + 256] = (x >> 8) & 255;
  }
}

float S3DRsrcImagePerlinProc::Fade(float t) {
  const float t3 = t * t * t;
  return ((6.0f * t - 15.0f) * t + 10.0f) * t3;
}

float S3DRsrcImagePerlinProc::Noise(const uint32_t* table, float x, float y, float z, int32_t px, int32_t py,
                                    int32_t pz) {
  const Column column = ColumnOf(table, x, px);
  const Axis row = AxisOf(y, py), slice = AxisOf(z, pz);
  Corners corners;
  CornersOf(table, column, row, slice, corners);
  return NoiseFrom(corners, column.axis, row, slice);
}

float S3DRsrcImagePerlinProc::FractalValue(const uint32_t* table, int32_t x, int32_t y, int32_t z, int32_t width,
                                           int32_t height, int32_t depth) {
  Octave octaves[kOctaves];
  OctavesOf(width, height, depth, octaves);
  float sum = 0.0f, total = 0.0f;
  for (const Octave& o : octaves) {
    const float n = Noise(table, SamplePoint(x) * o.frequency, SamplePoint(y) * o.frequency,
                          SamplePoint(z) * o.frequency, o.px, o.py, o.pz);
    total += o.amplitude;
    sum += n * o.amplitude;
  }
  return sum / total;
}

uint32_t S3DRsrcImagePerlinProc::MixColors(uint32_t a, uint32_t b, double t) {
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  // One weighted sum per byte, shifted once: two colours of the same byte
  // mix to that byte (opaque stays opaque), and t = 1 gives b exactly.
  const auto k = static_cast<uint32_t>(t * 256.0);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= ((((b >> shift) & 0xFF) * k + ((a >> shift) & 0xFF) * (256 - k)) >> 8) << shift;
  }
  return out;
}

uint32_t S3DRsrcImagePerlinProc::MapColor(const Gradient& gradient, float f) {
  const float p1 = gradient.rPosition1, p2 = gradient.rPosition2;
  if (f < p1) {
    return MixColors(gradient.colors[0], gradient.colors[1], f / p1);
  }
  if (f < p2) {
    return MixColors(gradient.colors[1], gradient.colors[2], (f - p1) / (p2 - p1));
  }
  return MixColors(gradient.colors[2], gradient.colors[3], (f - p2) / (1.0f - p2));
}

int S3DRsrcImagePerlinProc::Generate(ZGLImageObject* image, const Gradient& gradient) {
  uint32_t table[512];
  BuildHashTable(gradient.nSeed, table);
  const auto depth = static_cast<int32_t>(image->GetFrameCount());
  const auto lo = static_cast<float>(gradient.rLowLevel);
  const auto scale = static_cast<float>(1.0 / (gradient.rHighLevel - gradient.rLowLevel));
  int result = 0;
  for (int32_t z = 0; z < depth; ++z) {
    ZGLImageInfo info{};
    uint8_t* pixels = image->SelectFrame(static_cast<unsigned>(z), stereoRight) == 0
                          ? image->LockBuffer(&info, lockWrite, nullptr)
                          : nullptr;
    if (pixels == nullptr) {
      result = 1;
      continue;
    }
    ZGLImageObject::ReleaseLock unlock(image, lockWrite);
    if (info.depth != 32 || info.pitchPixel < 4 || info.width <= 0 || info.height <= 0) {
      result = 1;
      continue;
    }
    const int32_t width = info.width, height = info.height;
    Octave octaves[kOctaves];
    OctavesOf(width, height, depth, octaves);
    // The columns' axes of every octave, then per row those of y and z.
    std::vector<Column> columns(static_cast<size_t>(width) * kOctaves);
    for (int o = 0; o < kOctaves; ++o) {
      for (int32_t x = 0; x < width; ++x) {
        columns[static_cast<size_t>(x) * kOctaves + o] =
            ColumnOf(table, SamplePoint(x) * octaves[o].frequency, octaves[o].px);
      }
    }
    Axis slices[kOctaves];
    for (int o = 0; o < kOctaves; ++o) {
      slices[o] = AxisOf(SamplePoint(z) * octaves[o].frequency, octaves[o].pz);
    }
    for (int32_t y = 0; y < height; ++y) {
      Axis rows[kOctaves];
      for (int o = 0; o < kOctaves; ++o) {
        rows[o] = AxisOf(SamplePoint(y) * octaves[o].frequency, octaves[o].py);
      }
      uint8_t* pixel = pixels + int64_t{y} * info.pitchLine;
      const Column* column = columns.data();
      // Neighbouring pixels mostly share an octave's cell: its corners are
      // worked out once per row.
      Corners corners[kOctaves];
      for (int32_t x = 0; x < width; ++x, pixel += info.pitchPixel, column += kOctaves) {
        float sum = 0.0f, total = 0.0f;
        for (int o = 0; o < kOctaves; ++o) {
          if (corners[o].cell != column[o].axis.cell) {
            CornersOf(table, column[o], rows[o], slices[o], corners[o]);
          }
          const float n = NoiseFrom(corners[o], column[o].axis, rows[o], slices[o]);
          total += octaves[o].amplitude;
          sum += n * octaves[o].amplitude;
        }
        const float f = (Fade(sum / total) - lo) * scale;
        const uint32_t word = MapColor(gradient, f);
        std::memcpy(pixel, &word, 4);
      }
    }
  }
  image->SelectFrame(0, stereoRight);
  return result;
}

}  // namespace ZorvikGL
