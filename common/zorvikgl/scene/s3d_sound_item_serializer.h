// ZorvikGL::S3DSoundItemSerializer: the "sound_item" item, positional sound
// from one audio asset of the document. Its main player is started and
// stopped by "play" with the composition (at "StartItem" and forward frame
// steps), or, with "fade_volume" and "auto_play", by the listener's
// distance: it starts inside reach plus fade width and stops one unit
// beyond, so a listener on the edge does not make it stutter. Other parts
// start short-lived sound instances at points in the item's space; each
// lives until its player stops or it is removed, and the newest
// "max_instance" are kept (never more than kMaxSoundItemInstances).
//
// Every player is a clone of the asset's player, taken from a pool of
// stopped players before a new one is made. Channel volumes follow the
// scene's listener (its listener camera, else its current one) through the
// scene sound item's model and are clamped to 0 … 1; without a listener
// both channels are factor times "volume", clamped too.
//
// Locks: the item's recursive lock guards the pool and the instance list;
// StartInstance and RemoveInstance may come from other items' updates
// (another space's thread). The main player belongs to the frame thread.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_join.h"
#include "common/zorvikgl/scene/s3d_scene_sound_item.h"

namespace ZorvikGL {

class ZGLAudioPlayer;
class ZGLAudioPlayerInterface;

class ZORVIK_API S3DSoundItemSerializer : public S3DSceneComposerItemJoin<S3DScene::SoundItem> {
  VKL_DECLARE_RUNTIME_CLASS(S3DSoundItemSerializer, S3DScene::SoundItem, S3DSceneComposer::ItemCommonSerializer)

 public:
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using Composition = S3DSceneComposer::Composition;

  // One playback at a point of the item's space; the item owns it.
  class ZORVIK_API Instance : public VKLObject {
    VKL_DECLARE_RUNTIME_CLASS(Instance, VKLObject)

   public:
    // Released at the update that finds its player stopped.
    static constexpr uint32_t flagReleaseWhenStopped = 0x1;
    // Moved or made louder since the last update: its volumes are set again.
    static constexpr uint32_t flagMoved = 0x2;

    Instance(const S3DVector& position, double factor, ZGLAudioPlayerInterface* player);
    // Deletes the player it still holds.
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Gives the player up (null when it has none).
    ZGLAudioPlayerInterface* TakePlayer();

    S3DMatrix m_matRotation;
    S3DVector m_vPosition;
    double m_dFactor;
    uint32_t m_flags = flagReleaseWhenStopped;
    ZGLAudioPlayerInterface* m_pPlayer;
    // An item to follow; the instances made here follow none.
    SSystem::SSmartReference<S3DScene::Item> m_refFollow;
  };

  enum : uint32_t {
    rowSound = 19,
    rowVolume = 20,
    rowVolumeLine = 21,
    rowLoop = 22,
    rowPlay = 23,
    rowSeek = 24,
    rowMaxInstance = 25,
    rowFadeVolume = 26,
    rowAutoPlay = 27,
    rowFadeReach = 28,
    rowFadeLatitude = 29,
    rowEnvVolume = 30,
    rowAttenuationPower = 31,
    rowAttenuationDistance = 32,
    rowDirectional = 33,
    rowDirection = 34,
    rowConeAngle = 35,
    rowAngleGradation = 36,
    rowBaseVolume = 37,
  };
  static constexpr uint32_t kSoundItemRowCount = 38;
  static const PARAMETER_DESCRIPTOR_TABLE kSoundItemTable;
  // The "volume_line" texts, in the order listed; their values are −1 for
  // "default", then 2 upwards.
  static constexpr unsigned kVolumeLineCount = 22;
  static const char16_t* const kVolumeLineNames[kVolumeLineCount];
  // The reference-resolution bit that looks the sound up again.
  static constexpr uint32_t kResolveSound = 0x2;

  S3DSoundItemSerializer();
  // Deletes the instances, the pooled players and the main player.
  ~S3DSoundItemSerializer() override;
  // The creation function of the "sound_item" tag.
  static VKLObject* CreateObject();

  // ---- for other items
  // A new instance at position (the origin when null) of the item's space,
  // factor times as loud, started at once; borrowed (the item owns it).
  // Without a sound it gets no player and goes at the next update.
  Instance* StartInstance(double factor, const S3DVector* position);
  // Releases instance (its player back to the pool); pointers the item
  // does not hold are ignored.
  void RemoveInstance(Instance* instance);
  bool HoldsInstance(const Instance* instance);
  // Moves a held instance to position (the item's space) at factor, under
  // the item's lock; its volumes follow at the next update. False when the
  // item no longer holds it.
  bool MoveInstance(Instance* instance, const S3DVector& position, double factor);
  // The instances, newest first (under the lock; the pointers stay valid
  // only while nothing else changes the list).
  std::vector<Instance*> GetInstances();
  unsigned GetPooledPlayerCount();

  // ---- state
  // Looks the sound id up in the document; a new resource drops the pool,
  // the instances and the main player.
  void LoadSound();
  ZGLAudioPlayer* GetSoundResource() const { return m_pSound; }
  // The main player, or null while none was made.
  ZGLAudioPlayerInterface* GetMainPlayer() const { return m_pMainPlayer; }
  bool IsStarted() const { return m_bStarted; }
  bool IsMainPlaying() const { return m_bMainPlaying; }
  // The first sample of a playback: floor(frequency × "seek"), 0 for a
  // negative or unusable seek.
  int64_t StartSample(ZGLAudioPlayerInterface* player) const;
  // The channel volumes of a source at the global rotation and position,
  // factor times as loud, as the players get them.
  void ComputeVolumes(const S3DMatrix& rotation, const S3DVector& position, double factor, float volumes[2]);

  // ---- the item
  void Update(S3DScene* scene, uint32_t elapsedMs) override;
  // Reset steps stop the main player and forget the start; stream steps
  // start the composition and follow "play".
  void OnTimelineSeek(double frame, int32_t mode) override;
  void BroadcastItemEvent(const char16_t* name, int a, int b, int c) override;
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;

  // ---- the serializer
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // A different "sound" text loads the sound; an unknown "volume_line" text
  // keeps the line.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  // The listener of scene: its listener camera, else its current one.
  static S3DScene::Camera* ListenerOf(S3DScene* scene);
  // The pool's newest player, else a clone of the sound; null without one.
  ZGLAudioPlayerInterface* AcquirePlayer();
  // Stops player and keeps it for reuse (deleted past the instance cap).
  void ReleasePlayer(ZGLAudioPlayerInterface* player);
  // Volumes set, then looping, volume line, start sample and play.
  void StartPlayer(ZGLAudioPlayerInterface* player, const S3DMatrix& rotation, const S3DVector& position,
                   double factor);
  void ApplyVolumes(ZGLAudioPlayerInterface* player, const S3DMatrix& rotation, const S3DVector& position,
                    double factor);
  void ApplyVolumeLine(ZGLAudioPlayerInterface* player) const;
  // The instance's global rotation and position from the item's.
  static void InstancePlacement(const Instance& instance, const S3DMatrix& itemMatrix, const S3DVector& itemPosition,
                                S3DMatrix& rotation, S3DVector& position);
  void LaunchInstance(Instance* instance);
  // The newest instances beyond the limit released, under the lock.
  void TrimInstances();
  unsigned InstanceLimit() const;
  void PlayMain();
  void StopMain();
  bool IsMainPlayerPlaying();
  void SyncPlayState();
  // The listener's distance starts and stops the main player.
  void FollowDistance(const S3DScene::SoundItem::Placement& placement);
  void UpdateInstances(S3DScene::Camera* listener);
  // Everything the old sound made, deleted under the lock.
  void DropPlayers();
  void SetCone();

  SSystem::SString m_strSound;
  ZGLAudioPlayer* m_pSound = nullptr;
  int32_t m_nVolumeLine = -1;
  bool m_bStarted = false;
  bool m_bPlay = false;
  bool m_bMainPlaying = false;
  bool m_bLoop = false;
  bool m_bAutoPlay = false;
  double m_dSeek = 0.0;
  int32_t m_nMaxInstance = 4;
  double m_dConeAngle = 90.0;
  double m_dGradationAngle = 90.0;
  SSystem::SCriticalSection m_lock;
  std::vector<ZGLAudioPlayerInterface*> m_pool;
  std::vector<Instance*> m_instances;
  ZGLAudioPlayerInterface* m_pMainPlayer = nullptr;
};

}  // namespace ZorvikGL
