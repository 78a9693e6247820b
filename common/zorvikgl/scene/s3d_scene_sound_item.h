// ZorvikGL::S3DScene::SoundItem: a scene item that places a sound. Each
// frame update it sets the left and right volumes of its audio player from
// where it stands relative to the scene's listener camera: the listener's
// two ear directions and ear threshold share the sound out, an optional
// directional cone (with a soft edge) dims it outside, the distance
// attenuates it by a power law from a reference distance, and a cut-off
// distance with a fade length silences it far away. Plain volume (flag
// 0x2) skips the positioning but keeps the cut-off.
//
// The player is held by a weak reference: once it has gone the item does
// nothing. Volumes reach the player clamped to 0 … 1. Stored record: the
// item part, the player's identifier from the thread's saving mapper,
// volume, attenuation exponent, cone direction, cone cosine, fade width and
// outside volume (the sound flags, reference and cut-off distances are not
// stored).
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"

namespace ZorvikGL {

class ZGLAudioPlayerInterface;

class ZORVIK_API S3DScene::SoundItem : public S3DScene::Item {
  VKL_DECLARE_RUNTIME_CLASS(SoundItem, S3DScene::Item)

 public:
  // Sound flags.
  static constexpr uint32_t soundDirectional = 0x1;
  static constexpr uint32_t soundPlainVolume = 0x2;
  static constexpr uint32_t soundCutOff = 0x4;

  // What the volumes are computed from: the listener's view rotation and
  // eye (as the view rotation sees it), its ears and ear threshold, and the
  // item's global matrix and position.
  struct Placement {
    S3DMatrix view;
    S3DVector eye;
    S3DVector leftEar;
    S3DVector rightEar;
    double earThreshold;
    S3DMatrix matrix;
    S3DVector position;
  };

  // Sets flag 0x4 so that the frame update reaches the item.
  SoundItem();
  ~SoundItem() override;

  int WriteObject(SSystem::SFileInterface* file) override;
  // A short record, an overlong identifier or no saving mapper: 1, nothing
  // changed. An identifier of no audio player leaves the player empty.
  int ReadObject(SSystem::SFileInterface* file) override;

  // With a listener (the scene's listener camera, else its current one)
  // and a playing player: the volumes set from the placement.
  void Update(S3DScene* scene, uint32_t elapsedMs) override;

  void SetPlayer(ZGLAudioPlayerInterface* player);
  ZGLAudioPlayerInterface* GetPlayer() const;
  // The cone: its direction in the item's space, the volume outside it, its
  // angle and the blur angle beyond it in which the sound fades (degrees).
  void SetDirectivity(const S3DVector& direction, double outsideVolume, double coneDegrees, double blurDegrees);

  // Gathers the placement seen from listener (null: the default ears at the
  // origin) and hands the volumes to the player.
  virtual void UpdateVolume(Camera* listener);
  // The left and right volumes, each 0 … 1, of a source factor times the
  // item's volume loud.
  void ComputeChannelVolumes(const Placement& placement, float volumes[2], double factor = 1.0) const;
  // The placement of the item seen from listener (null: no listener).
  Placement GetPlacement(Camera* listener);

  SSystem::SSmartReference<ZGLAudioPlayerInterface> m_refPlayer;
  uint32_t m_flagsSound = 0;
  double m_dVolume = 1.0;
  double m_dCutOffDistance = 30.0;
  double m_dCutOffFade = 10.0;
  double m_dAttenuation = 1.0;
  double m_dReferenceDistance = 1.0;
  S3DVector m_vConeDirection{0.0, 0.0, 1.0};
  double m_dConeCosine = 0.0;
  double m_dFadeWidth = -1.0;
  double m_dOutsideVolume = 0.1;

 private:
  double ConeFactor(const Placement& placement, const S3DVector& relative, double x) const;
  void ApplyCutOff(double distance, float volumes[2]) const;
};

}  // namespace ZorvikGL
