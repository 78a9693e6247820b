// ZorvikGL::S3DSceneComposer::CommonSerializer: the 17 parameters every
// composer item and space has (position, rotation, zoom, transparency,
// colour multiplier and adder, visibility, render-state overrides and view
// flags), mapped onto a scene object's local transform record and flag
// word through a few virtual accessors that the joined classes implement.
//
// Rotation and zoom are kept here; the scene object's local matrix is kept
// equal to rotation × diag(zoom) whenever either is set through the
// parameters, and a matrix set directly is taken apart again into the
// lengths of its columns (the zoom) and the columns divided by them (the
// rotation; a column of length 0 keeps the old one).
//
// The record's set flags tell the scene animations what the parameters
// wrote this frame: 0x1 matrix, 0x2 position, 0x4 transparency, 0x8 colour
// adder, 0x10 colour multiplier. UpdateParameters clears them first.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"

namespace ZorvikGL {

class ZGLObject;

class ZORVIK_API S3DSceneComposer::CommonSerializer : public S3DSceneComposer::ItemSerializer {
  VKL_DECLARE_RUNTIME_CLASS(CommonSerializer, S3DSceneComposer::ItemSerializer)

 public:
  // Indices of the common rows.
  enum : uint32_t {
    rowPosition = 0,
    rowRotation = 1,
    rowZoom = 2,
    rowTransparency = 3,
    rowColorMul = 4,
    rowColorAdd = 5,
    rowVisible = 6,
    rowForceToon = 7,
    rowForceBorder = 8,
    rowFreeToon = 9,
    rowFreeBorder = 10,
    rowUseCollision = 11,
    rowGlobalSpace = 12,
    rowCameraShift = 13,
    rowCameraSpace = 14,
    rowHideNear = 15,
    rowHideFar = 16,
  };
  static constexpr uint32_t kCommonRowCount = 17;
  // The set flags of the record beyond those of the scene items.
  static constexpr uint32_t setTransparency = 0x4;
  static constexpr uint32_t setColorAdd = 0x8;
  static constexpr uint32_t setColorMul = 0x10;

  // The root table of every item: the 17 common rows in category 0.
  static const PARAMETER_DESCRIPTOR_TABLE kCommonTable;

  CommonSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table);
  ~CommonSerializer() override;

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  // Transparency: the nearest integer (ties to even) of float(x × 256),
  // held within 0 … 256 (not-a-number is 0).
  void SetScalarParameter(uint32_t index, double value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // "基本設定" for category 0, else null.
  const char16_t* GetCategoryName(uint32_t category) override;
  // Clears the record's set flags, then the base update.
  void UpdateParameters(double frame, int32_t mode) override;

  // ---- what the joined class gives
  virtual const S3DScene::TransformRecord& GetTransformRecord() = 0;
  virtual S3DScene::TransformRecord& GetWritableTransformRecord() = 0;
  virtual bool IsVisible() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual uint32_t GetItemFlags() = 0;
  virtual void SetItemFlags(uint32_t flags) = 0;
  // Zoom and rotation taken from matrix; the record's matrix := matrix.
  virtual void SetLocalMatrix(const S3DMatrix& matrix);
  // The record's position := position, set flag 0x2.
  virtual void SetLocalPosition(const S3DVector& position);
  // The scene object's local matrix := rotation × diag(zoom).
  virtual void ApplyRotationZoom() = 0;

  // The scene object whose record and flags the parameters address.
  ZGLObject* GetLinkedObject() const { return m_pLinkedObject; }
  const S3DMatrix& GetRotation() const { return m_matRotation; }
  const S3DVector& GetZoom() const { return m_vZoom; }
  // The rotation or the zoom := value, then the local matrix rebuilt.
  void SetRotation(const S3DMatrix& rotation) {
    m_matRotation = rotation;
    ApplyRotationZoom();
  }
  void SetZoom(const S3DVector& zoom) {
    m_vZoom = zoom;
    ApplyRotationZoom();
  }

 protected:
  // rotation × diag(zoom): column c of the rotation scaled by zoom c.
  S3DMatrix RotationZoomMatrix() const;
  // Rotation and zoom from matrix, as SetLocalMatrix takes them apart.
  void TakeApart(const S3DMatrix& matrix);

  S3DMatrix m_matRotation;
  S3DVector m_vZoom{1.0, 1.0, 1.0};
  ZGLObject* m_pLinkedObject = nullptr;
};

}  // namespace ZorvikGL
