// ZorvikGL::S3DScene::Camera: a scene item whose local position is the
// eye. It adds the point it looks at and its up vector (both in its parent
// space), a horizontal view angle, a pair of eye view records for stereo
// views, and the two ear directions of the sound listener. The scene picks
// one camera to view from and one to listen with.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>

#include "common/zorvikgl/scene/s3d_scene_item.h"

namespace ZorvikGL {

// One eye of a view: a turn and offset of the eye, and offsets of the
// projection screen (centre x, centre y, screen z, zoom).
struct ZORVIK_API S3DSceneViewRecord {
  static constexpr unsigned kRecordBytes = 112;

  S3DMatrix matEye;
  S3DVector vEyeOffset;
  float fpCenterX;
  float fpCenterY;
  float fpScreenZ;
  float fpZoom;

  // Identity turn, no offsets.
  S3DSceneViewRecord& Reset();
};
static_assert(sizeof(S3DSceneViewRecord) == S3DSceneViewRecord::kRecordBytes);

// A camera's two eye records, in a block of their own made at the first
// write: few cameras have eyes of their own, and the records would take a
// fifth of each (a camera then fits the engine heap's thread-cache blocks).
// While the block is missing both records read as reset.
class ZORVIK_API S3DSceneEyePair {
 public:
  S3DSceneEyePair() = default;
  S3DSceneEyePair(const S3DSceneEyePair&) = delete;
  S3DSceneEyePair& operator=(const S3DSceneEyePair&) = delete;
  ~S3DSceneEyePair();

  // The record of eye 0 or 1, the block made first when missing.
  S3DSceneViewRecord& operator[](unsigned eye) { return ProvideData()[eye]; }
  // The record of eye 0 or 1 as it stands.
  const S3DSceneViewRecord& operator[](unsigned eye) const { return GetData()[eye]; }
  // Both records side by side, as the camera's stored record holds them.
  const S3DSceneViewRecord* GetData() const;
  S3DSceneViewRecord* ProvideData();

 private:
  std::atomic<S3DSceneViewRecord*> m_pEyes{nullptr};  // two records, or null
};

class ZORVIK_API S3DScene::Camera : public S3DScene::Item {
  VKL_DECLARE_RUNTIME_CLASS(Camera, S3DScene::Item)

 public:
  // View flag word.
  static constexpr uint32_t viewOwnAngle = 0x1;
  static constexpr uint32_t viewOwnEyes = 0x2;

  Camera();
  ~Camera() override;

  // Item record, target, up, view flags, view angle, both eye records, the
  // ears, ear threshold and back volume; every part is taken whole or the
  // read returns 1 and changes nothing. The per-view table is not stored.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  virtual S3DVector* GetEyePosition() { return &m_transform.vPosition; }
  virtual void SetEyePosition(const S3DVector& eye) { m_transform.vPosition = eye; }
  virtual S3DVector* GetTargetPoint() { return &m_vTarget; }
  virtual void SetTargetPoint(const S3DVector& target) { m_vTarget = target; }
  virtual S3DVector* GetUpVector() { return &m_vUp; }
  virtual void SetUpVector(const S3DVector& up) { m_vUp = up; }

  // The world-to-view rotation of the camera and its eye as the rotation
  // sees it, from the fields (GetGlobalViewMatrix) or through the three
  // getters a derived camera may answer differently (…ByAccessors).
  static void GetGlobalViewMatrix(S3DMatrix* out, S3DVector* outPosition, Camera* camera);
  static void GetGlobalViewMatrixByAccessors(S3DMatrix* out, S3DVector* outPosition, Camera* camera);
  void GetViewMatrix(S3DMatrix* out, S3DVector* outEye) { GetGlobalViewMatrixByAccessors(out, outEye, this); }
  // Target, eye and up carried into the world by the parent space.
  void GetGlobalLookAt(S3DVector& target, S3DVector& eye, S3DVector& up);

  uint32_t m_flagsView = 0;
  S3DVector m_vTarget;
  S3DVector m_vUp;
  double m_dViewAngle = 90.0;
  S3DSceneEyePair m_eyes;
  S3DVector m_vLeftEar;
  S3DVector m_vRightEar;
  double m_dEarThreshold = -1.0;
  double m_dBackVolume = 0.0;
  // Eye pairs kept per view producer (looked up before the own pair).
  std::map<const void*, std::array<S3DSceneViewRecord, 2>> m_views;
};

}  // namespace ZorvikGL
