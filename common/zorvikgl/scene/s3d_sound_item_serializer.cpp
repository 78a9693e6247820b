// ZorvikGL::S3DSoundItemSerializer: the parameter table, the sound look-up,
// the player pool, the main player's play state, the sound instances and
// the per-frame volumes.
#include "common/zorvikgl/scene/s3d_sound_item_serializer.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_audio_player.h"

namespace ZorvikGL {

// Instance is registered without a creation function: its constructor needs a position, a factor
// and a player, which StartInstance supplies.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSoundItemSerializer, "ZorvikGL::S3DSoundItemSerializer",
                               &S3DScene::SoundItem::m_RuntimeClass, &S3DSoundItemSerializer::CreateObject)
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSoundItemSerializer::Instance, "ZorvikGL::S3DSoundItemSerializer::Instance",
                               &VKLObject::m_RuntimeClass, nullptr)

namespace {

using Composer = S3DSceneComposer;

// These rows follow the common item rows, so a row's parameter index is its place here plus
// kItemRowCount. The accessors select fields by that index, so a row moved here has to move in the
// row enumeration too.
const Composer::PARAMETER_DESCRIPTOR kSoundItemRows[] = {
    {u"sound", Composer::typeSelector, 0x1005, u"サウンド", nullptr, 0.0, 0.0},
    {u"volume", Composer::typeScalar, 0x1040, u"音量", nullptr, 0.0, 1.0},
    {u"volume_line", Composer::typeSelector, 0x100d, u"音量グループ", nullptr, 0.0, 0.0},
    {u"loop", Composer::typeBoolean, 0x1000, u"ループ", nullptr, 0.0, 0.0},
    {u"play", Composer::typeBoolean, 0x1000, u"再生", nullptr, 0.0, 0.0},
    {u"seek", Composer::typeScalar, 0x1000, u"再生開始位置（秒）", nullptr, 0.0, 0.0},
    {u"max_instance", Composer::typeInteger, 0x1001, u"最大同時再生数", nullptr, 0.0, 0.0},
    {u"fade_volume", Composer::typeBoolean, 0x1011, u"距離で消音", nullptr, 0.0, 0.0},
    {u"auto_play", Composer::typeBoolean, 0x1001, u"距離で自動再生", nullptr, 0.0, 0.0},
    {u"fade_reach", Composer::typeScalar, 0x1001, u"有効距離", nullptr, 0.0, 0.0},
    {u"fade_latitude", Composer::typeScalar, 0x1001, u"フェード幅", nullptr, 0.0, 0.0},
    {u"env_volume", Composer::typeBoolean, 0x1011, u"環境音", nullptr, 0.0, 0.0},
    {u"attenuation_power", Composer::typeScalar, 0x1041, u"減衰の次数", nullptr, 0.0, 2.0},
    {u"attenuation_distance", Composer::typeScalar, 0x1001, u"減衰の基準距離", nullptr, 0.0, 0.0},
    {u"directional", Composer::typeBoolean, 0x1011, u"指向性", nullptr, 0.0, 0.0},
    {u"direction", Composer::typeDirection, 0x1001, u"音源の方向", nullptr, 0.0, 0.0},
    {u"cone_angle", Composer::typeScalar, 0x1041, u"指向角", nullptr, 0.0, 180.0},
    {u"angle_gradation", Composer::typeScalar, 0x1041, u"指向角の外のぼかし角", nullptr, 0.0, 180.0},
    {u"base_volume", Composer::typeScalar, 0x1041, u"指向角の外の音量", nullptr, 0.0, 1.0},
};
// Checks the number of rows only; two rows swapped by mistake would still compile.
static_assert(sizeof(kSoundItemRows) / sizeof(kSoundItemRows[0]) ==
              S3DSoundItemSerializer::kSoundItemRowCount - Composer::ItemCommonSerializer::kItemRowCount);

// The value of the volume line at index of the name table.
int32_t VolumeLineValue(unsigned index) { return index == 0 ? -1 : static_cast<int32_t>(index) + 1; }

// The pool keeps no more stopped players than the item may play at once.
constexpr size_t kMaxPooledPlayers = SSystem::kMaxSoundItemInstances + 1;

}  // namespace

const Composer::PARAMETER_DESCRIPTOR_TABLE S3DSoundItemSerializer::kSoundItemTable = {
    &ItemCommonSerializer::kItemTable, kSoundItemRowCount - kItemRowCount, kSoundItemRows};

// The place of a name decides its line value through VolumeLineValue: "default" at 0 gives -1,
// "composition" at 1 gives 2, "music" at 3 gives 4. Inserting a name in the middle would shift the
// value of those after it.
const char16_t* const S3DSoundItemSerializer::kVolumeLineNames[kVolumeLineCount] = {
    u"default", u"composition", u"system", u"music",  u"sound",  u"voice",  u"user0",  u"user1",
    u"user2",   u"user3",       u"user4",  u"user5",  u"user6",  u"user7",  u"user8",  u"user9",
    u"user10",  u"user11",      u"user12", u"user13", u"user14", u"user15"};

// ---- instances

S3DSoundItemSerializer::Instance::Instance(const S3DVector& position, double factor, ZGLAudioPlayerInterface* player)
    : m_vPosition(position), m_dFactor(factor), m_pPlayer(player) {
  // With an identity rotation InstancePlacement yields the item's own rotation for this instance.
  m_matRotation.SetIdentity();
}

// The instance owns its player. Code that wants the player back in the pool has to call TakePlayer
// before deleting the instance.
S3DSoundItemSerializer::Instance::~Instance() { delete m_pPlayer; }

// Ownership passes to the caller, and the cleared pointer keeps the destructor from deleting the
// same player.
ZGLAudioPlayerInterface* S3DSoundItemSerializer::Instance::TakePlayer() {
  ZGLAudioPlayerInterface* player = m_pPlayer;
  m_pPlayer = nullptr;
  return player;
}

// ---- construction

S3DSoundItemSerializer::S3DSoundItemSerializer() : S3DSceneComposerItemJoin(u"sound_item", &kSoundItemTable) {
  SetCone();
}

S3DSoundItemSerializer::~S3DSoundItemSerializer() {
  DropPlayers();
  SetPlayer(nullptr);
}

// The conversion to VKLObject goes by way of S3DScene::Item, so the returned pointer is the
// VKLObject of that base.
VKLObject* S3DSoundItemSerializer::CreateObject() { return static_cast<S3DScene::Item*>(new S3DSoundItemSerializer); }

void S3DSoundItemSerializer::SetCone() {
  SetDirectivity(m_vConeDirection, m_dOutsideVolume, m_dConeAngle, m_dGradationAngle);
}

// ---- the sound and the pool

void S3DSoundItemSerializer::DropPlayers() {
  // LoadSound calls this with the lock already held, so m_lock has to allow the same thread to
  // enter again. Many of the instance methods below nest in the same way.
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (ZGLAudioPlayerInterface* player : m_pool) {
    delete player;
  }
  m_pool.clear();
  // Deleting an instance deletes its player too. Pointers handed out by StartInstance are dead
  // from here on, and HoldsInstance answers false for them.
  for (Instance* instance : m_instances) {
    delete instance;
  }
  m_instances.clear();
  // The item lets go of the main player before it is deleted, so that GetPlayer does not return a
  // dangling pointer.
  SetPlayer(nullptr);
  delete m_pMainPlayer;
  m_pMainPlayer = nullptr;
  // Clearing this lets the next SyncPlayState start the main player again if m_bPlay is still set,
  // for instance after a change of sound.
  m_bMainPlaying = false;
}

void S3DSoundItemSerializer::LoadSound() {
  ZGLAudioPlayer* sound = nullptr;
  // An empty name needs no document: sound stays null, and the code below drops the players of the
  // former sound.
  if (!m_strSound.IsEmpty()) {
    S3DSceneComposer* document = GetComposition() != nullptr ? GetComposer() : nullptr;
    // Outside a composition the name cannot be looked up yet. The present sound stays, and
    // ResolveReferences calls this again with kResolveSound.
    if (document == nullptr) {
      return;
    }
    sound = document->GetAssets().GetAudio(m_strSound.GetString());
  }
  // The same asset again changes nothing, so running players are not cut off.
  if (sound == m_pSound) {
    return;
  }
  // The lock covers both steps. Otherwise another thread's AcquirePlayer could clone the old sound
  // between them, and that player would outlive the change.
  SSystem::SCriticalSection::Scope lock(m_lock);
  DropPlayers();
  m_pSound = sound;
}

ZGLAudioPlayerInterface* S3DSoundItemSerializer::AcquirePlayer() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The player returned last is reused first, and a new clone is made only when the pool has run
  // out. The caller owns the result, which is null when no sound is loaded.
  while (!m_pool.empty()) {
    ZGLAudioPlayerInterface* player = m_pool.back();
    m_pool.pop_back();
    if (player != nullptr) {
      return player;
    }
  }
  return m_pSound != nullptr ? m_pSound->ClonePlayer() : nullptr;
}

void S3DSoundItemSerializer::ReleasePlayer(ZGLAudioPlayerInterface* player) {
  if (player == nullptr) {
    return;
  }
  // Stopped before it enters the pool; the other way round, another thread could take and start
  // the player and then have it stopped.
  player->Stop();
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (m_pool.size() >= kMaxPooledPlayers) {
    delete player;
    return;
  }
  m_pool.push_back(player);
}

unsigned S3DSoundItemSerializer::GetPooledPlayerCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return static_cast<unsigned>(m_pool.size());
}

// ---- volumes and starting a player

S3DScene::Camera* S3DSoundItemSerializer::ListenerOf(S3DScene* scene) {
  if (scene == nullptr) {
    return nullptr;
  }
  // A listener camera set on the scene wins over the current camera. The result can still be null,
  // which ComputeVolumes handles apart.
  return scene->GetListenerCamera() != nullptr ? scene->GetListenerCamera() : scene->GetCurrentCamera();
}

void S3DSoundItemSerializer::ComputeVolumes(const S3DMatrix& rotation, const S3DVector& position, double factor,
                                            float volumes[2]) {
  S3DScene::Camera* listener = ListenerOf(GetScene());
  if (listener == nullptr) {
    // With nobody listening, distance and direction drop out and both channels get the same
    // volume, kept within 0 to 1. A factor of 2 with volume 0.8 gives 1.6 and so 1.0; a negative
    // product or NaN fails the comparison and gives 0.
    const double v = factor * m_dVolume;
    volumes[0] = volumes[1] = v > 0.0 ? static_cast<float>(std::min(v, 1.0)) : 0.0f;
    return;
  }
  // The item's placement supplies the listener's side, such as view and eye. The source's side is
  // replaced by the caller's values, so an instance is heard from its own place and not from the
  // item's.
  Placement placement = GetPlacement(listener);
  placement.matrix = rotation;
  placement.position = position;
  ComputeChannelVolumes(placement, volumes, factor);
}

void S3DSoundItemSerializer::ApplyVolumes(ZGLAudioPlayerInterface* player, const S3DMatrix& rotation,
                                          const S3DVector& position, double factor) {
  float volumes[2];
  ComputeVolumes(rotation, position, factor, volumes);
  player->SetVolume(volumes, 2);
}

void S3DSoundItemSerializer::ApplyVolumeLine(ZGLAudioPlayerInterface* player) const {
  auto* facade = vkl_cast<ZGLAudioPlayer>(player);
  // The default line has the value -1 and leaves the player's mask alone, as does a value past the
  // known lines or a player that is not a ZGLAudioPlayer.
  if (m_nVolumeLine < 0 || m_nVolumeLine >= static_cast<int32_t>(ZGLAudioPlayer::lineCount) || facade == nullptr) {
    return;
  }
  // Bits 0 and 1 stay in the mask beside the chosen line. "music" has the value 4, so its mask is
  // 16 | 3 = 19.
  facade->m_nLineMask = (1u << m_nVolumeLine) | 3u;
  facade->ApplyVolume();
}

int64_t S3DSoundItemSerializer::StartSample(ZGLAudioPlayerInterface* player) const {
  // A seek past any sound's length ends up at its end, not past int64_t.
  constexpr double kLatest = 4.0e18;
  // A seek of 1.5 seconds at 44100 samples per second gives sample 66150. Zero, negative and NaN
  // results start at 0, and the upper limit keeps the conversion to int64_t defined.
  const double sample = std::floor(static_cast<double>(player->GetSampleFrequency()) * m_dSeek);
  return sample > 0.0 ? static_cast<int64_t>(std::min(sample, kLatest)) : 0;
}

void S3DSoundItemSerializer::StartPlayer(ZGLAudioPlayerInterface* player, const S3DMatrix& rotation,
                                         const S3DVector& position, double factor) {
  // Volume, loop and position are set before Play, so a player reused from the pool does not begin
  // with those of its last use.
  ApplyVolumeLine(player);
  ApplyVolumes(player, rotation, position, factor);
  player->SetLoop(m_bLoop, -1, -1);
  player->SeekPosition(StartSample(player));
  player->Play(0);
}

// ---- the main player

bool S3DSoundItemSerializer::IsMainPlayerPlaying() {
  ZGLAudioPlayerInterface* player = GetPlayer();
  return player != nullptr && player->IsPlaying();
}

void S3DSoundItemSerializer::PlayMain() {
  // The main player is acquired at the first start and kept through StopMain. A later call reuses
  // it and starts it again from the seek position.
  if (GetPlayer() == nullptr) {
    delete m_pMainPlayer;
    m_pMainPlayer = AcquirePlayer();
    // Without a loaded sound there is nothing to play, and the call ends quietly.
    if (m_pMainPlayer == nullptr) {
      return;
    }
    SetPlayer(m_pMainPlayer);
  }
  S3DMatrix matrix;
  S3DVector position;
  GetGlobalTransformation(&matrix, &position);
  StartPlayer(GetPlayer(), matrix, position, 1.0);
}

void S3DSoundItemSerializer::StopMain() {
  if (ZGLAudioPlayerInterface* player = GetPlayer()) {
    player->Stop();
  }
}

void S3DSoundItemSerializer::SyncPlayState() {
  // m_bMainPlaying records the last request acted on, not whether sound is heard. A sound without
  // loop that has run out is therefore not restarted here while m_bPlay stays true; it takes a
  // change to false and back.
  if (m_bPlay == m_bMainPlaying) {
    return;
  }
  if (m_bPlay) {
    // With the distance rule on, the listener's distance starts it.
    if ((m_flagsSound & soundCutOff) == 0 || !m_bAutoPlay) {
      PlayMain();
    }
    m_bMainPlaying = true;
  } else {
    StopMain();
    m_bMainPlaying = false;
  }
}

void S3DSoundItemSerializer::FollowDistance(const S3DScene::SoundItem::Placement& placement) {
  S3DVector relative;
  // The source is brought into the view's axes first and the eye subtracted afterwards, so the eye
  // has to be given in those axes too.
  placement.view.TransformVector(relative, placement.position).Subtract(relative, placement.eye);
  const double distance = relative.Length();
  // Starting and stopping use different limits, so a listener at the edge does not switch the
  // sound on and off each frame. With a reach of 10 and a fade of 5 it starts below 15 and stops
  // beyond 16; in between the state stays. A sound that has run out within reach is started again.
  const double reach = m_dCutOffDistance + m_dCutOffFade;
  if (distance < reach && !IsMainPlayerPlaying()) {
    PlayMain();
  } else if (distance > reach + 1.0 && IsMainPlayerPlaying()) {
    StopMain();
  }
}

// ---- sound instances

unsigned S3DSoundItemSerializer::InstanceLimit() const {
  // Zero or a negative setting means the engine's maximum, and a larger setting is cut down to it.
  return m_nMaxInstance > 0 ? std::min(static_cast<uint32_t>(m_nMaxInstance), SSystem::kMaxSoundItemInstances)
                            : SSystem::kMaxSoundItemInstances;
}

void S3DSoundItemSerializer::TrimInstances() {
  const unsigned limit = InstanceLimit();
  // StartInstance puts new instances at the front, so the back is the oldest. With a limit of 2, a
  // third instance ends the first, whose player goes back to the pool.
  while (m_instances.size() > limit) {
    Instance* oldest = m_instances.back();
    m_instances.pop_back();
    ReleasePlayer(oldest->TakePlayer());
    delete oldest;
  }
}

void S3DSoundItemSerializer::InstancePlacement(const Instance& instance, const S3DMatrix& itemMatrix,
                                               const S3DVector& itemPosition, S3DMatrix& rotation,
                                               S3DVector& position) {
  // The instance's rotation and position are relative to the item: rotation is M × R and position
  // is M·p plus the item's position. An item at (10, 0, 0) without rotation puts an instance at
  // (1, 0, 0) at (11, 0, 0). The outputs must not be the item's own matrix and position, which are
  // still read here.
  itemMatrix.Multiply(rotation, instance.m_matRotation);
  itemMatrix.TransformVector(position, instance.m_vPosition).Add(position, itemPosition);
}

void S3DSoundItemSerializer::LaunchInstance(Instance* instance) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The pointer is looked up in the list before anything is read through it, since the instance
  // may have been trimmed or removed in the meantime.
  if (!HoldsInstance(instance)) {
    return;
  }
  // An instance made while no sound was loaded has no player; it gets another try at each launch.
  if (instance->m_pPlayer == nullptr) {
    instance->m_pPlayer = AcquirePlayer();
    if (instance->m_pPlayer == nullptr) {
      return;
    }
  }
  S3DMatrix itemMatrix;
  S3DVector itemPosition;
  GetGlobalTransformation(&itemMatrix, &itemPosition);
  S3DMatrix rotation;
  S3DVector position;
  InstancePlacement(*instance, itemMatrix, itemPosition, rotation, position);
  StartPlayer(instance->m_pPlayer, rotation, position, instance->m_dFactor);
}

S3DSoundItemSerializer::Instance* S3DSoundItemSerializer::StartInstance(double factor, const S3DVector* position) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // A null position places the instance at the item's origin. The new instance gets its player
  // before TrimInstances frees the oldest one's, so at the limit one more player is in use for a
  // moment.
  auto* instance = new Instance(position != nullptr ? *position : S3DVector{0.0, 0.0, 0.0}, factor, AcquirePlayer());
  m_instances.insert(m_instances.begin(), instance);
  TrimInstances();
  LaunchInstance(instance);
  // Null tells the caller that the instance did not survive. The list keeps ownership of a
  // returned one, so the caller must not delete it.
  return HoldsInstance(instance) ? instance : nullptr;
}

bool S3DSoundItemSerializer::HoldsInstance(const Instance* instance) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return instance != nullptr && std::find(m_instances.begin(), m_instances.end(), instance) != m_instances.end();
}

bool S3DSoundItemSerializer::MoveInstance(Instance* instance, const S3DVector& position, double factor) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (!HoldsInstance(instance)) {
    return false;
  }
  instance->m_vPosition = position;
  instance->m_dFactor = factor;
  // Only the data changes here. The flag makes the next UpdateInstances compute the volumes anew,
  // even when the listener has no influence on them.
  instance->m_flags |= Instance::flagMoved;
  return true;
}

void S3DSoundItemSerializer::RemoveInstance(Instance* instance) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  auto found = std::find(m_instances.begin(), m_instances.end(), instance);
  if (instance == nullptr || found == m_instances.end()) {
    return;
  }
  // Taken out of the list first, so nothing can find the instance while its player is returned and
  // it is deleted.
  m_instances.erase(found);
  ReleasePlayer(instance->TakePlayer());
  delete instance;
}

std::vector<S3DSoundItemSerializer::Instance*> S3DSoundItemSerializer::GetInstances() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The caller gets a copy of the list, but the instances still belong to the item and may be
  // deleted once the lock is released. HoldsInstance tells whether a pointer is still in the list.
  return m_instances;
}

void S3DSoundItemSerializer::UpdateInstances(S3DScene::Camera* listener) {
  // Plain volume without the distance fade does not depend on the listener.
  const bool follow = listener != nullptr && ((m_flagsSound & soundPlainVolume) == 0 ||
                                              (m_flagsSound & soundCutOff) != 0);
  Placement placement = GetPlacement(listener);
  // Copies are needed because the loop writes each instance's placement into the shared one.
  // Without them the second instance would be placed relative to the first.
  const S3DMatrix itemMatrix = placement.matrix;
  const S3DVector itemPosition = placement.position;
  SSystem::SCriticalSection::Scope lock(m_lock);
  std::vector<Instance*> kept;
  kept.reserve(m_instances.size());
  for (Instance* instance : m_instances) {
    ZGLAudioPlayerInterface* player = instance->m_pPlayer;
    // An instance marked this way goes as soon as its player has stopped, or at once if it has
    // none. It is left out of kept, so the list is not erased from while being walked.
    if ((instance->m_flags & Instance::flagReleaseWhenStopped) != 0 && (player == nullptr || !player->IsPlaying())) {
      ReleasePlayer(instance->TakePlayer());
      delete instance;
      continue;
    }
    kept.push_back(instance);
    const bool moved = (instance->m_flags & Instance::flagMoved) != 0;
    // The mark counts for one update. An instance that neither moved nor depends on the listener
    // keeps its volumes and is skipped.
    instance->m_flags &= ~Instance::flagMoved;
    if (player == nullptr || !(follow || moved)) {
      continue;
    }
    InstancePlacement(*instance, itemMatrix, itemPosition, placement.matrix, placement.position);
    // Without a listener, follow is false, so only moved instances get this far. ApplyVolumes then
    // looks for a listener in the item's own scene and falls back to the plain volume.
    if (listener == nullptr) {
      ApplyVolumes(player, placement.matrix, placement.position, instance->m_dFactor);
      continue;
    }
    float volumes[2];
    ComputeChannelVolumes(placement, volumes, instance->m_dFactor);
    player->SetVolume(volumes, 2);
  }
  // The survivors keep their order, newest first, on which TrimInstances relies.
  m_instances.swap(kept);
}

// ---- the item

void S3DSoundItemSerializer::Update(S3DScene* scene, uint32_t elapsedMs) {
  S3DScene::Camera* listener = ListenerOf(scene);
  // Until StartItem or a streaming seek has set m_bStarted, a change of m_bPlay is stored but
  // starts nothing here.
  if (m_bStarted) {
    if ((m_flagsSound & soundCutOff) != 0 && m_bAutoPlay) {
      FollowDistance(GetPlacement(listener));
    } else {
      SyncPlayState();
    }
  }
  // Follows the play state, so a main player started in this update already gets its volume for
  // the listener.
  if (listener != nullptr && IsMainPlayerPlaying()) {
    UpdateVolume(listener);
  }
  UpdateControllers(scene, elapsedMs);
  // Comes after the controllers, so an instance that one of them moves is heard at its new place
  // in the same update.
  UpdateInstances(listener);
}

void S3DSoundItemSerializer::OnTimelineSeek(double frame, int32_t mode) {
  ItemCommonSerializer::OnTimelineSeek(frame, mode);
  if (mode == Composer::seekJumpReset) {
    if (m_bMainPlaying) {
      StopMain();
    }
    // With both flags cleared, the next streaming seek sees m_bPlay as a new request and starts
    // the sound again from its seek position.
    m_bMainPlaying = false;
    m_bStarted = false;
  } else if (mode == Composer::seekStream) {
    // Starts the sound in this call instead of at the next Update. Seek modes other than these two
    // leave the play state alone.
    SyncPlayState();
    m_bStarted = true;
  }
}

void S3DSoundItemSerializer::BroadcastItemEvent(const char16_t* name, int a, int b, int c) {
  ItemCommonSerializer::BroadcastItemEvent(name, a, b, c);
  // StartItem and StopItem act like the streaming and the resetting seek; any other event goes to
  // the base class only.
  if (SSystem::SString::Compare(name, u"StartItem") == 0) {
    SyncPlayState();
    m_bStarted = true;
  } else if (SSystem::SString::Compare(name, u"StopItem") == 0) {
    if (m_bMainPlaying) {
      StopMain();
    }
    m_bMainPlaying = false;
    m_bStarted = false;
  }
}

uint32_t S3DSoundItemSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  const uint32_t result = ItemCommonSerializer::ResolveReferences(composition, flags);
  if ((flags & kResolveSound) != 0) {
    LoadSound();
  }
  // The result is the base class's alone; a sound that could not be loaded does not show in it.
  return result;
}

// ---- parameters

S3DVector S3DSoundItemSerializer::GetVectorParameter(uint32_t index) {
  return index == rowDirection ? m_vConeDirection : ItemCommonSerializer::GetVectorParameter(index);
}

void S3DSoundItemSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowDirection) {
    m_vConeDirection = value;
  } else {
    ItemCommonSerializer::SetVectorParameter(index, value);
  }
}

double S3DSoundItemSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowVolume: return m_dVolume;
    case rowSeek: return m_dSeek;
    case rowFadeReach: return m_dCutOffDistance;
    case rowFadeLatitude: return m_dCutOffFade;
    case rowAttenuationPower: return m_dAttenuation;
    case rowAttenuationDistance: return m_dReferenceDistance;
    case rowConeAngle: return m_dConeAngle;
    case rowAngleGradation: return m_dGradationAngle;
    case rowBaseVolume: return m_dOutsideVolume;
    default: return ItemCommonSerializer::GetScalarParameter(index);
  }
}

void S3DSoundItemSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowVolume: m_dVolume = value; break;
    // Read by StartSample when a player starts, so a new value does not move a sound that is
    // already playing.
    case rowSeek: m_dSeek = value; break;
    case rowFadeReach: m_dCutOffDistance = value; break;
    case rowFadeLatitude: m_dCutOffFade = value; break;
    case rowAttenuationPower: m_dAttenuation = value; break;
    case rowAttenuationDistance: m_dReferenceDistance = value; break;
    case rowConeAngle:
      m_dConeAngle = value;
      SetCone();
      break;
    case rowAngleGradation:
      m_dGradationAngle = value;
      SetCone();
      break;
    case rowBaseVolume: m_dOutsideVolume = value; break;
    default: ItemCommonSerializer::SetScalarParameter(index, value);
  }
}

int32_t S3DSoundItemSerializer::GetIntegerParameter(uint32_t index) {
  return index == rowMaxInstance ? m_nMaxInstance : ItemCommonSerializer::GetIntegerParameter(index);
}

void S3DSoundItemSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowMaxInstance) {
    // A lower limit does not end instances here; StartInstance trims the list the next time it
    // runs.
    m_nMaxInstance = value;
  } else {
    ItemCommonSerializer::SetIntegerParameter(index, value);
  }
}

bool S3DSoundItemSerializer::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowLoop: return m_bLoop;
    case rowPlay: return m_bPlay;
    case rowAutoPlay: return m_bAutoPlay;
    case rowFadeVolume: return (m_flagsSound & soundCutOff) != 0;
    case rowEnvVolume: return (m_flagsSound & soundPlainVolume) != 0;
    case rowDirectional: return (m_flagsSound & soundDirectional) != 0;
    default: return ItemCommonSerializer::GetBooleanParameter(index);
  }
}

void S3DSoundItemSerializer::SetBooleanParameter(uint32_t index, bool value) {
  // Three of the switches are bits of the one m_flagsSound, so a change has to leave the other
  // bits as they are.
  auto flag = [this, value](uint32_t bit) { m_flagsSound = value ? m_flagsSound | bit : m_flagsSound & ~bit; };
  switch (index) {
    // Handed to a player only by StartPlayer, so a running sound keeps its loop setting until it
    // is started again.
    case rowLoop: m_bLoop = value; break;
    // Only a request: once the item has started, SyncPlayState carries it out at a later update.
    case rowPlay: m_bPlay = value; break;
    case rowAutoPlay: m_bAutoPlay = value; break;
    case rowFadeVolume: flag(soundCutOff); break;
    case rowEnvVolume: flag(soundPlainVolume); break;
    case rowDirectional: flag(soundDirectional); break;
    default: ItemCommonSerializer::SetBooleanParameter(index, value);
  }
}

const char16_t* S3DSoundItemSerializer::GetCommandParameter(uint32_t index) {
  if (index == rowSound) {
    return m_strSound.GetString();
  }
  if (index == rowVolumeLine) {
    for (unsigned i = 0; i < kVolumeLineCount; ++i) {
      if (VolumeLineValue(i) == m_nVolumeLine) {
        return kVolumeLineNames[i];
      }
    }
    // Reached for a value that no name stands for, such as 0 or 1, which VolumeLineValue does not
    // produce.
    return kVolumeLineNames[0];
  }
  return ItemCommonSerializer::GetCommandParameter(index);
}

void S3DSoundItemSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  // Null counts as an empty text for the two rows handled here, so it unloads the sound. The base
  // class gets the original pointer.
  const char16_t* value = text != nullptr ? text : u"";
  if (index == rowSound) {
    // Setting the same name again does not reload; a look-up that had to wait for the composition
    // is made up for by ResolveReferences.
    if (m_strSound.Compare(value) != 0) {
      m_strSound = value;
      LoadSound();
    }
  } else if (index == rowVolumeLine) {
    // An unknown name matches nothing and leaves the line as it was. Players take up a new line
    // when they are next started.
    for (unsigned i = 0; i < kVolumeLineCount; ++i) {
      if (SSystem::SString::Compare(value, kVolumeLineNames[i]) == 0) {
        m_nVolumeLine = VolumeLineValue(i);
      }
    }
  } else {
    ItemCommonSerializer::SetCommandParameter(index, text);
  }
}

bool S3DSoundItemSerializer::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowSound) {
    // Without a document the row still counts as one with choices, only the list gets no entries.
    if (S3DSceneComposer* document = GetComposer()) {
      document->ListAssetIds(names, &ZGLAudioPlayer::m_RuntimeClass);
    }
    return true;
  }
  if (index == rowVolumeLine) {
    for (const char16_t* name : kVolumeLineNames) {
      names.Add(new SSystem::SString(name));
    }
    return true;
  }
  return ItemCommonSerializer::GetParameterEnumeration(index, names);
}

bool S3DSoundItemSerializer::IsParameterValidation(uint32_t index) {
  const bool fade = (m_flagsSound & soundCutOff) != 0;
  const bool positioned = (m_flagsSound & soundPlainVolume) == 0;
  // The cone needs a positioned sound: with env_volume on, its rows are off even while the
  // directional switch is still set.
  const bool directional = positioned && (m_flagsSound & soundDirectional) != 0;
  switch (index) {
    case rowAutoPlay:
    case rowFadeReach:
    case rowFadeLatitude: return fade;
    case rowAttenuationPower:
    case rowAttenuationDistance:
    case rowDirectional: return positioned;
    case rowDirection:
    case rowConeAngle:
    case rowAngleGradation:
    case rowBaseVolume: return directional;
    case rowHideNear:
    case rowHideFar: return false;
    // Rows from rowZoom to rowUseCollision, both included, are off for a sound; those outside that
    // range and not named above stay on.
    default: return index < rowZoom || index > rowUseCollision;
  }
}

const char16_t* S3DSoundItemSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"サウンド設定" : ItemCommonSerializer::GetCategoryName(category);
}

}  // namespace ZorvikGL
