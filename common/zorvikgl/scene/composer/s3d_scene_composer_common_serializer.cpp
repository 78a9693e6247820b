// ZorvikGL::S3DSceneComposer::CommonSerializer: the common rows and their
// mapping onto the transform record and the flag word.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_common_serializer.h"

#include <cmath>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_real.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/zgl_color.h"

namespace ZorvikGL {

// Translates the common parameter rows into the item's transform record, its flag word and a
// separately kept rotation and zoom. Setters write the value and, for position, matrix, colours
// and transparency, mark it in the record's flagsChanged, which UpdateParameters clears before
// each evaluation. Rotation and zoom have their own members because the record holds just their
// product; setting either one ends in ApplyRotationZoom, and SetLocalMatrix goes the other way by
// splitting a matrix into the two. Boolean rows are found by offset in small bit tables, so row
// order, enum and tables have to agree.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::CommonSerializer, "ZorvikGL::S3DSceneComposer::CommonSerializer",
                            S3DSceneComposer::ItemSerializer)

namespace {

using Descriptor = S3DSceneComposer::PARAMETER_DESCRIPTOR;

// The position in this table is the row index used by the accessors: "position" is 0, "force_toon"
// 7, "use_collision" 11 and "hide_far" 16.
const Descriptor kCommonRows[] = {
    {u"position", S3DSceneComposer::typePosition, 0x2, u"位置", u"変換行列の内、平行移動成分を表現します", 0.0, 0.0},
    {u"rotation", S3DSceneComposer::typeRotation, 0, u"回転", u"変換行列の内、回転成分を四元数で表現します", 0.0,
     0.0},
    {u"zoom", S3DSceneComposer::typeZoom, 0, u"拡大", u"変換行列の内、拡大率を表現します", 0.0, 0.0},
    {u"transparency", S3DSceneComposer::typeScalar, 0x40, u"透明度",
     u"描画透明度を指定します。0.0が不透明、1.0で完全に透明になります。", 0.0, 1.0},
    {u"color_mul", S3DSceneComposer::typeColor, 0, u"色乗算", nullptr, 0.0, 0.0},
    {u"color_add", S3DSceneComposer::typeColor, 0, u"色加算", nullptr, 0.0, 0.0},
    {u"visible", S3DSceneComposer::typeBoolean, 0, u"可視状態", nullptr, 0.0, 0.0},
    {u"force_toon", S3DSceneComposer::typeBoolean, 0x1, u"強制トゥーンシェーダー", nullptr, 0.0, 0.0},
    {u"force_border", S3DSceneComposer::typeBoolean, 0x1, u"強制縁取り", nullptr, 0.0, 0.0},
    {u"free_toon", S3DSceneComposer::typeBoolean, 0x1, u"強制トゥーンシェーダー無効化", nullptr, 0.0, 0.0},
    {u"free_border", S3DSceneComposer::typeBoolean, 0x1, u"強制縁取り無効化", nullptr, 0.0, 0.0},
    {u"use_collision", S3DSceneComposer::typeBoolean, 0, u"当たり判定", u"当たり判定を有効にします。", 0.0, 0.0},
    {u"global_space", S3DSceneComposer::typeBoolean, 0x1, u"大域空間", u"変換行列を常に大域空間への写像とします。",
     0.0, 0.0},
    {u"camera_shift", S3DSceneComposer::typeBoolean, 0x1, u"カメラ座標相対",
     u"カメラ位置に対して空間座標を平行移動します", 0.0, 0.0},
    {u"camera_space", S3DSceneComposer::typeBoolean, 0x1, u"カメラ空間", u"カメラ姿勢に対して追従します", 0.0, 0.0},
    {u"hide_near", S3DSceneComposer::typeBoolean, 0x1, u"カメラから近い場合非表示", nullptr, 0.0, 0.0},
    {u"hide_far", S3DSceneComposer::typeBoolean, 0x1, u"カメラから遠い場合非表示", nullptr, 0.0, 0.0},
};
// Guards the number of rows, not their order.
static_assert(sizeof(kCommonRows) / sizeof(kCommonRows[0]) == S3DSceneComposer::CommonSerializer::kCommonRowCount);

// The render-state override bits of rows 7 to 10: force toon and border
// on, then release them.
constexpr uint32_t kOverrideBits[4] = {0x1, 0x2, 0x10000, 0x20000};
// The flag bits of rows 11 to 16.
constexpr uint32_t kFlagBits[6] = {S3DScene::Item::flagCollide,    S3DScene::Item::flagAbsolute,
                                   S3DScene::Item::flagEyeRelative, S3DScene::Item::flagCameraFixed,
                                   S3DScene::Item::flagHideNear,    S3DScene::Item::flagHideFar};

uint32_t Replace(uint32_t word, uint32_t bit, bool on) { return on ? (word | bit) : (word & ~bit); }

S3DVector ColorVector(uint32_t color) {
  S3DVector out;
  return ZGLColor::ToVector(out, color);
}

// The stored transparency of x: float(x × 256) to the nearest integer,
// ties to even, within 0 … 256.
int32_t TransparencyOf(double x) {
  // For example 0.3 gives 76.8, which is stored as 77 and reads back as 0.30078125.
  const float scaled = S3DComposerReal::ToFloat(x * 256.0);
  // Written as a negated test so that a NaN also ends as 0, fully opaque, and never reaches the
  // integer conversion.
  if (!(scaled > 0.0f)) {
    return 0;
  }
  if (scaled >= 256.0f) {
    return 256;
  }
  return static_cast<int32_t>(std::nearbyint(scaled));
}

}  // namespace

const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DSceneComposer::CommonSerializer::kCommonTable = {
    nullptr, kCommonRowCount, kCommonRows};

// The rotation starts as the identity, because TakeApart may leave some of its columns as they
// were.
S3DSceneComposer::CommonSerializer::CommonSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table)
    : ItemSerializer(tag, table), m_matRotation(Identity()) {}

S3DSceneComposer::CommonSerializer::~CommonSerializer() = default;

S3DMatrix S3DSceneComposer::CommonSerializer::GetMatrixParameter(uint32_t index) {
  // Other rows give the identity, the neutral matrix, instead of an error.
  return index == rowRotation ? m_matRotation : Identity();
}

S3DVector S3DSceneComposer::CommonSerializer::GetVectorParameter(uint32_t index) {
  const S3DScene::TransformRecord& record = GetTransformRecord();
  switch (index) {
    case rowPosition: return record.vPosition;
    // The zoom comes from the member, since the record holds it just as part of its matrix.
    case rowZoom: return m_vZoom;
    case rowColorMul: return ColorVector(record.rgbColorMul);
    case rowColorAdd: return ColorVector(record.rgbColorAdd);
    default: return {0.0, 0.0, 0.0};
  }
}

double S3DSceneComposer::CommonSerializer::GetScalarParameter(uint32_t index) {
  // The factor is 1/256, the inverse of the scaling in TransparencyOf: 128 reads as 0.5 and 256 as
  // 1.0.
  return index == rowTransparency ? GetTransformRecord().nTransparency * 0.00390625 : 0.0;
}

bool S3DSceneComposer::CommonSerializer::GetBooleanParameter(uint32_t index) {
  if (index == rowVisible) {
    return IsVisible();
  }
  if (index >= rowForceToon && index <= rowFreeBorder) {
    // The offset from the first row of the group selects the bit: row 9, "free_toon", is offset 2
    // and tests 0x10000.
    return (GetTransformRecord().optionsRender & kOverrideBits[index - rowForceToon]) != 0;
  }
  if (index >= rowUseCollision && index <= rowHideFar) {
    // Same scheme for the item flags: row 12, "global_space", is offset 1 and tests flagAbsolute.
    // A row inserted in the middle of the group would shift every later one onto the wrong bit.
    return (GetItemFlags() & kFlagBits[index - rowUseCollision]) != 0;
  }
  return false;
}

void S3DSceneComposer::CommonSerializer::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowRotation) {
    // Just the rotation is replaced; the zoom set earlier still applies when the two are combined.
    m_matRotation = value;
    ApplyRotationZoom();
  }
}

void S3DSceneComposer::CommonSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  switch (index) {
    case rowPosition:
      // Goes through SetLocalPosition, so a position set as a parameter is marked as changed like
      // one set directly.
      SetLocalPosition(value);
      return;
    case rowZoom:
      m_vZoom = value;
      ApplyRotationZoom();
      return;
    case rowColorMul: {
      S3DScene::TransformRecord& record = GetWritableTransformRecord();
      ZGLColor::FromVector(record.rgbColorMul, value);
      // The mark is added with OR, so changes recorded earlier in the same evaluation stay
      // visible.
      record.flagsChanged |= setColorMul;
      return;
    }
    case rowColorAdd: {
      S3DScene::TransformRecord& record = GetWritableTransformRecord();
      ZGLColor::FromVector(record.rgbColorAdd, value);
      record.flagsChanged |= setColorAdd;
      return;
    }
    default: return;
  }
}

void S3DSceneComposer::CommonSerializer::SetScalarParameter(uint32_t index, double value) {
  if (index != rowTransparency) {
    return;
  }
  S3DScene::TransformRecord& record = GetWritableTransformRecord();
  // The value is rounded and clamped before it is stored, so the record stays within 0 to 256
  // whatever the caller passes.
  record.nTransparency = TransparencyOf(value);
  record.flagsChanged |= setTransparency;
}

void S3DSceneComposer::CommonSerializer::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowVisible) {
    SetVisible(value);
  } else if (index >= rowForceToon && index <= rowFreeBorder) {
    S3DScene::TransformRecord& record = GetWritableTransformRecord();
    // Setting a force row does not clear the matching release row or the reverse; the four bits
    // are independent here.
    record.optionsRender = Replace(record.optionsRender, kOverrideBits[index - rowForceToon], value);
  } else if (index >= rowUseCollision && index <= rowHideFar) {
    SetItemFlags(Replace(GetItemFlags(), kFlagBits[index - rowUseCollision], value));
  }
}

const char16_t* S3DSceneComposer::CommonSerializer::GetCategoryName(uint32_t category) {
  return category == 0 ? u"基本設定" : nullptr;
}

void S3DSceneComposer::CommonSerializer::UpdateParameters(double frame, int32_t mode) {
  // Has to come before the base update: setters run by that update add their marks to a clean
  // word, and clearing afterwards would lose them.
  GetWritableTransformRecord().flagsChanged = 0;
  ItemSerializer::UpdateParameters(frame, mode);
}

// Scales each column of the rotation by one zoom component, which is the rotation applied after
// the zoom. With the identity and a zoom of (2, 3, 4) the diagonal becomes 2, 3, 4.
S3DMatrix S3DSceneComposer::CommonSerializer::RotationZoomMatrix() const {
  S3DMatrix out = m_matRotation;
  const double zoom[3] = {m_vZoom.x, m_vZoom.y, m_vZoom.z};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      out.At(row, column) *= zoom[column];
    }
  }
  return out;
}

// Reverses RotationZoomMatrix: the length of a column is its zoom and the column divided by it is
// the rotation part. A column (0, 3, 4) gives zoom 5 and rotation column (0, 0.6, 0.8). Lengths
// are not negative, so a mirroring matrix keeps its reflection in the rotation part.
void S3DSceneComposer::CommonSerializer::TakeApart(const S3DMatrix& matrix) {
  double* zoom[3] = {&m_vZoom.x, &m_vZoom.y, &m_vZoom.z};
  for (int column = 0; column < 3; ++column) {
    const double x = matrix.At(0, column), y = matrix.At(1, column), z = matrix.At(2, column);
    const double length = std::sqrt(x * x + y * y + z * z);
    *zoom[column] = length;
    // A column of zeros has no direction; its zoom becomes 0 and the previous rotation column
    // stays, which also avoids a division by zero.
    if (length != 0.0) {
      for (int row = 0; row < 3; ++row) {
        m_matRotation.At(row, column) = matrix.At(row, column) / length;
      }
    }
  }
}

void S3DSceneComposer::CommonSerializer::SetLocalMatrix(const S3DMatrix& matrix) {
  // Refreshes the separate rotation and zoom, so that a later change of one row starts from this
  // matrix and not from older values.
  TakeApart(matrix);
  S3DScene::TransformRecord& record = GetWritableTransformRecord();
  // The matrix is stored as given, not rebuilt from the two parts, so it gains no rounding from
  // the split.
  record.matRotation = matrix;
  record.flagsChanged |= S3DScene::Item::setMatrix;
}

void S3DSceneComposer::CommonSerializer::SetLocalPosition(const S3DVector& position) {
  S3DScene::TransformRecord& record = GetWritableTransformRecord();
  // The record is the sole place these accessors keep the position; rotation and zoom are not
  // affected.
  record.vPosition = position;
  record.flagsChanged |= S3DScene::Item::setPosition;
}

}  // namespace ZorvikGL
