// ZorvikGL::S3DLensFlareSerializer: the "lens_flare" item, the flare of a
// light source at the item's position. Its images lie on the screen line
// from the source through the screen centre ("flare_position" 0 on the
// source, 1 on the centre, 2 mirrored beyond it). The whole flare fades as
// the source leaves the screen circle (the circle through the screen
// corners, gone at twice its radius) and as collision geometry hides it:
// 27 segment casts from the camera to a disc of "flare_fade_radius" round
// the source, facing the camera, each hidden sample dimming it.
//
// Every flare has four rows of its own ("flare_image1", "flare_position1",
// "flare_zoom1", "flare_offset1", …), made when "flare_count" first
// reaches it and kept after the count drops, so a row index never changes
// meaning. A source on a screen whose centre is (0, 0) is drawn without the
// screen-circle fade.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_descriptor.h"

namespace ZorvikGL {

class ZGLImageObject;

class ZORVIK_API S3DLensFlareSerializer : public S3DSceneComposer::ItemBasicSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DLensFlareSerializer, S3DSceneComposer::ItemBasicSerializer)

 public:
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;
  using PARAMETER_DESCRIPTOR = S3DSceneComposer::PARAMETER_DESCRIPTOR;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using Composition = S3DSceneComposer::Composition;

  struct Flare {
    ZGLImageObject* image = nullptr;  // borrowed from the document's assets
    float position = 0.0f;
    float zoom = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
  };

  enum : uint32_t { rowFlareCount = 19, rowFadeRadius = 20, rowFirstFlare = 21 };
  static constexpr uint32_t kLensFlareRowCount = 21;
  static constexpr uint32_t kRowsPerFlare = 4;
  static const PARAMETER_DESCRIPTOR_TABLE kLensFlareTable;
  // The reference-resolution bit that looks the images up again.
  static constexpr uint32_t kResolveImages = 0x2;
  // The collision classes the occlusion casts test.
  static constexpr uint64_t kOcclusionClasses = 0xFFFFF00000400000ull;
  // The paint flags of the images: additive, smoothly stretched.
  static constexpr uint32_t kFlarePaintFlags = 0x80000110;
  // The samples of the occlusion disc: the centre and three rings.
  static constexpr unsigned kOcclusionSamples = 1 + 6 + 8 + 12;

  // Where one draw found the source and what it drew with.
  struct View {
    S3DVector camera;     // the camera's global position
    S3DVector source;     // the source's global position
    S3DVector viewPoint;  // the source in view space
    double occlusion = 0.0;
    double centre[2] = {0.0, 0.0};
    double offset[2] = {0.0, 0.0};  // the source's screen offset from the centre
    int transparency = 256;         // of the images; 256 when nothing is drawn
  };

  S3DLensFlareSerializer();
  ~S3DLensFlareSerializer() override;
  // The creation function of the "lens_flare" tag.
  static VKLObject* CreateObject();

  // A count below 0 or above kMaxDynamicParameterRows is refused (false);
  // new flares start from the defaults, rows are only ever added.
  bool SetFlareCount(int32_t count);
  uint32_t GetFlareCount() const { return static_cast<uint32_t>(m_flares.size()); }
  const Flare& GetFlare(uint32_t index) const { return m_flares[index]; }
  uint32_t GetDynamicRowCount() const { return static_cast<uint32_t>(m_descriptors.size()); }
  double GetFadeRadius() const { return m_dFadeRadius; }
  // Each flare's image from its id (none for an empty or unknown id); with
  // force also those already found. Nothing without the document.
  void ResolveFlareImages(Composition* composition, bool force);
  // Where the source stands for scene's view and how it fades: false when
  // nothing is to be drawn (no view camera, invisible, behind the camera,
  // hidden at radius 0 or faded out).
  bool Locate(S3DScene* scene, View& view);
  // The share of the occlusion disc that collision geometry hides, 0 … 1.
  double MeasureOcclusion(S3DScene* scene, const S3DVector& camera, const S3DVector& source);
  // The transparency of the images from the screen-circle fade, the
  // occlusion and the item's opacity A (0 … 255); 256 or more: not drawn.
  static int FlareTransparency(const double centre[2], const double offset[2], double occlusion, uint32_t opacity);
  // The screen point of flare image at position on the line of view.
  static void FlarePoint(const View& view, float position, double point[2]);

  // ---- the item
  // The default draw, then the images.
  void Draw(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;

  // ---- the serializer
  int32_t GetIntegerParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  // The flare a dynamic row belongs to and its kind (0 image, 1 position,
  // 2 zoom, 3 offset); null for other rows and flares beyond the count.
  Flare* FlareOfRow(uint32_t index, uint32_t* kind);
  // The rows of the flares from the described ones up to the count, and a
  // table header over all of them.
  void BuildFlareDescriptors();
  void AddDescriptor(const char16_t* id, int32_t type, uint32_t attributes, const char16_t* friendlyName,
                     const char16_t* description, double minimum, double maximum);
  void DrawFlares(S3DRenderContextInterface* context, const View& view, const S3DScene::ScreenParameter& screen);

  std::vector<PARAMETER_DESCRIPTOR> m_descriptors;
  std::vector<std::unique_ptr<SSystem::SString>> m_texts;
  std::unique_ptr<PARAMETER_DESCRIPTOR_TABLE> m_pDynamicTable;
  double m_dFadeRadius = 0.0;
  std::vector<Flare> m_flares;
  std::vector<SSystem::SString> m_imageIds;
};

}  // namespace ZorvikGL
