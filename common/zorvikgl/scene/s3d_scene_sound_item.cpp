// The sound item: channel volumes from the listener's ears, the cone, the
// distance attenuation and the cut-off, handed to its player each frame;
// its stored record.
#include "common/zorvikgl/scene/s3d_scene_sound_item.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_reference_io.h"
#include "common/zorvikgl/zgl_audio_player_interface.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Turns the place of a sound relative to a listener into two channel volumes. Update picks the
// listener and goes on while the player is playing; UpdateVolume gathers a Placement, lets
// ComputeChannelVolumes work on it and hands over the result. The computation runs in the
// listener's view space, in a fixed order: cone, distance, ears, cut-off, final clamp. WriteObject
// and ReadObject go through the same fields in the same order, so a change to one needs the same
// change in the other.
ZGL_IMPLEMENT_DYNCREATE(S3DScene::SoundItem, "ZorvikGL::S3DScene::SoundItem", S3DScene::Item, zglNewSceneSoundItem)

namespace {

constexpr double kPi = 3.14159265358979323846;
// Volume, attenuation, cone direction, cone cosine, fade width, outside
// volume.
constexpr unsigned kSoundFieldBytes = 8 + 8 + 24 + 8 + 8 + 8;

// One channel's volume as the player gets it: 0 … 1, and 0 for a value
// that is no number.
float ChannelVolume(double value) {
  return value > 0.0 ? static_cast<float>(std::min(value, 1.0)) : 0.0f;
}

// Takes its argument by value, so normalizing leaves the caller's ear or cone vector as it was.
S3DVector Unit(S3DVector v) { return v.Normalize(); }

}  // namespace

S3DScene::SoundItem::SoundItem() { m_flags |= flagUpdate; }

S3DScene::SoundItem::~SoundItem() = default;

void S3DScene::SoundItem::SetPlayer(ZGLAudioPlayerInterface* player) {
  if (player != nullptr) {
    m_refPlayer.Attach(player);
  } else {
    m_refPlayer.Detach();
  }
}

ZGLAudioPlayerInterface* S3DScene::SoundItem::GetPlayer() const { return m_refPlayer.Get(); }

// Stores cosines, so that ConeFactor can compare them with a dot product. Both angles count from
// the axis: 60 degrees with a blur of 30 gives a cone cosine of 0.5 and a fade width of cos 90° -
// 0.5 = -0.5. The cone takes effect once soundDirectional is set, which is left to the caller.
void S3DScene::SoundItem::SetDirectivity(const S3DVector& direction, double outsideVolume, double coneDegrees,
                                         double blurDegrees) {
  const double cone = coneDegrees * kPi / 180.0;
  m_vConeDirection = direction;
  m_dConeCosine = std::cos(cone);
  m_dFadeWidth = std::cos(cone + blurDegrees * kPi / 180.0) - m_dConeCosine;
  m_dOutsideVolume = outsideVolume;
}

void S3DScene::SoundItem::Update(S3DScene* scene, uint32_t) {
  Camera* listener = nullptr;
  if (scene != nullptr) {
    listener = scene->GetListenerCamera() != nullptr ? scene->GetListenerCamera() : scene->GetCurrentCamera();
  }
  ZGLAudioPlayerInterface* player = GetPlayer();
  // The playing test stands here and not in UpdateVolume, so a direct call there also sets the
  // volumes of a stopped player.
  if (listener == nullptr || player == nullptr || !player->IsPlaying()) {
    return;
  }
  UpdateVolume(listener);
}

S3DScene::SoundItem::Placement S3DScene::SoundItem::GetPlacement(Camera* listener) {
  Placement placement;
  if (listener != nullptr) {
    Camera::GetGlobalViewMatrix(&placement.view, &placement.eye, listener);
    placement.leftEar = listener->m_vLeftEar;
    placement.rightEar = listener->m_vRightEar;
    placement.earThreshold = listener->m_dEarThreshold;
  } else {
    placement.view.SetIdentity();
    placement.eye = {0.0, 0.0, 0.0};
    placement.leftEar = {-1.0, 0.0, 1.0};
    placement.rightEar = {1.0, 0.0, 1.0};
    placement.earThreshold = -1.0;
  }
  GetGlobalTransformation(&placement.matrix, &placement.position);
  return placement;
}

void S3DScene::SoundItem::UpdateVolume(Camera* listener) {
  ZGLAudioPlayerInterface* player = GetPlayer();
  if (player == nullptr) {
    return;
  }
  float volumes[2];
  ComputeChannelVolumes(GetPlacement(listener), volumes);
  player->SetVolume(volumes, 2);
}

double S3DScene::SoundItem::ConeFactor(const Placement& placement, const S3DVector& relative, double x) const {
  S3DMatrix turn;
  // Brings the cone axis from the item's space into the listener's view space, where relative
  // already is; the dot product below needs both in one space.
  placement.view.Multiply(turn, placement.matrix);
  S3DVector direction;
  turn.TransformVector(direction, m_vConeDirection);
  // relative points from the listener to the sound, so the minus sign gives the cosine between the
  // cone axis and the way back to the listener.
  const double c = -relative.DotProduct(Unit(direction));
  if (c >= m_dConeCosine) {
    return x;
  }
  if (c < m_dConeCosine + m_dFadeWidth) {
    return m_dOutsideVolume;
  }
  // The fade width is negative here, as is c - m_dConeCosine, so the quotient runs from 0 to 1.
  // With cosine 0.5, width -0.5, outside volume 0.1 and x = 1, c = 0.25 gives 1 - 0.5 * 0.9 =
  // 0.55. A width of 0 doesn't get this far, as the two tests above then cover both sides.
  return x - (c - m_dConeCosine) / m_dFadeWidth * (1.0 - m_dOutsideVolume) * x;
}

void S3DScene::SoundItem::ApplyCutOff(double distance, float volumes[2]) const {
  if ((m_flagsSound & soundCutOff) == 0 || distance <= m_dCutOffDistance) {
    return;
  }
  const double beyond = distance - m_dCutOffDistance;
  // With a distance limit of 30 and a fade of 10, a sound at 35 keeps half its volume and one at
  // 40 is silent. A fade of 0 takes the second branch, so nothing is divided by 0.
  const double factor = m_dCutOffFade > beyond ? 1.0 - beyond / m_dCutOffFade : 0.0;
  volumes[0] = static_cast<float>(volumes[0] * factor);
  volumes[1] = static_cast<float>(volumes[1] * factor);
}

void S3DScene::SoundItem::ComputeChannelVolumes(const Placement& placement, float volumes[2], double factor) const {
  S3DVector relative;
  placement.view.TransformVector(relative, placement.position).Subtract(relative, placement.eye);
  const double distance = relative.Length();
  // A sound exactly at the listener has no direction; the zero vector stays as it is, and its dot
  // products with both ears are 0.
  if (distance > 0.0) {
    relative.Normalize();
  }
  double x = factor * m_dVolume;
  if ((m_flagsSound & soundPlainVolume) != 0) {
    volumes[0] = volumes[1] = static_cast<float>(std::min(x, 1.0));
  } else {
    if ((m_flagsSound & soundDirectional) != 0) {
      x = ConeFactor(placement, relative, x);
    }
    // The distance test keeps the division away from 0. With reference distance 1 and exponent 1,
    // a sound at 4 gets a quarter of x; nearer than the reference the factor exceeds 1 and the
    // clamps below limit the result.
    if (m_dAttenuation > 0.0 && distance > 1e-8) {
      x *= std::pow(m_dReferenceDistance / distance, m_dAttenuation);
    }
    // A threshold of 1 or more lets no direction through.
    const double threshold = placement.earThreshold;
    // Scales the part above the threshold so that a sound right along an ear direction gets the
    // full x. With the default ears, threshold -1 and x = 1, the direction (-1, 0, 0) gives about
    // 0.85 on the left and 0.15 on the right.
    const double scale = threshold < 1.0 ? x / (1.0 - threshold) : 0.0;
    const S3DVector ears[2] = {Unit(placement.leftEar), Unit(placement.rightEar)};
    for (int i = 0; i < 2; ++i) {
      volumes[i] = static_cast<float>(std::min((std::max(relative.DotProduct(ears[i]), threshold) - threshold) * scale,
                                               1.0));
    }
  }
  ApplyCutOff(distance, volumes);
  volumes[0] = ChannelVolume(volumes[0]);
  volumes[1] = ChannelVolume(volumes[1]);
}

int S3DScene::SoundItem::WriteObject(SSystem::SFileInterface* file) {
  ZGLObjectSavingMapper* mapper = WriteItemPartForReferences(file);
  if (mapper == nullptr) {
    return 1;
  }
  ZGLRecordWriter writer;
  const bool named = zglWriteSceneReference(writer, mapper, GetPlayer());
  writer.F64(m_dVolume).F64(m_dAttenuation);
  writer.F64(m_vConeDirection.x).F64(m_vConeDirection.y).F64(m_vConeDirection.z);
  writer.F64(m_dConeCosine).F64(m_dFadeWidth).F64(m_dOutsideVolume);
  // WriteTo stands first, so the record is still written when the player could not be named; the
  // call then returns 1.
  return writer.WriteTo(file) && named ? 0 : 1;
}

int S3DScene::SoundItem::ReadObject(SSystem::SFileInterface* file) {
  // Item::ReadObject overwrites the item part before the later steps can fail, so its old state is
  // kept for the way out.
  const RecordPart saved = SaveRecordPart();
  ZGLObjectSavingMapper* mapper = ZGLObjectSavingMapper::GetCurrentMapper();
  SSystem::SObject* player = nullptr;
  ZGLRecordReader reader;
  if (Item::ReadObject(file) != 0 || mapper == nullptr || !zglReadSceneReference(file, mapper, player) ||
      !reader.Load(file, kSoundFieldBytes)) {
    RestoreRecordPart(saved);
    return 1;
  }
  // Reached once all the sound's bytes are loaded, so the members change together or not at all.
  SetPlayer(player != nullptr ? vkl_cast<ZGLAudioPlayerInterface>(player) : nullptr);
  m_dVolume = reader.F64();
  m_dAttenuation = reader.F64();
  m_vConeDirection.x = reader.F64();
  m_vConeDirection.y = reader.F64();
  m_vConeDirection.z = reader.F64();
  m_dConeCosine = reader.F64();
  m_dFadeWidth = reader.F64();
  m_dOutsideVolume = reader.F64();
  return 0;
}

}  // namespace ZorvikGL
