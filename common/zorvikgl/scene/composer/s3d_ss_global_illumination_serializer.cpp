// ZorvikGL::S3DSSGlobalIlluminationSerializer: the occlusion and bounce-light
// rows, the panorama around the camera and the two shader passes.
#include "common/zorvikgl/scene/composer/s3d_ss_global_illumination_serializer.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/scene/composer/s3d_effect_extra_targets.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_effect_work.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "common/zorvikgl/zgl_color.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"

namespace ZorvikGL {

// Adds ambient occlusion and bounce light to a rendered frame from its layer images. Before the
// frame, OnPrepareClass can render a three-view panorama around the camera, so that surroundings
// off the screen can contribute. ApplyLayer then runs two shader passes: a sampler draws into a
// scratch image, optionally at reduced size, and a composer stretches that result over the frame.
// Both stages share m_pWorkContext and the panorama images, so the panorama has to be rendered
// before ApplyLayer reads it. Parameter values are stored as given and brought into range where
// they are used.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSSGlobalIlluminationSerializer, "ZorvikGL::S3DSSGlobalIlluminationSerializer",
                               &S3DCommonEffectorItemSerializer::m_RuntimeClass,
                               &S3DSSGlobalIlluminationSerializer::CreateObject)

namespace {

using Descriptor = S3DSceneComposer::PARAMETER_DESCRIPTOR;
constexpr auto kSwitchRow = S3DSceneComposer::typeBoolean;

// These rows follow the parent's, and their order gives them their numbers. The assertion below
// catches a wrong count but not a wrong order. The panorama_ref rows must also stay in the order
// of the scene's render classes, because PanoramaClassOf maps them by distance.
const Descriptor kSSGIRows[] = {
    {u"write_emission", kSwitchRow, 0x1000, u"発光出力", u"発光フレームバッファにも書き出す", 0.0, 0.0},
    {u"ao_reach", S3DSceneComposer::typeScalar, 0x1000, u"AO到達距離", nullptr, 0.0, 0.0},
    {u"ao_sampling_count", S3DSceneComposer::typeInteger, 0x1001, u"AOサンプリング数", nullptr, 0.0, 0.0},
    {u"gi_sampling_count", S3DSceneComposer::typeInteger, 0x1001, u"GIサンプリング数", nullptr, 0.0, 0.0},
    {u"sampling_scale", S3DSceneComposer::typeInteger, 0x100D, u"サンプリング比", nullptr, 0.0, 0.0},
    {u"gi_luminousness", S3DSceneComposer::typeScalar, 0x1040, u"拡散反射輝度", nullptr, 0.0, 1.0},
    {u"ao_blend_ratio", S3DSceneComposer::typeScalar, 0x1040, u"AO適用度", nullptr, 0.0, 1.0},
    {u"ao_shade_color", S3DSceneComposer::typeColor, 0x1000, u"AO影色", nullptr, 0.0, 0.0},
    {u"gi_blend_ratio", S3DSceneComposer::typeScalar, 0x1040, u"GI適用度", nullptr, 0.0, 1.0},
    {u"make_panorama", kSwitchRow, 0x2000, u"パノラマ画像生成", u"AO/GI 処理用にパノラマ画像をレンダリングする", 0.0,
     0.0},
    {u"panorama_size", S3DSceneComposer::typeInteger, 0x2001, u"パノラマ画像サイズ", u"3N×N のパノラマ画像が生成されます",
     0.0, 0.0},
    {u"panorama_ref_backscape", kSwitchRow, 0x2000, u"backscape 反映", u"パノラマ画像に backspace を描画する", 0.0, 0.0},
    {u"panorama_ref_scape", kSwitchRow, 0x2000, u"scape 反映", u"パノラマ画像に space を描画する", 0.0, 0.0},
    {u"panorama_ref_field", kSwitchRow, 0x2000, u"field 反映", u"パノラマ画像に field を描画する", 0.0, 0.0},
    {u"panorama_ref_static_item1", kSwitchRow, 0x2000, u"static_item1 反映", u"パノラマ画像に static_item1 を描画する",
     0.0, 0.0},
    {u"panorama_ref_static_item2", kSwitchRow, 0x2000, u"static_item2 反映", u"パノラマ画像に static_item2 を描画する",
     0.0, 0.0},
    {u"panorama_ref_dynamic_item1", kSwitchRow, 0x2000, u"dynamic_item1 反映",
     u"パノラマ画像に dynamic_item1 を描画する", 0.0, 0.0},
    {u"panorama_ref_dynamic_item2", kSwitchRow, 0x2000, u"dynamic_item2 反映",
     u"パノラマ画像に dynamic_item2 を描画する", 0.0, 0.0},
    {u"panorama_ref_dynamic_item3", kSwitchRow, 0x2000, u"dynamic_item3 反映",
     u"パノラマ画像に dynamic_item3 を描画する", 0.0, 0.0},
    {u"panorama_ref_effect_item", kSwitchRow, 0x2000, u"effect_item 反映", u"パノラマ画像に effect_item を描画する", 0.0,
     0.0},
    {u"panorama_ref_layered_space", kSwitchRow, 0x2000, u"layered_space 反映",
     u"パノラマ画像に layered_space を描画する", 0.0, 0.0},
    {u"panorama_ref_layered1", kSwitchRow, 0x2000, u"layered1 反映", u"パノラマ画像に layered1 を描画する", 0.0, 0.0},
    {u"panorama_ref_layered2", kSwitchRow, 0x2000, u"layered2 反映", u"パノラマ画像に layered2 を描画する", 0.0, 0.0},
};
static_assert(sizeof(kSSGIRows) / sizeof(kSSGIRows[0]) == S3DSSGlobalIlluminationSerializer::kSSGIRowCount -
                                                              S3DCommonEffectorItemSerializer::kEffectorRowCount);

// The choices offered for the sampling scale. The row itself takes an integer, and
// UsableSamplingScale limits whatever was stored.
const char16_t* const kScaleNames[2] = {u"1", u"2"};

// The panorama images as the views render into them.
constexpr uint64_t kPanoramaFlags = 0x148;
constexpr uint32_t kPanoramaDepthFormat = 0x12005;
// tan 30°: a screen at this fraction of half its width spans 120°.
constexpr double kTan30 = 0.57735026;

// Creates the buffer again when the size changes and otherwise keeps it from frame to frame. The
// format is not compared, so an image must be passed with the same format each time.
void MakeImage(ZGLImage& image, int width, int height, uint32_t format) {
  const ZGLSize size = image.GetSize();
  if (size.w != width || size.h != height) {
    image.CreateBuffer(width, height, format, 32, kPanoramaFlags, 1, 0);
  }
}

}  // namespace

// Links to the parent's table, whose rows come first, which is why the parent's count is
// subtracted from the total.
const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DSSGlobalIlluminationSerializer::kSSGITable = {
    &kEffectorTable, kSSGIRowCount - kEffectorRowCount, kSSGIRows};

S3DSSGlobalIlluminationSerializer::S3DSSGlobalIlluminationSerializer()
    : S3DCommonEffectorItemSerializer(u"ssgi_effect", &kSSGITable) {
  // The object is its own effector: the item and the effect it applies are one.
  m_pEffector = this;
  m_nLayerOrder = 0;
  m_nPlacement = placeAbove;
  // The class on which OnPrepareClass renders the panorama.
  m_maskExtraClass |= zglSceneClassBit(S3DScene::classPrerenderFrame);
}

// The work context goes while the images it drew into are still there.
S3DSSGlobalIlluminationSerializer::~S3DSSGlobalIlluminationSerializer() { m_pWorkContext.reset(); }

VKLObject* S3DSSGlobalIlluminationSerializer::CreateObject() {
  // The cast settles which base class the returned object pointer is formed through.
  return static_cast<S3DScene::Item*>(new S3DSSGlobalIlluminationSerializer);
}

bool S3DSSGlobalIlluminationSerializer::IsActive() const {
  // Gates the preparation step alone. GetLayerRequirements and ApplyLayer compare the blends with
  // 0 themselves.
  return m_dAOBlend > kLeastBlend || m_dGIBlend > kLeastBlend;
}

int S3DSSGlobalIlluminationSerializer::PanoramaClassOf(uint32_t index) {
  if (index < rowFirstPanoramaClass || index >= kSSGIRowCount) {
    return -1;
  }
  // The third row after rowFirstPanoramaClass, for example, is the third class after
  // classBackscape. Rows outside the block give -1, which the boolean accessors take as "not a
  // panorama row".
  return S3DScene::classBackscape + static_cast<int>(index - rowFirstPanoramaClass);
}

double S3DSSGlobalIlluminationSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowAOReach: return m_dAOReach;
    case rowGILuminousness: return m_dGILuminousness;
    case rowAOBlendRatio: return m_dAOBlend;
    case rowGIBlendRatio: return m_dGIBlend;
    default: return S3DCommonEffectorItemSerializer::GetScalarParameter(index);
  }
}

void S3DSSGlobalIlluminationSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowAOReach: m_dAOReach = value; return;
    case rowGILuminousness: m_dGILuminousness = value; return;
    case rowAOBlendRatio: m_dAOBlend = value; return;
    case rowGIBlendRatio: m_dGIBlend = value; return;
    default: S3DCommonEffectorItemSerializer::SetScalarParameter(index, value); return;
  }
}

int32_t S3DSSGlobalIlluminationSerializer::GetIntegerParameter(uint32_t index) {
  switch (index) {
    case rowAOSamplingCount: return m_nAOSamples;
    case rowGISamplingCount: return m_nGISamples;
    case rowSamplingScale: return m_nSamplingScale;
    case rowPanoramaSize: return m_nPanoramaSize;
    default: return S3DCommonEffectorItemSerializer::GetIntegerParameter(index);
  }
}

// Nothing is limited here, so a getter returns exactly what was set. The sampling counts are
// capped in ApplyLayer, the scale and the panorama size in their Usable functions.
void S3DSSGlobalIlluminationSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  switch (index) {
    case rowAOSamplingCount: m_nAOSamples = value; return;
    case rowGISamplingCount: m_nGISamples = value; return;
    case rowSamplingScale: m_nSamplingScale = value; return;
    case rowPanoramaSize: m_nPanoramaSize = value; return;
    default: S3DCommonEffectorItemSerializer::SetIntegerParameter(index, value); return;
  }
}

bool S3DSSGlobalIlluminationSerializer::GetBooleanParameter(uint32_t index) {
  if (index == rowWriteEmission) {
    return m_flagWriteEmission;
  }
  if (index == rowMakePanorama) {
    return m_flagMakePanorama;
  }
  const int renderClass = PanoramaClassOf(index);
  if (renderClass >= 0) {
    return (m_maskPanoramaClass & zglSceneClassBit(renderClass)) != 0;
  }
  return S3DCommonEffectorItemSerializer::GetBooleanParameter(index);
}

void S3DSSGlobalIlluminationSerializer::SetBooleanParameter(uint32_t index, bool value) {
  // Worked out before the tests; it is -1 for rows that stand for no render class.
  const int renderClass = PanoramaClassOf(index);
  if (index == rowWriteEmission) {
    m_flagWriteEmission = value;
  } else if (index == rowMakePanorama) {
    m_flagMakePanorama = value;
  } else if (renderClass >= 0) {
    const uint32_t bit = zglSceneClassBit(renderClass);
    // Each row owns one bit of the mask that RenderPanorama hands to the scene, so switching a
    // class leaves the others alone.
    m_maskPanoramaClass = value ? (m_maskPanoramaClass | bit) : (m_maskPanoramaClass & ~bit);
  } else {
    S3DCommonEffectorItemSerializer::SetBooleanParameter(index, value);
  }
}

S3DVector S3DSSGlobalIlluminationSerializer::GetVectorParameter(uint32_t index) {
  if (index != rowAOShadeColor) {
    return S3DCommonEffectorItemSerializer::GetVectorParameter(index);
  }
  S3DVector out;
  // The colour is kept in packed form and converted on the way out and in, so a value read back
  // can differ slightly from the one written.
  return ZGLColor::ToVector(out, m_rgbAOShade);
}

void S3DSSGlobalIlluminationSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index != rowAOShadeColor) {
    S3DCommonEffectorItemSerializer::SetVectorParameter(index, value);
    return;
  }
  ZGLColor::FromVector(m_rgbAOShade, value);
}

bool S3DSSGlobalIlluminationSerializer::GetParameterEnumeration(uint32_t index,
                                                                SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowSamplingScale) {
    return S3DCommonEffectorItemSerializer::GetParameterEnumeration(index, names);
  }
  ListNames(kScaleNames, 2, names);
  return true;
}

const char16_t* S3DSSGlobalIlluminationSerializer::GetCategoryName(uint32_t category) {
  static const char16_t* const kNames[3] = {u"基本設定", u"大域照明設定", u"GI用パノラマ画像"};
  return category < 3 ? kNames[category] : nullptr;
}

void S3DSSGlobalIlluminationSerializer::OnPrepareClass(S3DScene* scene, int renderClass) {
  // With both blends negligible or no scene the parent's preparation is skipped as well.
  if (!IsActive() || scene == nullptr) {
    return;
  }
  // The panorama is finished before the parent prepares the class, and it is rendered once per
  // pass of this class, not per layer.
  if (renderClass == S3DScene::classPrerenderFrame && m_flagMakePanorama) {
    RenderPanorama(scene);
  }
  S3DCommonEffectorItemSerializer::OnPrepareClass(scene, renderClass);
}

uint32_t S3DSSGlobalIlluminationSerializer::GetLayerRequirements() {
  // Six bits, matching ApplyLayer, which does nothing with fewer than six layers. With both blends
  // at 0 no layers are asked for.
  return m_dAOBlend <= 0.0 && m_dGIBlend <= 0.0 ? 0u : 0x3Fu;
}

int32_t S3DSSGlobalIlluminationSerializer::UsablePanoramaSize(S3DScene* scene) {
  uint32_t largest = SSystem::kMaxImageSide;
  S3DRenderContextInterface* context = scene->GetRenderContext();
  S3DRenderContextInterface::RenderingCapacity capacity{};
  // A return of 0 is taken as success; a failed query or a reported size of 0 leaves the general
  // image limit in force.
  if (context != nullptr && context->GetRenderingCapacity(&capacity) == 0 && capacity.nMaxTextureSize > 0) {
    largest = std::min(capacity.nMaxTextureSize, largest);
  }
  // The panorama is three views wide, so one view may take a third of the limit: 8192 gives 2730,
  // and 3 x 2730 = 8190 fits. The lower bound of 1 keeps the range given to clamp valid.
  const int32_t most = std::max<int32_t>(1, static_cast<int32_t>(largest / 3));
  const int32_t usable = std::clamp(m_nPanoramaSize, 1, most);
  // Reported once per object, since this runs for each panorama and would otherwise fill the log.
  if (usable != m_nPanoramaSize && !m_flagSizeTraced) {
    m_flagSizeTraced = true;
    SSystem::Trace("ssgi_effect: panorama size %d used as %d", m_nPanoramaSize, usable);
  }
  return usable;
}

int32_t S3DSSGlobalIlluminationSerializer::UsableSamplingScale(int width, int height) {
  // The scale can't exceed the shorter side, so the divided size stays at 1 or more: an image of
  // 640 x 360 with scale 500 uses 360 and is sampled as 1 x 1. The inner max covers an image with
  // a side of 0.
  const int32_t usable = std::clamp(m_nSamplingScale, 1, std::max(1, std::min(width, height)));
  if (usable != m_nSamplingScale && !m_flagScaleTraced) {
    m_flagScaleTraced = true;
    SSystem::Trace("ssgi_effect: sampling scale %d used as %d", m_nSamplingScale, usable);
  }
  return usable;
}

S3DRenderContextInterface* S3DSSGlobalIlluminationSerializer::WorkContextOf(S3DRenderDevice* device) {
  // One work context is kept per device. The device must not be null, as it is used below without
  // a test.
  if (device == m_pDevice && m_pWorkContext != nullptr) {
    return m_pWorkContext.get();
  }
  // The old context is released before the new one is made. This also replaces the plain context
  // that RenderPanorama may have created before a device was known here.
  m_pWorkContext.reset();
  m_pDevice = device;
  m_pWorkContext.reset(device->CreateBufferedRenderer());
  return m_pWorkContext.get();
}

void S3DSSGlobalIlluminationSerializer::RenderPanorama(S3DScene* scene) {
  const int32_t n = UsablePanoramaSize(scene);
  // Three square views side by side, for colour, emission and depth. With n = 256 the images are
  // 768 x 256.
  MakeImage(m_panorama[0], 3 * n, n, formatABGR);
  MakeImage(m_panorama[1], 3 * n, n, formatABGR);
  MakeImage(m_panoramaDepth, 3 * n, n, kPanoramaDepthFormat);

  // Used when the scene's camera is not of the expected type: at the origin, looking along +z,
  // with up along -y.
  S3DVector eye{0.0, 0.0, 0.0};
  S3DVector target{0.0, 0.0, 1.0};
  S3DVector up{0.0, -1.0, 0.0};
  if (auto* camera = vkl_cast<S3DScene::Camera>(scene->GetRenderCamera())) {
    eye = *camera->GetEyePosition();
    target = *camera->GetTargetPoint();
    up = *camera->GetUpVector();
  }
  S3DVector sight;
  // From the eye to the target point, not normalized; its length is carried over to the turned
  // targets below.
  target.Subtract(sight, eye);
  S3DVector side;
  sight.CrossProduct(side, up);
  S3DVector back;
  sight.Negate(back);
  S3DVector upright;
  // The two cross products give the part of the camera's up vector that is perpendicular to the
  // sight line. The three views turn around this axis, so they join up even when the camera's own
  // up vector is tilted against the sight. For the default camera it comes out as (0, -1, 0)
  // again.
  back.CrossProduct(upright, side);
  upright.Normalize();

  // Any context left by ApplyLayer is used again; a plain one is created just when there is none.
  if (m_pWorkContext == nullptr) {
    m_pWorkContext = std::make_unique<S3DRenderContext>();
  }
  S3DRenderContextInterface* context = m_pWorkContext.get();
  ZGLImageObject* emission = &m_panorama[1];
  // No view rectangle here, so the clear below covers the whole width. The loop then draws into
  // one third at a time without clearing.
  context->AttachTargetImage(&m_panorama[0], &m_panoramaDepth, nullptr);
  context->AttachMultiTargetImages(&emission, 1);
  // Set up before the views are drawn, so that the three share the same fog and environment.
  scene->ApplyFogAndEnvironment(context, true);
  context->Begin3DRenderer(0);
  context->FillClearTarget(0, 0);
  context->End3DRenderer(0);
  context->Finish();

  S3DScene::ScreenParameter screen;
  scene->GetScreenParameter(&screen);
  const float half = static_cast<float>(n) * 0.5f;
  for (int i = 0; i < 3; ++i) {
    const ZGLImageRect view{i * n, 0, n, n};
    context->AttachTargetImage(&m_panorama[0], &m_panoramaDepth, &view);
    context->AttachMultiTargetImages(&emission, 1);
    // Centre of the view and distance of the screen. With n = 256 the last view is centred at x =
    // 640, and the distance is 128 x 0.577 = 73.9, which makes the half angle atan(128 / 73.9) =
    // 60 degrees.
    const float projection[3] = {static_cast<float>(i * n) + half, half, static_cast<float>(half * kTan30)};
    context->SetProjectionScreen(projection, 1.0, 1.0);
    // The scene's own near and far limits, so the panorama clips at the same depths as the main
    // view.
    context->SetZClipRange(screen.fpNear, screen.fpFar);
    // Kept for ApplyLayer, which passes it to the sampler together with the images.
    context->GetPerspectiveMatrix(m_panoramaPerspective);
    // View 0 is turned by +120 degrees, view 1 looks straight ahead and view 2 is turned by -120.
    // At 120 degrees each they close the full circle.
    const double turn = (i - 1) * (-2.0 * M_PI / 3.0);
    S3DMatrix rotation;
    rotation.SetAxisRotation(std::sin(turn), std::cos(turn), upright);
    S3DVector turned;
    rotation.TransformVector(turned, sight);
    m_camera.m_transform.vPosition = eye;
    m_camera.SetUpVector(upright);
    S3DVector looked;
    // The turned sight line is added to the eye, so the camera stays in place and just its
    // direction changes.
    m_camera.SetTargetPoint(eye.Add(looked, turned));
    // The mask limits the drawing to the render classes chosen by the panorama rows. The middle
    // view uses a pass kind of its own.
    scene->RenderPasses(context, &m_camera, false, i == 1 ? kMiddleViewPass : kSideViewPass, 0, m_maskPanoramaClass);
  }
}

void S3DSSGlobalIlluminationSerializer::ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context,
                                                   ZGLImageObject* const* layers, unsigned layerCount,
                                                   ZGLImageObject* depth) {
  // The checks come before any state is changed, so an early return leaves the caller's context as
  // it was.
  if ((m_dAOBlend <= 0.0 && m_dGIBlend <= 0.0) || layerCount < 6 || layers == nullptr || context == nullptr ||
      scene == nullptr) {
    return;
  }
  S3DRenderDevice* device = context->GetRenderDevice(0, 0);
  if (device == nullptr) {
    return;
  }
  S3DCustomShader* samplerShader = S3DSceneEffectWork::GetBuiltinShader(device, u"DEFAULT_SSGI_SAMPPLER");
  S3DCustomShader* composerShader = S3DSceneEffectWork::GetBuiltinShader(device, u"DEFAULT_SSGI_COMPOSER");
  auto* sampler = vkl_cast<S3DSSGISamplerInterface>(samplerShader);
  auto* composer = vkl_cast<S3DSSGIComposerInterface>(composerShader);
  const std::vector<ZGLImageObject*>& values = scene->GetTargetValues();
  if (sampler == nullptr || composer == nullptr || values.empty() || values[0] == nullptr) {
    return;
  }
  // The first target value image serves as scratch space between the two passes; its former
  // content is lost.
  ZGLImageObject* work = values[0];
  S3DRenderContextInterface* workContext = WorkContextOf(device);
  if (workContext == nullptr) {
    return;
  }
  // Lives to the end of the function and so spans the composing draw into the caller's context.
  S3DEffectExtraTargets targets(context);
  targets.SetEmission(m_flagWriteEmission, layers);

  sampler->SetReach(static_cast<float>(m_dAOReach), 1.0f);
  // Capped from above so that a large setting can't make the shader loop without bound.
  sampler->SetAOSamplingCount(std::min(m_nAOSamples, kMostSamples));
  // With no bounce light to blend in, its sampling is switched off by a count of 0.
  sampler->SetGISamplingCount(m_dGIBlend > 0.0 ? std::min(m_nGISamples, kMostSamples) : 0);
  sampler->SetDiffusionLuminousness(static_cast<float>(m_dGILuminousness));
  sampler->SetSamplePerspective(scene->GetCurrentPerspective());
  sampler->SetSourceImages(layers, layerCount, depth);
  // Set in both cases, because the shader is looked up per device and could still hold the setting
  // of an earlier use.
  sampler->Enable3WayMapping(m_flagMakePanorama);
  if (m_flagMakePanorama) {
    ZGLImageObject* panorama[2] = {&m_panorama[0], &m_panorama[1]};
    // Relies on RenderPanorama having filled these images and this matrix during the preparation
    // of the same frame.
    sampler->Set3WayPerspective(m_panoramaPerspective);
    sampler->Set3WayImages(panorama, 2, &m_panoramaDepth);
  }

  const ZGLSize size = S3DSceneEffectWork::SizeOf(work);
  const int32_t scale = UsableSamplingScale(size.w, size.h);
  // Whole-number division: a width of 1001 at scale 2 gives 500.
  const int sampledW = scale > 1 ? size.w / scale : size.w;
  const int sampledH = scale > 1 ? size.h / scale : size.h;
  // Taken from the rounded size and not as 1 / scale: 500 / 1001 fills the sampled area exactly,
  // where 0.5 would spill half a pixel over it.
  const float shrinkX = scale > 1 ? static_cast<float>(sampledW) / static_cast<float>(size.w) : 1.0f;
  const float shrinkY = scale > 1 ? static_cast<float>(sampledH) / static_cast<float>(size.h) : 1.0f;
  const ZGLAffine shrink{shrinkX, 0.0f, 0.0f, shrinkY, 0.0f, 0.0f};
  ZGLPaintParam pass{};
  // At scale 1 no transformation is passed, and the image is drawn one to one.
  pass.pAffine = scale > 1 ? &shrink : nullptr;
  // The first pass runs in the work context, so the target attached to the caller's context stays
  // in place. It shrinks layer 0 into the top left corner of the scratch image, with the sampler
  // shader working out occlusion and light for each pixel.
  workContext->AttachCustomShader(samplerShader);
  workContext->AttachTargetImage(work, nullptr, nullptr);
  workContext->FillClearTarget(0, 0);
  workContext->DrawImage(&pass, layers[0], nullptr);
  // Finished and detached before the scratch image is read as the source of the second pass; the
  // shader is taken off so that the panorama, which can reuse this context, does not start with
  // it.
  workContext->Finish();
  workContext->DetachTargetImage();
  workContext->AttachCustomShader(nullptr);

  // The inverse of the shrink: 1001 / 500 = 2.002 stretches the sampled area back to the full
  // width.
  const float growX = scale > 1 ? static_cast<float>(size.w) / static_cast<float>(sampledW) : 1.0f;
  const float growY = scale > 1 ? static_cast<float>(size.h) / static_cast<float>(sampledH) : 1.0f;
  composer->SetSamplingScale(growX, growY);
  composer->SetBlend(static_cast<float>(m_dAOBlend), static_cast<float>(m_dGIBlend));
  composer->SetAOShadeColor(&m_rgbAOShade);
  composer->SetSourceImages(layers, layerCount);
  // The caller's shader is put back at the end, since the context goes on being used after this
  // effect.
  S3DCustomShader* remembered = context->GetCustomShader();
  context->AttachCustomShader(composerShader);
  const ZGLAffine grow{growX, 0.0f, 0.0f, growY, 0.0f, 0.0f};
  ZGLPaintParam composite{};
  composite.pAffine = scale > 1 ? &grow : nullptr;
  // Just the corner the sampler filled; the rest of the scratch image was cleared and holds no
  // result.
  const ZGLImageRect sampled{0, 0, sampledW, sampledH};
  context->DrawImage(&composite, work, &sampled);
  // Finished while the composer shader is still attached, before the remembered one returns.
  context->Finish();
  context->AttachCustomShader(remembered);
}

}  // namespace ZorvikGL
