/*
 * Keeps a list of short-lived point chains and turns them into jagged ribbons when the mesh is
 * built. On an update, Age first drops expired bolts, SpawnCount then decides how many to add, and
 * ShapePoints traces each one, calling ArcPoints or CurvePoints for the shapes that need them. On
 * a build, BuildMesh passes the same list bolt by bolt to BuildBolt, which works out a width and
 * an alpha for each zigzag point and hands them to AddRibbon. m_nLivePoints has to match the
 * points held in m_bolts, because new bolts are checked against that counter and not against the
 * list.
 */
#include "common/zorvikgl/scene/s3d_thunder_mesh_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_bezier_curve.h"
#include "common/zorvikgl/zgl_color.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DThunderMeshController, "ZorvikGL::S3DThunderMeshController",
                               &S3DMeshBufferItemSerializer::MeshController::m_RuntimeClass,
                               &S3DThunderMeshController::CreateObject)

const char16_t* const S3DThunderMeshController::kShapeNames[kShapeCount] = {
    u"sphere", u"sphere_v", u"sphere_h", u"ring", u"radial", u"curve"};
const char16_t* const S3DThunderMeshController::kCategoryNames[4] = {u"稲妻生成", u"稲妻形状", u"稲妻表示",
                                                                     u"稲妻色"};

namespace {

using Thunder = S3DThunderMeshController;

// Each of these three tables lists its rows in stop order, so the position StopOf finds in a table
// is directly the index into m_stops.
constexpr uint32_t kThunderAlphaRows[Thunder::kStops] = {Thunder::rowAlpha0, Thunder::rowAlpha1, Thunder::rowAlpha2,
                                                         Thunder::rowAlpha3};
constexpr uint32_t kThunderMulRows[Thunder::kStops] = {Thunder::rowMulColor0, Thunder::rowMulColor1,
                                                       Thunder::rowMulColor2, Thunder::rowMulColor3};
constexpr uint32_t kThunderAddRows[Thunder::kStops] = {Thunder::rowAddColor0, Thunder::rowAddColor1,
                                                       Thunder::rowAddColor2, Thunder::rowAddColor3};
// The rows kept as doubles.
constexpr uint32_t kThunderDoubleRows[] = {
    Thunder::rowGenCount,   Thunder::rowRadius,     Thunder::rowTipShrink,   Thunder::rowLife,
    Thunder::rowFadeout,    Thunder::rowLength,     Thunder::rowJointAmp,    Thunder::rowJointLength,
    Thunder::rowWaveAmp,    Thunder::rowWaveLength, Thunder::rowThickness,   Thunder::rowThicknessRandom,
    Thunder::rowTipLength,  Thunder::rowTipThickness, Thunder::rowTipAlpha};

// The rotations about the axes by angle a (column vectors).
S3DMatrix ThunderTurn(int axis, double a) {
  const double c = std::cos(a), s = std::sin(a);
  S3DMatrix m;
  m.SetIdentity();
  // The two other axes are taken in cyclic order, which keeps the sense of rotation the same for
  // all three. For axis 1 this gives i = 2 and j = 0, so a quarter turn carries z onto x.
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;  // x: (y, z), y: (z, x), z: (x, y)
  m.At(i, i) = c;
  m.At(i, j) = -s;
  m.At(j, i) = s;
  m.At(j, j) = c;
  return m;
}

S3DMatrix ThunderProduct(const S3DMatrix& a, const S3DMatrix& b) {
  S3DMatrix out;
  return a.Multiply(out, b);
}

// x, or 0 when x is below 0 or NaN.
double ThunderNotBelowZero(double x) { return x >= 0.0 ? x : 0.0; }

double ThunderDistance(const S3DVector& a, const S3DVector& b) {
  return S3DVector{b.x - a.x, b.y - a.y, b.z - a.z}.Length();
}

// An integer number of milliseconds within 0 … 2^31 − 1 (NaN gives 0).
int32_t ThunderMilliseconds(double ms) {
  // Written as a negated comparison so that NaN lands here too and never reaches the rounding
  // below.
  if (!(ms > 0.0)) {
    return 0;
  }
  // The limit is tested before rounding because a larger value would not fit the int32_t cast. A
  // life of 0.5 s arrives as 500.0 and becomes 500.
  return ms >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                           : int32_t(std::lround(ms));
}

// Adds in 64 bits and saturates, so a very old bolt stays at the largest age instead of wrapping
// to a negative one: 2147483000 + 1000 gives 2147483647.
int32_t ThunderAddMilliseconds(int32_t a, uint32_t b) {
  return int32_t(std::min<int64_t>(int64_t(a) + b, std::numeric_limits<int32_t>::max()));
}

}  // namespace

S3DThunderMeshController::S3DThunderMeshController() : MeshController(u"thunder_mesh") {
  using C = S3DSceneComposer;
  SetFlags(flagFrameUpdate);
  struct Row {
    const char16_t* id;
    int32_t type;
    uint32_t attributes;
    const char16_t* name;
    const char16_t* description;
    double minimum, maximum;
  };
  // The rows are registered in table order, while the accessors take the row constants of the
  // header as their index. A new row therefore has to go to the same place in both lists.
  static const Row kRows[rowCount] = {
      {u"gen_shape", C::typeSelector, 0x1d, u"生成形状", nullptr, 0, 1},
      {u"gen_count", C::typeScalar, 0x40, u"生成数", u"秒間の稲妻生成数", 0, 100},
      {u"gen_min_count", C::typeInteger, 0, u"表示最小数", nullptr, 0, 1},
      {u"gen_max_count", C::typeInteger, 0x1, u"表示最大数", nullptr, 0, 1},
      {u"gen_curve", C::typeBinary, 0x1, u"パス曲線", u"稲妻形状", 0, 1},
      {u"gen_radius", C::typeScalar, 0x40, u"生成半径", u"稲妻生成形状の半径", 0, 100},
      {u"gen_rotation", C::typeRotation, 0, u"生成回転", nullptr, 0, 1},
      {u"gen_tip_shrink", C::typeScalar, 0x40, u"生成先端収縮",
       u"生成形状に沿って生成する場合、稲妻先端・終端部の原点位置に対する比率", 0, 2},
      {u"thunder_life", C::typeScalar, 0x1040, u"稲妻寿命", u"生成された稲妻の寿命[秒]", 0.1, 2},
      {u"thunder_fadeout", C::typeScalar, 0x1040, u"稲妻フェードアウト時間", nullptr, 0, 1},
      {u"thunder_length", C::typeScalar, 0x1040, u"稲妻長", u"生成する稲妻の最大長に対する比率", 0, 1},
      {u"joint_amp", C::typeScalar, 0x1040, u"雷ブレ幅", u"稲妻の微小ジグザグ振幅を指定します", 0, 1},
      {u"joint_length", C::typeScalar, 0x1040, u"雷節長", u"ジグザグの節分割長を指定します", 0, 2},
      {u"wave_amp", C::typeScalar, 0x1040, u"雷振幅", u"稲妻の大きな振幅を指定します", 0, 2},
      {u"wave_length", C::typeScalar, 0x1040, u"雷波長", u"稲妻の大きな揺れの波長を指定します", 0, 10},
      {u"u_scale", C::typeScalar, 0x2040, u"Ｕスケール", u"テクスチャマップｘ座標スケール（幅全体を 1.0 とする）", 0,
       1},
      {u"v_scale", C::typeScalar, 0x2040, u"Ｖスケール", u"テクスチャマップｙ座標スケール（空間距離比）", 0, 10},
      {u"z_bias", C::typeScalar, 0x2040, u"ｚバイアス", nullptr, 0, 1},
      {u"thunder_thickness", C::typeScalar, 0x2040, u"太さ", nullptr, 0, 3},
      {u"thickness_random", C::typeScalar, 0x2040, u"太さランダム比率", nullptr, 0, 1},
      {u"tip_length", C::typeScalar, 0x2041, u"先端長さ", u"先端として扱う長さ", 0, 5},
      {u"tip_thickness", C::typeScalar, 0x2041, u"先端太さ比率", nullptr, 0, 1},
      {u"tip_alpha", C::typeScalar, 0x2041, u"先端α", nullptr, 0, 1},
      {u"alpha0", C::typeScalar, 0x3041, u"中心部α", nullptr, 0, 1},
      {u"mul_color0", C::typeColor, 0x3001, u"中心部乗算色", nullptr, 0, 1},
      {u"add_color0", C::typeColor, 0x3001, u"中心部加算色", nullptr, 0, 1},
      {u"alpha1", C::typeScalar, 0x3041, u"α[1]", nullptr, 0, 1},
      {u"mul_color1", C::typeColor, 0x3001, u"乗算色[1]", nullptr, 0, 1},
      {u"add_color1", C::typeColor, 0x3001, u"加算色[1]", nullptr, 0, 1},
      {u"color_div1", C::typeScalar, 0x3041, u"色分割位置[1]", nullptr, 0, 1},
      {u"alpha2", C::typeScalar, 0x3041, u"α[2]", nullptr, 0, 1},
      {u"mul_color2", C::typeColor, 0x3001, u"乗算色[2]", nullptr, 0, 1},
      {u"add_color2", C::typeColor, 0x3001, u"加算色[2]", nullptr, 0, 1},
      {u"color_div2", C::typeScalar, 0x3041, u"色分割位置[2]", nullptr, 0, 1},
      {u"alpha3", C::typeScalar, 0x3041, u"外延部α", nullptr, 0, 1},
      {u"mul_color3", C::typeColor, 0x3001, u"外延部乗算色", nullptr, 0, 1},
      {u"add_color3", C::typeColor, 0x3001, u"外延部加算色", nullptr, 0, 1},
  };
  for (const Row& row : kRows) {
    AddParameterDescriptor(row.id, row.type, row.attributes, row.name, row.description, row.minimum, row.maximum);
  }
  // Only the rows listed in kThunderDoubleRows use their slot of m_values; the slots of the other
  // rows stay 0 and are not read, since those parameters live in their own members.
  m_values[rowGenCount] = 1.0;
  m_values[rowRadius] = 1.0;
  m_values[rowTipShrink] = 1.0;
  m_values[rowLife] = 0.5;
  m_values[rowFadeout] = 0.2;
  m_values[rowLength] = 1.0;
  m_values[rowJointAmp] = 0.2;
  m_values[rowJointLength] = 0.3;
  m_values[rowWaveAmp] = 0.5;
  m_values[rowWaveLength] = 1.5;
  m_values[rowThickness] = 0.2;
  m_values[rowThicknessRandom] = 0.3;
  m_values[rowTipLength] = 0.5;
  m_values[rowTipThickness] = 0.0;
  m_values[rowTipAlpha] = 1.0;
  m_rotation.SetIdentity();
  // Each stop holds the multiply colour with alpha in its top byte, then the add colour. The last
  // stop has alpha 0, so the ribbon's outer edge vanishes instead of ending in a hard line.
  m_stops[0] = {0xFFFFFFFFu, 0x00FFFFFFu};
  m_stops[1] = {0xFFFFFFFFu, 0x00FFFF00u};
  m_stops[2] = {0xFFFFFFFFu, 0x00FF0000u};
  m_stops[3] = {0x00FFFFFFu, 0x00000000u};
}

S3DThunderMeshController::~S3DThunderMeshController() = default;

VKLObject* S3DThunderMeshController::CreateObject() { return new S3DThunderMeshController; }

std::vector<S3DThunderMeshController::Bolt> S3DThunderMeshController::GetBolts() {
  SSystem::SCriticalSection::Scope hold(m_lock);
  return m_bolts;
}

int32_t S3DThunderMeshController::GetRandomWord() {
  SSystem::SCriticalSection::Scope hold(m_lock);
  return m_nRandom;
}

// ---- parameters

bool S3DThunderMeshController::IsDoubleRow(uint32_t index) const {
  // Membership in the table decides whether a row is read from and written to m_values, so a new
  // double parameter must be listed there or its accessors will pass it by.
  return std::find(std::begin(kThunderDoubleRows), std::end(kThunderDoubleRows), index) !=
         std::end(kThunderDoubleRows);
}

// Gives the getter and the setter one shared mapping from row to float member, with nullptr for
// rows stored elsewhere. Only the two inner stop positions are reachable, so the outer ones keep
// their initial 0 and 1.
float* S3DThunderMeshController::FloatRow(uint32_t index) {
  switch (index) {
    case rowUScale: return &m_fUScale;
    case rowVScale: return &m_fVScale;
    case rowZBias: return &m_fZBias;
    case rowColorDiv1: return &m_stopPositions[1];
    case rowColorDiv2: return &m_stopPositions[2];
    default: return nullptr;
  }
}

// Returns the stop number of a row, or -1 if the row is not in the given table. For example,
// rowMulColor2 looked up in kThunderMulRows gives 2.
int S3DThunderMeshController::StopOf(uint32_t index, const uint32_t (&rows)[kStops]) {
  const auto* found = std::find(std::begin(rows), std::end(rows), index);
  return found != std::end(rows) ? int(found - std::begin(rows)) : -1;
}

S3DMatrix S3DThunderMeshController::GetMatrixParameter(uint32_t index) {
  S3DMatrix out;
  out.SetIdentity();
  return index == rowRotation ? m_rotation : out;
}

S3DVector S3DThunderMeshController::GetVectorParameter(uint32_t index) {
  S3DVector out{0.0, 0.0, 0.0};
  if (const int k = StopOf(index, kThunderMulRows); k >= 0) {
    ZGLColor::ToVector(out, m_stops[k].rgbMul);
  } else if (const int a = StopOf(index, kThunderAddRows); a >= 0) {
    ZGLColor::ToVector(out, m_stops[a].rgbAdd);
  }
  return out;
}

double S3DThunderMeshController::GetScalarParameter(uint32_t index) {
  // The storage kinds are tried in turn: double slot, float member, then the alpha byte of a stop.
  // A row that is none of these reads as 0.
  if (index < rowCount && IsDoubleRow(index)) {
    return m_values[index];
  }
  if (const float* value = FloatRow(index)) {
    return *value;
  }
  const int k = StopOf(index, kThunderAlphaRows);
  // Alpha is kept as a byte, so a value read back can differ slightly from the one set: 0.5 is
  // stored as 128 and returns as about 0.502.
  return k >= 0 ? double(m_stops[k].rgbMul >> 24) / 255.0 : 0.0;
}

int32_t S3DThunderMeshController::GetIntegerParameter(uint32_t index) {
  return index == rowMinCount ? m_nMinCount : index == rowMaxCount ? m_nMaxCount : 0;
}

const char16_t* S3DThunderMeshController::GetCommandParameter(uint32_t index) {
  if (index == rowShape) {
    // m_nShape is a valid index here because SetCommandParameter stores nothing but positions it
    // has matched in this table.
    return kShapeNames[m_nShape];
  }
  return index == rowCurve ? m_path.GetText().GetString() : nullptr;
}

uint32_t S3DThunderMeshController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  return index == rowCurve ? m_path.GetBinary(buffer, bytes) : 0;
}

void S3DThunderMeshController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowRotation) {
    m_rotation = value;
  }
}

void S3DThunderMeshController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  uint32_t packed = 0;
  if (const int k = StopOf(index, kThunderMulRows); k >= 0) {
    ZGLColor::FromVector(packed, value);
    // Only the low 24 bits are replaced, since the top byte carries the alpha set through the
    // scalar row. Colour and alpha can thus be set in either order.
    m_stops[k].rgbMul = (m_stops[k].rgbMul & 0xFF000000u) | (packed & 0x00FFFFFFu);
  } else if (const int a = StopOf(index, kThunderAddRows); a >= 0) {
    // The add colour has no alpha of its own, so its top byte is cleared.
    m_stops[a].rgbAdd = ZGLColor::FromVector(packed, value) & 0x00FFFFFFu;
  }
}

void S3DThunderMeshController::SetScalarParameter(uint32_t index, double value) {
  // Double rows take the value as given, without limiting it to the range in the descriptor table.
  // Code that uses m_values therefore has to cope with NaN and out-of-range numbers itself.
  if (index < rowCount && IsDoubleRow(index)) {
    m_values[index] = value;
  } else if (float* stored = FloatRow(index)) {
    *stored = float(value);
  } else if (const int k = StopOf(index, kThunderAlphaRows); k >= 0) {
    // NaN is taken as transparent.
    const double byte = std::nearbyint(std::clamp(std::isnan(value) ? 0.0 : value * 255.0, 0.0, 255.0));
    // The byte is already rounded and clamped to 0 to 255, so the shift cannot spill over. The
    // colour in the low 24 bits is preserved.
    m_stops[k].rgbMul = (m_stops[k].rgbMul & 0x00FFFFFFu) | (uint32_t(byte) << 24);
  }
}

void S3DThunderMeshController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowMinCount) {
    m_nMinCount = value;
  } else if (index == rowMaxCount) {
    m_nMaxCount = value;
  }
}

void S3DThunderMeshController::SetCommandParameter(uint32_t index, const char16_t* text) {
  // An unknown name, or null for the shape row, leaves the current shape unchanged.
  if (index == rowShape && text != nullptr) {
    for (uint32_t s = 0; s < kShapeCount; ++s) {
      if (SSystem::SString::Compare(kShapeNames[s], text) == 0) {
        m_nShape = int32_t(s);
      }
    }
  } else if (index == rowCurve) {
    m_path.DecodeFromText(text);
  }
}

uint32_t S3DThunderMeshController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  return index == rowCurve ? m_path.SetBinary(data, bytes) : 0;
}

// Lists the shape names in the order of the shape constants; other rows report that they have no
// enumeration.
bool S3DThunderMeshController::GetParameterEnumeration(uint32_t index,
                                                       SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowShape) {
    return false;
  }
  for (const char16_t* name : kShapeNames) {
    names.Add(new SSystem::SString(name));
  }
  return true;
}

// The path matters only to the curve shape, and the radius to every shape but that one. With
// shapeCurve selected, rowCurve gives true and rowRadius false; all other rows give true whatever
// the shape.
bool S3DThunderMeshController::IsParameterValidation(uint32_t index) {
  if (index == rowCurve) {
    return m_nShape == shapeCurve;
  }
  return index != rowRadius || m_nShape != shapeCurve;
}

const char16_t* S3DThunderMeshController::GetCategoryName(uint32_t category) {
  return category < 4 ? kCategoryNames[category] : nullptr;
}

// ---- the generator word

double S3DThunderMeshController::SignedDraw() { return S3DMeshShaper::ThunderContext::Draw(m_nRandom, 1.0); }

// Scales a signed draw to radians, so a draw of 0.5 becomes a quarter turn.
double S3DThunderMeshController::AngleDraw() { return SignedDraw() * std::numbers::pi; }

float S3DThunderMeshController::UnsignedDraw() {
  // Called only to advance the word; the signed result is dropped.
  S3DMeshShaper::ThunderContext::Draw(m_nRandom, 1.0);
  // The upper 24 bits fit a float exactly, so the result lies from 0 up to but not including 1. A
  // word of 0x80000000 gives 0.5.
  return float(uint32_t(m_nRandom) >> 8) * 0x1p-24f;
}

// ---- the bolts

void S3DThunderMeshController::OnUpdate(S3DScene*, ItemSerializer*, uint32_t elapsedMs) {
  SSystem::SCriticalSection::Scope hold(m_lock);
  // Ageing comes first so that the bolts it removes free their places and points for the new ones,
  // and so that new bolts do not age in the update that creates them.
  Age(elapsedMs);
  const uint32_t n = SpawnCount(elapsedMs);
  const int32_t life = ThunderMilliseconds(m_values[rowLife] * 1000.0);
  for (uint32_t i = 0; i < n; ++i) {
    Bolt bolt{{}, true, life, 0};
    ShapePoints(bolt.points);
    // A shape returns no points when the point cap has no room or the path is too short. The bolt
    // is then dropped without a replacement.
    if (bolt.points.empty()) {
      continue;
    }
    // The size has to be read before the move below empties the vector. The counter is raised
    // inside the loop because ShapePoints consults it for the next bolt.
    m_nLivePoints += bolt.points.size();
    m_bolts.push_back(std::move(bolt));
  }
}

// Compacts the list in place: survivors slide down to index kept, in their old order, and the tail
// is cut off at the end.
void S3DThunderMeshController::Age(uint32_t elapsedMs) {
  size_t kept = 0;
  for (size_t i = 0; i < m_bolts.size(); ++i) {
    Bolt& bolt = m_bolts[i];
    if (int64_t(elapsedMs) < bolt.remaining) {
      bolt.remaining -= int32_t(elapsedMs);
    } else {
      bolt.remaining = 0;
      // A bolt not yet aged survives once even if its life has run out, so a long update cannot
      // remove it before a build could show it. With a life of 500 ms and a step of 600 ms, it
      // stays with 0 ms left and goes at the next update.
      if (!bolt.fresh) {
        m_nLivePoints -= bolt.points.size();
        continue;
      }
    }
    bolt.age = ThunderAddMilliseconds(bolt.age, elapsedMs);
    bolt.fresh = false;
    // Skipped while nothing has been removed yet, since that would move a bolt onto itself.
    if (kept != i) {
      m_bolts[kept] = std::move(bolt);
    }
    ++kept;
  }
  m_bolts.resize(kept);
}

// Turns the rate per second into a whole number of bolts for this step. At 10 per second, 250 ms
// gives 2.5: two bolts, plus a third with a chance of one half, so the average rate holds however
// short the steps are.
uint32_t S3DThunderMeshController::SpawnCount(uint32_t elapsedMs) {
  const double x = double(elapsedMs) * m_values[rowGenCount] / 1000.0;
  const double whole = std::floor(x);
  const float draw = UnsignedDraw();  // made on every update
  const double n = whole + (x - whole > draw ? 1.0 : 0.0);
  const int64_t alive = int64_t(m_bolts.size());
  double spawn = 0.0;
  if (alive <= m_nMaxCount) {
    // Tops the list up to the minimum when the random number falls short. With 2 alive, 1 due and
    // a minimum of 5, 3 are spawned.
    spawn = n + double(alive) < double(m_nMinCount) ? double(m_nMinCount - alive) : n;
  }
  const int64_t room = int64_t(SSystem::kMaxThunderBolts) - alive;
  // The negated test also catches a NaN that comes from the rate parameter, before it can be cast
  // to an integer.
  if (!(spawn > 0.0) || room <= 0) {
    return 0;
  }
  return uint32_t(std::min(spawn, double(room)));
}

void S3DThunderMeshController::ShapePoints(std::vector<S3DVector>& points) {
  const double radius = m_values[rowRadius], length = m_values[rowLength];
  // The inner minimum keeps the unsigned subtraction from wrapping below zero.
  const uint64_t room = SSystem::kMaxThunderPoints - std::min<uint64_t>(m_nLivePoints, SSystem::kMaxThunderPoints);
  switch (m_nShape) {
    case shapeRadial: {
      if (room < 3) {
        return;
      }
      // Braced initialisers are evaluated from left to right, so the three draws always go to x, y
      // and z in that order.
      S3DVector d{SignedDraw(), SignedDraw(), SignedDraw()};
      // A zero vector has no direction to normalise, so it is left as it is.
      if (d.Length() > 0.0) {
        d.Normalize();
      }
      // The shorter the length setting, the more the ray's reach varies around the radius. With
      // length 0.8, a draw of 1 gives 1.2 times the radius and a draw of -1 gives 0.8 times.
      const double lambda = (1.0 + SignedDraw() * (1.0 - length)) * radius;
      points = {{0.0, 0.0, 0.0}, {d.x * lambda / 2, d.y * lambda / 2, d.z * lambda / 2},
                {d.x * lambda, d.y * lambda, d.z * lambda}};
      return;
    }
    case shapeCurve: CurvePoints(points); return;
    default:
      // An arc is made whole or not at all, so the room is checked for all its points in advance.
      if (room >= kArcPoints) {
        ArcPoints(points);
      }
      return;
  }
}

void S3DThunderMeshController::ArcPoints(std::vector<S3DVector>& points) {
  const double radius = m_values[rowRadius], length = m_values[rowLength], shrink = m_values[rowTipShrink];
  S3DMatrix turn;
  double tilt = 0.0, start = 0.0;
  switch (m_nShape) {
    case shapeSphere: {
      // The angles are drawn as separate declarators because C++ does not fix the order in which
      // function arguments are evaluated, and the pattern depends on the order of draws.
      const double a1 = AngleDraw(), a2 = AngleDraw(), a3 = AngleDraw();
      turn = ThunderProduct(ThunderProduct(ThunderProduct(m_rotation, ThunderTurn(1, a1)), ThunderTurn(0, -a2)),
                            ThunderTurn(2, a3));
      break;
    }
    case shapeSphereV: {
      const double a1 = AngleDraw();
      // The turn about z shrinks as the arc grows: at length 1 it is 0, since the arc already
      // covers the full circle, and at length 0.5 it lies within a quarter turn.
      const double a2 = -double(UnsignedDraw()) * (1.0 - length) * std::numbers::pi;
      turn = ThunderProduct(ThunderProduct(m_rotation, ThunderTurn(1, a1)), ThunderTurn(2, a2));
      break;
    }
    case shapeSphereH: {
      // Keeps the latitude angle between 0.1 and about pi - 0.1. Its sine stays near 0.1 or above,
      // which lifts the circle off the plane y = 0 before m_rotation is applied.
      tilt = 0.1 + double(UnsignedDraw() * 2.9415927f);
      start = AngleDraw();
      turn = m_rotation;
      break;
    }
    // The ring lies in the plane y = 0, so a turn about y only moves the point where its arc
    // begins.
    default: turn = ThunderProduct(m_rotation, ThunderTurn(1, AngleDraw())); break;  // ring
  }
  points.resize(kArcPoints);
  for (uint32_t i = 0; i < kArcPoints; ++i) {
    const double f = double(i) / (kArcPoints - 1);
    // Scales the radius along the arc by a parabola that is 1 in the middle and equals shrink at
    // both ends. With shrink 0.5, f = 0 gives 0.5, f = 0.25 gives 0.875 and f = 0.5 gives 1.
    const double bulge = 1.0 - (1.0 - shrink) * (2.0 * (f - 0.5)) * (2.0 * (f - 0.5));
    // Length is the share of a full circle, so 0.25 spans 90 degrees and 1 ends where the arc
    // began.
    const double phi = f * length * 2.0 * std::numbers::pi + start;
    const double r = radius * bulge;
    S3DVector p;
    switch (m_nShape) {
      case shapeSphereH:
        p = {std::cos(phi) * r * std::cos(tilt), r * std::sin(tilt), std::sin(phi) * r * std::cos(tilt)};
        break;
      case shapeRing: p = {std::sin(phi) * r, 0.0, std::cos(phi) * r}; break;
      default: p = {std::sin(phi) * r, -std::cos(phi) * r, 0.0}; break;
    }
    turn.TransformVector(points[i], p);
  }
}

void S3DThunderMeshController::CurvePoints(std::vector<S3DVector>& points) {
  const uint32_t n = m_path.GetCount();
  // A segment needs two nodes, so a shorter path yields no bolt.
  if (n < 2) {
    return;
  }
  const double length = m_values[rowLength];
  // Eight points for each segment covered, plus eight. With 3 nodes and length 0.5 that is (2 *
  // 0.5 + 1) * 8 = 16.
  double m = std::nearbyint((double(n - 1) * length + 1.0) * 8.0);
  // The floor of 8 also takes in NaN and keeps count - 1 above zero for the division below.
  if (!(m >= 8.0)) {
    m = 8.0;
  }
  const uint64_t room = SSystem::kMaxThunderPoints - std::min<uint64_t>(m_nLivePoints, SSystem::kMaxThunderPoints);
  // Compared as doubles before the cast, because a huge length could exceed a uint32_t.
  if (m > double(room)) {
    return;
  }
  const uint32_t count = uint32_t(m);
  // Shifts the stretch by a random part of what the length leaves free, so it still ends on the
  // path: with length 0.25 the offset stays below 0.75. A length above 1 gives no offset.
  const double h = ThunderNotBelowZero(double(UnsignedDraw()) * (1.0 - length));
  points.resize(count);
  for (uint32_t k = 0; k < count; ++k) {
    // d counts in segments. With 3 nodes, a path fraction of 0.625 gives 1.25, which is segment 1
    // at t = 0.25.
    const double d = double(n - 1) * ThunderNotBelowZero(double(k) * length / double(count - 1) + h);
    const double whole = std::floor(d);
    // Past the last segment: its end.
    const uint32_t j = whole > double(n - 2) ? n - 2 : uint32_t(whole);
    const double t = whole > double(n - 2) ? 1.0 : d - whole;
    S3DFloatVector segment[4];
    m_path.GetSegment(j, segment);
    const S3DVector four[4] = {{segment[0].x, segment[0].y, segment[0].z},
                               {segment[1].x, segment[1].y, segment[1].z},
                               {segment[2].x, segment[2].y, segment[2].z},
                               {segment[3].x, segment[3].y, segment[3].z}};
    zglBezierCurveValue3D(four, 4, t, &points[k]);
  }
}

void S3DThunderMeshController::OnUpdateFrame(ItemSerializer*, double, int32_t mode) {
  if (mode != S3DSceneComposer::seekJumpReset) {
    return;
  }
  SSystem::SCriticalSection::Scope hold(m_lock);
  // The list and its point counter are reset together; a stale counter would permanently take room
  // from later bolts. The generator word is left alone, so the pattern carries on instead of
  // repeating.
  m_bolts.clear();
  m_nLivePoints = 0;
}

// ---- the build

void S3DThunderMeshController::BuildMesh(void*, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                                         uint32_t count) {
  if (count == 0 || buffers[0] == nullptr) {
    return;
  }
  // The camera's own z axis in global coordinates.
  S3DFloatVector view{0.0f, 0.0f, 1.0f};
  if (S3DScene* scene = item != nullptr ? item->GetScene() : nullptr) {
    const S3DMatrix& camera = scene->m_matCameraOrientation;
    view = {float(camera.m13), float(camera.m23), float(camera.m33)};
  }
  S3DMeshShaper::RIBBON_STYLE style{};
  // The style refers to the member arrays of stops and positions and does not copy them, so it is
  // valid only while this controller exists.
  style.uRange = m_fUScale;
  style.vScale = m_fVScale;
  style.depthBias = m_fZBias;
  style.colors = m_stops;
  style.halfCount = kStops;
  style.profile = m_stopPositions;
  SSystem::SCriticalSection::Scope hold(m_lock);
  // One budget is shared by all the bolts of this build; BuildBolt lowers it through the
  // reference.
  uint64_t budget = SSystem::kMaxGeneratedVertices;
  for (const Bolt& bolt : m_bolts) {
    // BuildBolt interpolates between neighbouring points and so needs at least two.
    if (bolt.points.size() > 1) {
      BuildBolt(bolt, buffers[0], view, style, budget);
    }
  }
}

void S3DThunderMeshController::BuildBolt(const Bolt& bolt, S3DVertexBufferInterface* buffer,
                                         const S3DFloatVector& view, const S3DMeshShaper::RIBBON_STYLE& style,
                                         uint64_t& budget) {
  // The stops are mirrored about the centre, which they share, so four stops make 7 vertices
  // across the ribbon.
  const uint32_t section = 2 * style.halfCount - 1;
  // A ribbon needs two cross-sections. Returning here also leaves the generator word untouched.
  if (budget < 2 * section) {
    return;
  }
  // The zigzag, within what the build may still write.
  const S3DMeshShaper::THUNDER_SHAPE shape{m_values[rowJointAmp], m_values[rowJointLength], m_values[rowWaveAmp],
                                           m_values[rowWaveLength]};
  const uint32_t points = uint32_t(bolt.points.size());
  m_zigzag.InitThunderPath(m_nRandom, &bolt.points[0].x, shape);
  for (uint32_t i = 1; i < points; ++i) {
    if (uint64_t(m_zigzag.m_points.GetLength()) * section > budget) {
      SSystem::Trace("thunder_mesh: the build's vertex cap is reached, a bolt is cut short");
      break;
    }
    m_zigzag.AddThunderPoint(m_nRandom, &bolt.points[i].x, shape);
  }
  // The loop above may overshoot, as it tests the size before adding a point. This is the exact
  // cut: a budget of 100 with 7 vertices per section allows 14 sections.
  const uint32_t chain = uint32_t(std::min<uint64_t>(m_zigzag.m_points.GetLength(), budget / section));
  // Lengths along the bolt from either end, and a width per bolt point.
  m_fromStart.assign(points, 0.0);
  m_toEnd.assign(points, 0.0);
  for (uint32_t i = 1; i < points; ++i) {
    // For points at distances 0, 2 and 5 along the bolt, m_fromStart becomes 0, 2, 5 and m_toEnd
    // becomes 5, 3, 0.
    m_fromStart[i] = m_fromStart[i - 1] + ThunderDistance(bolt.points[i - 1], bolt.points[i]);
  }
  for (uint32_t i = 0; i < points; ++i) {
    m_toEnd[i] = m_fromStart[points - 1] - m_fromStart[i];
  }
  m_pointWidths.resize(points);
  for (double& width : m_pointWidths) {
    // Widths are drawn anew in each build, so a living bolt flickers. With thickness 0.2 and ratio
    // 0.3, a draw of 1 gives 0.26 and a draw of -1 gives 0.14.
    width = (SignedDraw() * m_values[rowThicknessRandom] + 1.0) * m_values[rowThickness];
  }
  const double age = bolt.age, fadeMs = m_values[rowFadeout] * 1000.0;
  const double lasting = (m_values[rowLife] - m_values[rowFadeout]) * 1000.0;
  // With life 0.5 s and fadeout 0.2 s, the fade starts at 300 ms and stands at 0.5 at 400 ms. A
  // fadeout of 0 divides by zero past the end, which gives minus infinity and is raised to 0. The
  // current life setting is used, so changing it alters the fade of living bolts but not their
  // expiry.
  const double fade = age <= lasting ? 1.0 : std::max(0.0, 1.0 - (age - lasting) / fadeMs);
  const double tipLength = m_values[rowTipLength], tipThickness = m_values[rowTipThickness];
  const double tipAlpha = m_values[rowTipAlpha];
  const uint32_t last = points - 1;
  m_widths.resize(chain);
  m_alphas.resize(chain);
  for (uint32_t k = 0; k < chain; ++k) {
    const double e = std::clamp(m_zigzag.m_parameters[k], 0.0, double(last));
    uint32_t j = uint32_t(e);
    double f = e - j;
    // At the very end, the last span is used with f = 1, so that index j + 1 stays inside the
    // arrays.
    if (j >= last) {
      j = last - 1;
      f = 1.0;
    }
    double g = 0.0;
    if (tipLength > 1e-5) {
      const double fromStart = (1.0 - f) * m_fromStart[j] + f * m_fromStart[j + 1];
      const double toEnd = (1.0 - f) * m_toEnd[j] + f * m_toEnd[j + 1];
      // g rises from 0 at either end to 1 at tipLength away from it. With a tip length of 0.5, a
      // point 0.1 from the nearer end gets 0.2.
      g = std::min(std::min(fromStart, toEnd) / tipLength, 1.0);
    }
    m_widths[k] = float(((1.0 - f) * m_pointWidths[j] + f * m_pointWidths[j + 1]) * ((1.0 - g) * tipThickness + g));
    const double alpha = (g * tipAlpha + (1.0 - g)) * fade * 256.0;
    // NaN fails the comparison and becomes 0, and the upper limit is applied before the cast, so
    // the integer stays within 0 to 256.
    m_alphas[k] = alpha >= 0.0 ? uint32_t(std::nearbyint(std::min(alpha, 256.0))) : 0u;
  }
  if (S3DMeshShaper::AddRibbon(buffer, view, style, chain, m_zigzag.m_points.GetData(), m_widths.data(),
                               m_alphas.data()) == 0) {
    // Charged only when the ribbon was added, so a failed bolt leaves its share to the following
    // ones.
    budget -= uint64_t(chain) * section;
  }
}

// Does nothing: the geometry is made only in BuildMesh.
void S3DThunderMeshController::UpdateMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const*, uint32_t) {}

}  // namespace ZorvikGL
