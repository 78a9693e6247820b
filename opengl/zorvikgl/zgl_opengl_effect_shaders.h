// The render device's built-in effect shaders: custom shaders on the
// default shader (a fragment stage, some a vertex or geometry stage of
// their own) with the parameter interface of their effect, and the
// shadow-map 5 × 5 depth filter, a compute shader. Each keeps its
// parameters in a table whose uniforms it declares once its program is
// linked.
#pragma once

#include <cstdint>

#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"
#include "opengl/zorvikgl/zgl_opengl_custom_shader.h"
#include "opengl/zorvikgl/zgl_shader_parameter_table.h"

namespace ZorvikGL {

struct ShaderSourcePiece;

// The GLSL of a built-in effect's stage (null when it has none).
struct ZGLEffectShaderSources {
  // These are bare pointers in a struct with no destructor, so copying the struct copies pointers
  // only and releases no text.
  const char* vertex;
  const char* fragment;
  const char* geometry;
  const char* compute;
};
// Returns the four pointers by value. Test each one before use, because an effect fills only the
// stages it has.
ZORVIK_API ZGLEffectShaderSources zglEffectShaderSources(const char16_t* name);
// hash carried on over every stage text of every built-in effect.
uint64_t zglDigestEffectShaderTexts(uint64_t hash);

// A custom shader whose uniforms are a parameter table.
class ZORVIK_API ZGLOpenGLEffectShader : public ZGLOpenGLCustomShader {
  // The macro repeats the class name and then its bases. A change of base class has to be made
  // both here and in the class head.
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLEffectShader, ZGLOpenGLCustomShader)

 public:
  explicit ZGLOpenGLEffectShader(ZGLOpenGLContext* context);
  // GL assigns uniform locations when a program links, so the table can only be matched to the
  // program after that point.
  void DeclareUniforms() override;
  // Hands out the live table rather than a copy. It is const, so changes still go through the
  // shader's own setters.
  const ZGLShaderParameterTable& GetParameters() const { return m_parameters; }

 protected:
  // The single typed-to-untyped step: data is a void pointer, so the compiler can't check it
  // against the slot. A setter must pass the type and element count that its slot was set up with.
  // The table also receives this shader, and its int result goes back unchanged.
  int SetParameter(int slot, const void* data) { return m_parameters.Set(this, slot, data); }
  // Protected so that the derived effects can forward their store calls straight to it.
  ZGLShaderParameterTable m_parameters;
};

// The pattern of the effects with an interface: the program side comes from ZGLOpenGLEffectShader,
// the setters from the S3D interface, and the values sit in the inherited table. The two using
// lines settle on one operator new and delete, as lookup through two bases that each declare them
// would be ambiguous.
class ZORVIK_API ZGLOpenGLDrawWithDepthShader : public ZGLOpenGLEffectShader, public S3DDrawWithDepthShaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLDrawWithDepthShader, ZGLOpenGLEffectShader, S3DDrawWithDepthShaderInterface)

 public:
  using ZGLOpenGLEffectShader::operator new;
  using ZGLOpenGLEffectShader::operator delete;
  explicit ZGLOpenGLDrawWithDepthShader(ZGLOpenGLContext* context);
  // This class inherits a shader and an interface, and the override passes the request on to the
  // table, the one place where the values are kept.
  void StoreUniforms(S3DCustomShader::UniformMap* map) override { m_parameters.Store(map); }
  void StoreUniformsTo(S3DRenderContextInterface* context) override { m_parameters.StoreTo(context); }
  int SetDepthImage(ZGLImageObject* image) override;
  // The pointer carries no length, so the caller must supply as many floats as the implementation
  // reads.
  int SetSamplePerspective(const float* matrix) override;
};

// Besides the table, this effect keeps radius and weight total as doubles, so C++ code can read
// them back without asking the table.
class ZORVIK_API ZGLOpenGLGaussianBlurShader : public ZGLOpenGLEffectShader, public S3DGaussianBlurShaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLGaussianBlurShader, ZGLOpenGLEffectShader, S3DGaussianBlurShaderInterface)

 public:
  using ZGLOpenGLEffectShader::operator new;
  using ZGLOpenGLEffectShader::operator delete;
  explicit ZGLOpenGLGaussianBlurShader(ZGLOpenGLContext* context);
  void StoreUniforms(S3DCustomShader::UniformMap* map) override { m_parameters.Store(map); }
  void StoreUniformsTo(S3DRenderContextInterface* context) override { m_parameters.StoreTo(context); }
  int SetBlurRadius(double radius) override;
  // The direction is a parameter of its own, so one instance can be pointed along another axis
  // without touching radius or weight.
  int SetSamplingDirection(double x, double y) override;
  int SetWeightTotal(double total) override;
  // Reads the C++ member, not the table's entry. A setter that changes one must keep the other in
  // step.
  double GetBlurRadius() const { return m_fpBlurRadius; }
  double GetWeightTotal() const { return m_fpWeightTotal; }

 private:
  // The initial 1.0 gives the getter a defined result before the first call of a setter.
  double m_fpBlurRadius = 1.0;
  double m_fpWeightTotal = 1.0;
};

// Holds the same two members as the directional blur but offers no getters for them, so they serve
// the class's own methods only. A centre takes the place of the direction.
class ZORVIK_API ZGLOpenGLGaussianRadialBlurShader : public ZGLOpenGLEffectShader,
                                                       public S3DGaussianRadialBlurShaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLGaussianRadialBlurShader, ZGLOpenGLEffectShader,
                            S3DGaussianRadialBlurShaderInterface)

 public:
  using ZGLOpenGLEffectShader::operator new;
  using ZGLOpenGLEffectShader::operator delete;
  explicit ZGLOpenGLGaussianRadialBlurShader(ZGLOpenGLContext* context);
  void StoreUniforms(S3DCustomShader::UniformMap* map) override { m_parameters.Store(map); }
  void StoreUniformsTo(S3DRenderContextInterface* context) override { m_parameters.StoreTo(context); }
  int SetBlurRadius(double radius) override;
  int SetRadialCenter(double x, double y) override;
  int SetWeightTotal(double total) override;
  int SetSamplingUnit(double unit) override;
  // Scale and power travel in one call, so a caller changing one has to pass the other again.
  int SetBlurScale(double scale, double power) override;

 private:
  double m_fpBlurRadius = 1.0;
  double m_fpWeightTotal = 1.0;
};

// Adds no fields: whatever the setters keep in this object beyond the base shader's state belongs
// in the inherited table.
class ZORVIK_API ZGLOpenGLDepthBlenderShader : public ZGLOpenGLEffectShader, public S3DDepthBlenderShaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLDepthBlenderShader, ZGLOpenGLEffectShader, S3DDepthBlenderShaderInterface)

 public:
  using ZGLOpenGLEffectShader::operator new;
  using ZGLOpenGLEffectShader::operator delete;
  explicit ZGLOpenGLDepthBlenderShader(ZGLOpenGLContext* context);
  void StoreUniforms(S3DCustomShader::UniformMap* map) override { m_parameters.Store(map); }
  void StoreUniformsTo(S3DRenderContextInterface* context) override { m_parameters.StoreTo(context); }
  // A null image sets none and the scale (1, 1).
  int SetDepthImage(ZGLImageObject* image) override;
  int SetFocusDepth(double depth) override;
  // Two separate ranges let the near side and the far side of the focus differ in width.
  int SetFocusRange(double nearRange, double farRange) override;
  int SetPerspectiveDepth(double m22, double m23) override;
};

// Light, surface, air, matrix and images are set by independent calls, so changing the light alone
// doesn't require passing the images again.
class ZORVIK_API ZGLOpenGLDelayLightShader : public ZGLOpenGLEffectShader, public S3DDelayLightShaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLDelayLightShader, ZGLOpenGLEffectShader, S3DDelayLightShaderInterface)

 public:
  using ZGLOpenGLEffectShader::operator new;
  using ZGLOpenGLEffectShader::operator delete;
  explicit ZGLOpenGLDelayLightShader(ZGLOpenGLContext* context);
  void StoreUniforms(S3DCustomShader::UniformMap* map) override { m_parameters.Store(map); }
  void StoreUniformsTo(S3DRenderContextInterface* context) override { m_parameters.StoreTo(context); }
  int SetLight(const S3DLightEntry& light) override;
  int SetReflectance(float diffusion, float specular) override;
  int SetAirScattering(float scattering, float unit) override;
  int SetSamplePerspective(const float* matrix) override;
  // The array is const but the images it points to are not. Its length comes from count alone, and
  // the depth image is passed apart and isn't part of that count.
  int SetSourceImages(ZGLImageObject* const* images, unsigned count, ZGLImageObject* depth) override;
};

// Takes two sets of inputs, each a matrix plus images with a depth image: the ordinary set and the
// 3-way set.
class ZORVIK_API ZGLOpenGLSSGISamplingShader : public ZGLOpenGLEffectShader, public S3DSSGISamplerInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLSSGISamplingShader, ZGLOpenGLEffectShader, S3DSSGISamplerInterface)

 public:
  using ZGLOpenGLEffectShader::operator new;
  using ZGLOpenGLEffectShader::operator delete;
  explicit ZGLOpenGLSSGISamplingShader(ZGLOpenGLContext* context);
  void StoreUniforms(S3DCustomShader::UniformMap* map) override { m_parameters.Store(map); }
  void StoreUniformsTo(S3DRenderContextInterface* context) override { m_parameters.StoreTo(context); }
  int SetReach(float reach, float reachByZ) override;
  int SetAOSamplingCount(int count) override;
  int SetGISamplingCount(int count) override;
  int SetDiffusionLuminousness(float luminousness) override;
  int SetSamplePerspective(const float* matrix) override;
  int SetSourceImages(ZGLImageObject* const* images, unsigned count, ZGLImageObject* depth) override;
  // Carries only the switch. The matrix and the images of the 3-way set come through the two
  // setters below, so turning it on supplies neither.
  int Enable3WayMapping(bool with) override;
  int Set3WayPerspective(const float* matrix) override;
  int Set3WayImages(ZGLImageObject* const* images, unsigned count, ZGLImageObject* depth) override;
};

// Unlike the sampling shader, its source images come without a separate depth image.
class ZORVIK_API ZGLOpenGLSSGIComposerShader : public ZGLOpenGLEffectShader, public S3DSSGIComposerInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLSSGIComposerShader, ZGLOpenGLEffectShader, S3DSSGIComposerInterface)

 public:
  using ZGLOpenGLEffectShader::operator new;
  using ZGLOpenGLEffectShader::operator delete;
  explicit ZGLOpenGLSSGIComposerShader(ZGLOpenGLContext* context);
  void StoreUniforms(S3DCustomShader::UniformMap* map) override { m_parameters.Store(map); }
  void StoreUniformsTo(S3DRenderContextInterface* context) override { m_parameters.StoreTo(context); }
  int SetSamplingScale(float x, float y) override;
  int SetBlend(float ao, float gi) override;
  // A pointer to 32-bit integers without a count; the caller must know how many are read.
  int SetAOShadeColor(const uint32_t* rgb) override;
  int SetSourceImages(ZGLImageObject* const* images, unsigned count) override;
};

// VariantFlags is static, so the flags can be had before an instance exists. They follow the
// settings at the time of the call, so a value kept from earlier can differ after the settings
// change.
class ZORVIK_API ZGLOpenGLSimpleWaterShader : public ZGLOpenGLEffectShader, public S3DSimpleWaterShaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLSimpleWaterShader, ZGLOpenGLEffectShader, S3DSimpleWaterShaderInterface)

 public:
  using ZGLOpenGLEffectShader::operator new;
  using ZGLOpenGLEffectShader::operator delete;
  explicit ZGLOpenGLSimpleWaterShader(ZGLOpenGLContext* context);
  void StoreUniforms(S3DCustomShader::UniformMap* map) override { m_parameters.Store(map); }
  void StoreUniformsTo(S3DRenderContextInterface* context) override { m_parameters.StoreTo(context); }
  int SetWaves(const WaveParameters& parameters) override;
  // Two arrays without counts; each must be as long as the implementation reads.
  int SetWaveTime(const float* times, const float* bumpTimes) override;
  // The variant flags of its description for the current "opengl" settings.
  static int32_t VariantFlags();
};

// Mosaic: the image in square cells (u_vMosaicSize in texture units).
class ZORVIK_API ZGLOpenGLSimpleMosaicShader : public ZGLOpenGLEffectShader {
  // No interface is inherited here, hence no using lines and no store overrides as in the classes
  // above.
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLSimpleMosaicShader, ZGLOpenGLEffectShader)

 public:
  explicit ZGLOpenGLSimpleMosaicShader(ZGLOpenGLContext* context);
  // Not virtual, so a caller needs this concrete type. In texture units a cell of 16 pixels in an
  // 800 × 400 image is 16 / 800 = 0.02 wide and 16 / 400 = 0.04 high: square cells need unequal x
  // and y unless the image is square.
  int SetMosaicSize(float x, float y);
};

// Wire frames: each triangle's edges as lines, in the vertex colour (the
// UV form draws the triangles where their texture coordinates lie).
class ZORVIK_API ZGLOpenGLSimpleTriangle2LineShader : public ZGLOpenGLEffectShader {
  // Declares no setters of its own; one triangle yields three edges.
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLSimpleTriangle2LineShader, ZGLOpenGLEffectShader)

 public:
  explicit ZGLOpenGLSimpleTriangle2LineShader(ZGLOpenGLContext* context);
};

class ZORVIK_API ZGLOpenGLSimpleTriangle2UVLineShader : public ZGLOpenGLEffectShader {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLSimpleTriangle2UVLineShader, ZGLOpenGLEffectShader)

 public:
  explicit ZGLOpenGLSimpleTriangle2UVLineShader(ZGLOpenGLContext* context);
};

// The 5 × 5 depth filter over a layered depth image, a compute shader.
class ZORVIK_API S3DOpenGLShadowmapDepthFilter5x5Shader : public ZGLOpenGLComputeShader,
                                                           public S3DShadowmapDepthFilter5x5Interface {
  // Derives from the compute shader class and not from ZGLOpenGLEffectShader, so it has to bring
  // its own table, getter and DeclareUniforms.
  VKL_DECLARE_RUNTIME_CLASS(S3DOpenGLShadowmapDepthFilter5x5Shader, ZGLOpenGLComputeShader,
                            S3DShadowmapDepthFilter5x5Interface)

 public:
  using ZGLOpenGLComputeShader::operator new;
  using ZGLOpenGLComputeShader::operator delete;
  explicit S3DOpenGLShadowmapDepthFilter5x5Shader(ZGLOpenGLContext* context);
  void DeclareUniforms() override;
  void StoreUniforms(S3DCustomShader::UniformMap* map) override;
  // Empty: storing to a render context writes nothing for this filter. A caller that needs the
  // values must use the map form above.
  void StoreUniformsTo(S3DRenderContextInterface*) override {}
  // Results come back through the three references, and there is no status to report a failure.
  void GetDispatchSize(uint32_t& x, uint32_t& y, uint32_t& z) override;
  int SetInputImage(ZGLImageObject* image) override;
  int SetOutputImage(ZGLImageObject* image) override;
  // A 5 × 5 filter covers 25 samples, but the pointer itself tells no length.
  int SetKernel(const float* kernel) override;
  const ZGLShaderParameterTable& GetParameters() const { return m_parameters; }

  // The size and layer count of an image (its frames unless it is layered).
  static void ImageExtent(ZGLImageObject* image, int32_t& width, int32_t& height, int32_t& layers);

 private:
  ZGLShaderParameterTable m_parameters;
  // Null until an input is set, so code that uses it has to allow for that state; the same holds
  // for the output.
  ZGLImageObject* m_pInput = nullptr;
  ZGLImageObject* m_pOutput = nullptr;
};

}  // namespace ZorvikGL
