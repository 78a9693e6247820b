// The light item: defaults and its stored record.
#include "common/zorvikgl/scene/s3d_scene_light.h"

#include <array>

#include "common/system/s_limits.h"
#include "common/system/s_published_block.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Stores a light as the item record, the raw light entry and the shadow-map settings, and accepts
// a stored record only as a whole. Projection records are allocated on first mutable access; const
// access falls back to a shared zero table.
ZGL_IMPLEMENT_DYNCREATE(S3DScene::Light, "ZorvikGL::S3DScene::Light", S3DScene::Item, zglNewSceneLight)

namespace {

// The entry is stored as raw memory, so its layout is the file format.
constexpr unsigned kEntryBytes = sizeof(S3DLightEntry);

// The count excludes the first cascade, hence the strict comparison: 7 means eight slices.
bool IsStoredSettingsValid(const S3DSceneShadowMapSettings& settings) {
  return settings.nCascadeCount >= 0 && settings.nCascadeCount < SSystem::kMaxSceneShadowCascades &&
         settings.nWidth > 0 && settings.nWidth <= SSystem::kMaxSceneShadowMapSide && settings.nHeight > 0 &&
         settings.nHeight <= SSystem::kMaxSceneShadowMapSide;
}

constexpr std::array<S3DShadowMapInfo, S3DShadowMapProjections::kSlices> kNoProjections{};

}  // namespace

S3DShadowMapProjections::~S3DShadowMapProjections() { vkl_stub_free(m_pSlices.load(std::memory_order_acquire)); }

// Overload choice follows constness, so even a read through a non-const object makes the block.
// The slice is not checked.
S3DShadowMapInfo& S3DShadowMapProjections::operator[](unsigned slice) {
  return SSystem::ProvidePublishedBlock(m_pSlices, kNoProjections.data(), kSlices)[slice];
}

const S3DShadowMapInfo& S3DShadowMapProjections::operator[](unsigned slice) const {
  const S3DShadowMapInfo* slices = m_pSlices.load(std::memory_order_acquire);
  return slices != nullptr ? slices[slice] : kNoProjections[slice];
}

S3DScene::Light::Light() : m_entry{} {
  m_nRenderClass = classLight;
  m_entry.fpAttenuationPower = 1.0f;
}

S3DScene::Light::~Light() {
  imageFilter.ReleaseBuffer();
  imageDepth.ReleaseBuffer();
  imageColor.ReleaseBuffer();
}

int S3DScene::Light::WriteObject(SSystem::SFileInterface* file) {
  if (Item::WriteObject(file) != 0) {
    return 1;
  }
  ZGLRecordWriter writer;
  writer.Bytes(&m_entry, kEntryBytes);
  // The cast limits the write to the settings, leaving out projections and images.
  writer.Bytes(static_cast<const S3DSceneShadowMapSettings*>(this), S3DSceneShadowMapSettings::kRecordBytes);
  return writer.WriteTo(file) ? 0 : 1;
}

int S3DScene::Light::ReadObject(SSystem::SFileInterface* file) {
  // Item::ReadObject changes the members at once, so a failure in the later parts has to put them
  // back.
  const RecordPart saved = SaveRecordPart();
  ZGLRecordReader reader;
  S3DLightEntry entry;
  S3DSceneShadowMapSettings settings;
  const bool whole = Item::ReadObject(file) == 0 &&
                     reader.Load(file, kEntryBytes + S3DSceneShadowMapSettings::kRecordBytes);
  if (whole) {
    reader.Bytes(&entry, kEntryBytes);
    reader.Bytes(&settings, S3DSceneShadowMapSettings::kRecordBytes);
  }
  if (!whole || !IsStoredSettingsValid(settings)) {
    RestoreRecordPart(saved);
    return 1;
  }
  m_entry = entry;
  // Assigning through the settings base leaves the projections, images and rendered slice count
  // alone.
  static_cast<S3DSceneShadowMapSettings&>(*this) = settings;
  return 0;
}

}  // namespace ZorvikGL
