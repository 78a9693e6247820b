// ZorvikGL::S3DSSGlobalIlluminationSerializer: the "ssgi_effect" item, an
// effect item that is its own effector. Applied after the frame, it
// estimates ambient occlusion and one bounce of diffuse light from the
// frame's layer images (colour, emission, normals, diffuse colour,
// specular, depth) with the device's sampling shader into the scene's work
// image, at full or reduced size, then lays the result over the picture
// with the device's composing shader.
//
// With "make_panorama" on, its preparation in class pass 4 also renders
// three 120° views around the camera side by side (a 3N × N colour pair and
// depth image) through a camera of its own, so that the sampling can see
// what lies beside the screen; rows 32 to 43 choose the render classes
// those views draw.
//
// The item is active only while one of its blend ratios is above 0.004.
// Sample counts go to the shader bounded by 200; the panorama side is used
// within 1 and a third of the largest texture side, the sampling ratio
// within 1 and the smaller side of the work image, each traced once when
// held. Whatever input is missing when it is applied (fewer than six
// layers, no device, shader or work image) leaves the picture as it is.
#pragma once

#include <cstdint>
#include <memory>

#include "common/zorvikgl/scene/composer/s3d_common_effector_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

class S3DRenderDevice;

class ZORVIK_API S3DSSGlobalIlluminationSerializer : public S3DCommonEffectorItemSerializer,
                                                     public S3DScene::Effector {
  VKL_DECLARE_RUNTIME_CLASS(S3DSSGlobalIlluminationSerializer, S3DCommonEffectorItemSerializer, S3DScene::Effector)

 public:
  enum : uint32_t {
    rowWriteEmission = 21,
    rowAOReach,
    rowAOSamplingCount,
    rowGISamplingCount,
    rowSamplingScale,
    rowGILuminousness,
    rowAOBlendRatio,
    rowAOShadeColor,
    rowGIBlendRatio,
    rowMakePanorama,
    rowPanoramaSize,
    rowFirstPanoramaClass,
  };
  static constexpr uint32_t kSSGIRowCount = 44;
  static const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE kSSGITable;
  // The largest sample counts the shader is told.
  static constexpr int32_t kMostSamples = 200;
  // Ratios at or below this blend nothing.
  static constexpr double kLeastBlend = 0.004;
  // Pass arguments of the panorama's middle view and of the side views.
  static constexpr int32_t kMiddleViewPass = 0x4060000;
  static constexpr int32_t kSideViewPass = 0x4000000;

  S3DSSGlobalIlluminationSerializer();
  ~S3DSSGlobalIlluminationSerializer() override;
  // The creation function of the "ssgi_effect" tag.
  static VKLObject* CreateObject();
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  uint32_t GetPanoramaClassMask() const { return m_maskPanoramaClass; }
  const float* GetPanoramaPerspective() const { return m_panoramaPerspective; }
  ZGLImage& GetPanoramaImage(unsigned index) { return m_panorama[index]; }
  ZGLImage& GetPanoramaDepth() { return m_panoramaDepth; }
  S3DScene::Camera& GetPanoramaCamera() { return m_camera; }
  // Whether a blend ratio is above kLeastBlend.
  bool IsActive() const;

  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // "ao_shade_color": red, green and blue from 0 to 255.
  S3DVector GetVectorParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  // "sampling_scale": "1" and "2".
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // "基本設定", "大域照明設定", "GI用パノラマ画像".
  const char16_t* GetCategoryName(uint32_t category) override;

  // Inactive, nothing; class 4 renders the panorama when asked for; then
  // the registration of every effect item.
  void OnPrepareClass(S3DScene* scene, int renderClass) override;

  // Layers 0 to 5, or none when both blend ratios are 0 or less.
  uint32_t GetLayerRequirements() override;
  void ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context, ZGLImageObject* const* layers,
                  unsigned layerCount, ZGLImageObject* depth) override;

 private:
  // The panorama side and the sampling ratio the frame uses.
  int32_t UsablePanoramaSize(S3DScene* scene);
  int32_t UsableSamplingScale(int width, int height);
  void RenderPanorama(S3DScene* scene);
  // The work context of device: kept while the device stays, made again
  // when it changes; null when the device makes none.
  S3DRenderContextInterface* WorkContextOf(S3DRenderDevice* device);
  // The render class of panorama row index, or −1.
  static int PanoramaClassOf(uint32_t index);

  double m_dAOReach = 200.0;
  int32_t m_nAOSamples = 32;
  int32_t m_nGISamples = 16;
  int32_t m_nSamplingScale = 1;
  double m_dGILuminousness = 0.1;
  double m_dAOBlend = 0.5;
  double m_dGIBlend = 0.5;
  uint32_t m_rgbAOShade = 0;
  bool m_flagWriteEmission = false;
  bool m_flagMakePanorama = false;
  uint32_t m_maskPanoramaClass = 0x3FFC0;
  float m_panoramaPerspective[16] = {};
  int32_t m_nPanoramaSize = 256;
  bool m_flagSizeTraced = false;
  bool m_flagScaleTraced = false;
  ZGLImage m_panorama[2];
  ZGLImage m_panoramaDepth;
  S3DScene::Camera m_camera;
  S3DRenderDevice* m_pDevice = nullptr;
  std::unique_ptr<S3DRenderContextInterface> m_pWorkContext;
};

}  // namespace ZorvikGL
