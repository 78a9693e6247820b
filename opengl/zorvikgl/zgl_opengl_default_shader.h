// ZorvikGL::ZGLOpenGLDefaultShader: the engine's uber-shader. One GLSL
// program draws every material, light, shadow map, morph, skinning and
// instancing combination by switching on uniforms; a build settles its
// variant (limits and #define switches) from the "opengl" settings and what
// the context offers, compiles with a fallback to fewer bones and no
// morphing, and keeps the locations of its attributes and uniforms for the
// renderers. The context builds it three times (non shading, Gouraud,
// Phong); the custom and effect shaders derive from it. A lit program
// keeps variants of itself compiled without the features a draw does not
// need (VariantFor).
//
// Every GL call runs on a thread on which the owning context is current.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "opengl/zorvikgl/zgl_opengl_default_shader_locations.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_variant.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "opengl/zorvikgl/zgl_opengl_shader_program.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_vertex_buffer.h"

namespace ZorvikGL {

struct S3DLightEntry;
struct S3DRenderMesh;
struct S3DShadowMapInfo;
struct S3DVertexPosition;
struct S3DVertexColorPair;
struct S2DVector;
class S3DRenderBuffer;
class S3DVertexBufferInterface;
class S3DVertexVariantBuffer;
struct S3DSurfaceAttribute;
struct ZGLPixelPair;
class S3DMaterial;

class ZORVIK_API ZGLOpenGLDefaultShader : public ZGLOpenGLShaderProgram {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLDefaultShader, ZGLOpenGLShaderProgram)

 public:
  explicit ZGLOpenGLDefaultShader(ZGLOpenGLContext* context);
  ~ZGLOpenGLDefaultShader() override;

  // Builds the program of a shading variant (ZGLDefaultShaderVariant::
  // shading*): 0, -1 when the multitexture, buffer-object or GLSL entry
  // points are missing (nothing changes then), else the result of the last
  // failed compile (the locations stay unfetched).
  int CreateProgram(int shading, S3DShaderBuildListener* listener);
  // The context's standard shader of index 0 (non shading), 1 (Gouraud)
  // or 2 (Phong): from the program-binary cache when it holds one this
  // context can load, else compiled and stored there; registered under its
  // name. False when it cannot be built. On the context's GL thread.
  static bool BuildStandardShader(ZGLOpenGLContext* context, int index);
  // The three (two or one when the context's switches leave the Gouraud or
  // Phong one out): the device hook of a context's start.
  static void BuildStandardShaders(ZGLOpenGLContext* context);
  // Fills the attribute and uniform location tables from the linked program.
  void GetLocations();
  // Also the program without shadow maps, when one was built.
  void DeleteProgram() override;

  // What a lit program can be built without. A software rasteriser runs
  // every branch of a program whatever its uniforms say, and every pass of
  // a loop its compiler unrolled, so a draw that needs less than all of
  // them goes through a variant compiled without the rest; the pictures
  // are the same, as a left-out feature is one whose uniforms would have
  // made its code do nothing. The fragment features leave code out of the
  // lighting and the surface, wherever the shading runs it.
  enum ProgramFeature : uint32_t {
    fragmentShadowMaps = 1,   // shadow-map lookups
    fragmentSurfaceMaps = 2,  // alpha, specular, occlusion, normal, height, luminous maps; environment, refraction
    fragmentPointLights = 4,  // point and spot lights (vector lights are always there)
    fragmentBackLight = 8,    // the material's back light
    fragmentSpecular = 16,    // specular highlights of the lights
    fragmentRimLight = 32,    // the material's rim light
    fragmentToon = 64,        // toon steps of the diffuse light
    fragmentFog = 128,        // distance fog
    fragmentAll = 255,
    // Morph targets, skinning, instance inputs and the vertex data texture:
    // lists from client memory draw rigid, one instance at the identity.
    vertexDeformation = 256,
    // The light slots past the first: the second; the third and fourth;
    // the fifth to eighth. A program without them lights only the slots
    // it keeps (the lights past them are left out of the loop).
    lightsTwo = 512,
    lightsFour = 1024,
    lightsEight = 2048,
    fragmentTexture = 4096,   // the material texture's lookup
    fragmentDeepness = 8192,  // deepness (a surface clearer where it faces the eye)
    // Trimming (fragments below half coverage dropped): a program that
    // may drop fragments has them shaded before the depth test.
    fragmentTrimming = 16384,
    // The outline's push of the surface along its normal (a normalize per
    // vertex): only outline passes and offset meshes move their vertices.
    vertexBorderOffset = 32768,
    featuresAll = 65535,
  };
  // The program of this one's shading built with only features (some of
  // featuresAll; a light slot kept keeps those before it): this full
  // program itself for all of them; else built on first use, on the GL
  // thread, and owned by the full program. Null for the non-shading
  // program, when the variant does not build (tried once) and for a
  // variant wanting shadow maps left out of a program built without any.
  ZGLOpenGLDefaultShader* VariantFor(uint32_t features);
  uint32_t GetFeatures() const { return m_nFeatures; }
  // The light slots a program of features lights (1, 2, 4 or 8), and the
  // light features that hold count lights.
  static int LightSlotsOf(uint32_t features);
  static uint32_t LightFeatures(int32_t count);
  bool IsShadowFree() const { return (m_nFeatures & fragmentShadowMaps) == 0; }
  // Whether the two are variants of one full program.
  bool IsTwinOf(const ZGLOpenGLDefaultShader& other) const { return &other != this && Full() == other.Full(); }
  // The features the program's state needs: point lights among the
  // uploaded lights and the slots they fill, fog switched on, the
  // renderer's toon switch, outline (trimmed and pushed out) and mesh
  // surface offset.
  uint32_t StateFeatures() const;
  // The features drawing material (either side) needs: surface maps, back
  // light, specular highlights, rim light, toon steps, the texture,
  // deepness and trimming (an outline's too, with its push); all of them,
  // the push and deformation
  // for none (the meshes of a buffer
  // bring their own materials and may be morphed, skinned or instanced).
  static uint32_t MaterialFeatures(const S3DMaterial* material);
  // The values the renderers write into a program (switches, outline,
  // overrides, environment and viewport images), taken over from from
  // when a renderer moves between a program and its shadow-free twin.
  void CopyRendererState(const ZGLOpenGLDefaultShader& from);

  // The base record plus the variant options.
  int StoreBinary(S3DShaderBinary* binary) override;
  // The base load, then the variant options and the locations. A record
  // built for other vertex-data-texture or shadow-depth switches than this
  // context wants gives 1 (the caller compiles instead).
  int LoadProgramBinary(const S3DShaderBinary* binary, S3DShaderBuildListener* listener) override;

  const ZGLDefaultShaderVariant& GetVariant() const { return m_variant; }
  // The headers the last compile attempt used.
  const ZGLDefaultShaderHeaders& GetHeaders() const { return m_headers; }

  // The light and shadow-map limits of the GLSL arrays.
  static constexpr int kLightSlots = 8;
  static constexpr int kShadowMapSlots = 12;
  static constexpr int kTextureGroups = 10;

  // Makes the program current and every uniform and cache its start value:
  // 0, or 1 when there is no program.
  int BeginRendering();
  // The projection (rows; uploaded transposed) and the screen values the
  // outline and level of detail read (z: the screen distance).
  void SetPerspectiveMatrix(const S4DMatrix& matrix) override;
  void SetScreenParameters(float x, float y, float z) override;
  // The camera with its inverse (all zeros when singular) and their
  // rotation parts.
  virtual void SetCameraMatrix(const S4DMatrix& matrix);
  // The model-view matrix; a nonzero low byte of invert turns the normals
  // round (mirrored geometry).
  void SetModelViewMatrix(const S4DMatrix& matrix, uint32_t invert) override;
  // The light block from the renderer's entries: ambient sums, up to eight
  // vector, point and spot lights, fog entries after the counted lights.
  void SetLights(const S3DLightEntry* entries, unsigned count);
  void StoreLight(int slot, const S3DLightEntry& entry);
  // Binds at most two distinct shadow images (units 1 and 4) and uploads
  // the shadow-map block of up to twelve maps; reads the light slots of
  // the last SetLights. The programs read layered images: a flat image is
  // copied into a layered texture of one layer kept for its unit. Each map's second image (subImages may be null:
  // none) is kept with its entry for the programs that read one.
  void SetShadowMaps(unsigned count, const S4DMatrix* matrices, const int32_t* lightIndices,
                     const S3DShadowMapInfo* infos, ZGLImageObject* const* images,
                     ZGLImageObject* const* subImages = nullptr);
  // The second image kept with shadow-map entry k; null for none, for an
  // entry left disabled and for k out of range.
  ZGLImageObject* GetShadowSubImage(int k) const;

  // Applies one side of a material with its flags changed to
  // (flags & ~clear) | set; null releases every texture group. Nothing is
  // called on GL for the side and flags applied last.
  void ApplyMaterial(const S3DMaterial* material, bool backSide, uint32_t clearFlags, uint32_t clearFlags2,
                     uint32_t setFlags, uint32_t setFlags2);
  // Forgets which material was applied last without changing anything on
  // GL: the next ApplyMaterial sets every value again, and GL sees only
  // those that differ (a texture still bound stays bound). For a caller
  // whose materials are copies that may reuse an address (the cache key);
  // releasing the textures instead would switch the texture off and on
  // again for every draw.
  void ForgetAppliedMaterial();
  // Distance fog on or off (its colour and range stay). The program is
  // shared by every renderer of its context: one that draws without fog
  // turns it off, as another may have left it on.
  void SetFogEnabled(bool enabled);
  // A per-object colour multiplier and adder (null: none) and transparency
  // 0 (opaque) to 256.
  void SetEffectColor(const ZGLPixelPair* effect, uint32_t transparency);
  // The outline pass: normals turned round, the surface pushed out by
  // distance-dependent width and drawn in the border colour.
  void SetOffsetBorderPass(float distance, bool on, const ZGLPixelPair& effect, const S3DSurfaceAttribute& surface);

  // The texture groups: each binds its image (or releases itself) and
  // returns the texture record bound, or null.
  ZGLOpenGLTextureBuffer::GLResource* BindMaterialTexture(ZGLImageObject* image, const int32_t* offset,
                                                          uint32_t flags, uint32_t flags2);
  ZGLOpenGLTextureBuffer::GLResource* BindLuminousTexture(int unit, ZGLImageObject* image, int slot, uint32_t flags,
                                                          uint32_t flags2, float application);
  ZGLOpenGLTextureBuffer::GLResource* BindEnvironmentTexture(int unit, ZGLImageObject* image, int mode,
                                                             bool smoothing, const float (*matrix)[4]);
  ZGLOpenGLTextureBuffer::GLResource* BindRefractionTexture(int unit, ZGLImageObject* image, int mode,
                                                            bool smoothing, const float (*matrix)[4], float ratio);
  ZGLOpenGLTextureBuffer::GLResource* BindViewportDepthTexture(int unit, ZGLImageObject* image, bool smoothing);
  ZGLOpenGLTextureBuffer::GLResource* BindNormalTexture(int unit, ZGLImageObject* image, int slot, uint32_t flags,
                                                        uint32_t flags2, float application);
  ZGLOpenGLTextureBuffer::GLResource* BindHeightTexture(int unit, ZGLImageObject* image, int slot, uint32_t flags,
                                                        uint32_t flags2, float height);
  ZGLOpenGLTextureBuffer::GLResource* BindAlphaTexture(int unit, ZGLImageObject* image, int slot, uint32_t flags,
                                                       uint32_t flags2, float coefficient, float base);
  ZGLOpenGLTextureBuffer::GLResource* BindSpecularTexture(int unit, ZGLImageObject* image, uint32_t enabling,
                                                          uint32_t flags, uint32_t flags2);
  ZGLOpenGLTextureBuffer::GLResource* BindGlobalAOTexture(int unit, ZGLImageObject* image, uint32_t flags,
                                                          uint32_t flags2);
  // What sets one texture group apart from the common form of binding.
  struct GroupBinding;
  // Units for sampler elements: 2, 3, then 5 onwards (0, 1 and 4 are the
  // main texture's and the shadow maps').
  uint32_t GetTextureUnit(uint32_t samplerIndex) const override;
  // The texture target the program's material lookup reads (GL_TEXTURE_2D,
  // or GL_TEXTURE_3D or GL_TEXTURE_2D_ARRAY for a program built for volume
  // or layered material textures), and the unit its texture goes to: 0, or
  // for a volume or layered lookup a unit past the material groups' (GL
  // refuses to draw while samplers of two types name one unit, and the
  // flat samplers wait on 0).
  uint32_t GetMaterialTextureTarget() const { return m_materialLookup.target; }
  int GetMaterialTextureUnit() const;

  // ---- geometry and draw calls
  // What one mesh's draw found out before its passes.
  struct DrawState {
    bool vertexArrayBound;
    bool vertexTextureUsed;
    bool instancedTexture;
    ZGLOpenGLVertexBuffer::GLResource* record;
    const ZGLOpenGLVertexBuffer::MeshLayout* layout;
    S3DRenderMesh* mesh;
    ZGLImage* vertexTexture;
    unsigned meshIndex;
    uint32_t instanceCount;
    const S4DMatrix* instanceMatrices;
    const ZGLPixelPair* instanceColors;
    S3DVertexVariantBuffer* const* variants;
  };
  // Forgets the applied material and unbinds the vertex buffer's arrays.
  void BeginUse() override;
  void ReleaseMaterial() override;
  // Geometry in client memory (positions, normals: four floats a vertex;
  // coordinates two; colour pairs; 32-bit indices or null). 0; 3 without
  // positions or with an index at or past vertexCount (or, without
  // indices, more entries than vertices), nothing drawn; 1 for indices
  // above 65535 on a context of 16-bit indices.
  int DrawPrimitives(uint32_t renderFlags, int32_t kind, uint32_t indexCount, uint32_t vertexCount,
                     const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                     const S2DVector* textureCoordinates, const S3DVertexColorPair* colors, const uint32_t* indices);
  // The same for indices the caller has checked against vertexCount (a
  // renderer checks a list once, however many passes draw it).
  int DrawFittingPrimitives(uint32_t renderFlags, int32_t kind, uint32_t indexCount, uint32_t vertexCount,
                            const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                            const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                            const uint32_t* indices);
  // Meshes first to end (negative: all) of a render buffer under the
  // model-view (16 doubles, rows), an effect colour and transparency, drawn
  // once or for each of instanceCount instances (matrices after the
  // model-view, colour pairs, variant buffers each possibly null). 0, or 1
  // when the buffer has no GL record for the context.
  int DrawRenderBuffer(const double* modelView, const ZGLPixelPair* effect, uint32_t transparency,
                       S3DVertexBufferInterface* buffer, unsigned first, int end, uint32_t instanceCount,
                       const S4DMatrix* instanceMatrices, const ZGLPixelPair* instanceColors,
                       S3DVertexVariantBuffer* const* variants);
  void PrepareVertexStreams(DrawState& state, S3DRenderBuffer* buffer, ZGLOpenGLVertexBuffer* device,
                            unsigned meshIndex, unsigned meshCount, ZGLOpenGLVertexBuffer::GLResource* record,
                            const ZGLOpenGLVertexBuffer::MeshLayout& layout, S3DRenderMesh* mesh,
                            uint32_t instanceCount, const S4DMatrix* matrices, const ZGLPixelPair* colors,
                            S3DVertexVariantBuffer* const* variants);
  void DrawEntry(DrawState& state, uint32_t mode, uint32_t indexCount, uint32_t indexOffset);
  void SetVertexAttributes(const ZGLOpenGLVertexBuffer::GLResource& record,
                           const ZGLOpenGLVertexBuffer::MeshLayout& layout, const S3DRenderMesh& mesh, int32_t targetA,
                           int32_t targetB, uint32_t bones);
  void SetInstanceAttributes(ZGLOpenGLVertexBuffer::GLResource& record);
  void SetBoneMatrices(const S3DRenderMesh& mesh);
  void BindVertexTexture(const ZGLOpenGLVertexBuffer::MeshLayout& layout, ZGLImageObject* image, bool instanced);
  void ReleaseVertexTexture();
  void UploadMorphWeights(ZGLImageObject* image, unsigned meshIndex, const ZGLOpenGLVertexBuffer::MeshLayout& layout,
                          S3DVertexVariantBuffer* const* variants, uint32_t count);
  void UploadBoneInstances(ZGLImageObject* image, unsigned meshIndex, const ZGLOpenGLVertexBuffer::MeshLayout& layout,
                           S3DVertexVariantBuffer* const* variants, uint32_t count);
  void DisableAttributeGroups();
  // One instance at the identity as the instance inputs' constants.
  void SetInstanceConstants();
  const S3DVertexColorPair* GetDefaultColors(uint32_t count);
  const uint16_t* GetShortIndices(const uint32_t* indices, uint32_t count);
  // Whether the context takes only 16-bit indices and some index is wider.
  bool NarrowIndicesRefused(const uint32_t* indices, uint32_t indexCount) const;
  // The leading bones a draw skips: whole groups of four full-weight bones.
  static uint32_t SkippedBones(const S3DRenderMesh& mesh);
  const SSystem::SArray<uint16_t>& GetShortIndexScratch() const { return m_arrayShortIndices; }

  // The slot each entry of the last SetLights took, or -1.
  const SSystem::SArray<int32_t>& GetLightSlotMap() const { return m_arrayLightSlots; }
  const S4DMatrix& GetPerspectiveMatrix() const { return m_matPerspective; }
  const S4DMatrix& GetCameraMatrix() const { return m_matCamera; }
  const S4DMatrix& GetModelViewMatrix() const { return m_matModelView; }
  const float* GetScreenParameters() const { return m_screenParameters; }

  int32_t m_attributeLocations[ZGLDefaultShaderAttribute::count];
  int32_t m_uniformLocations[ZGLDefaultShaderUniform::count];

  // Written by the renderers (see ApplyMaterial).
  struct RenderSwitches {
    bool textureSmoothing = true;
    bool depthNoWrite = false;
    bool toon = false;
    bool offsetBorder = false;
    bool noOffsetBorder = false;
    bool meshSurfaceOffset = false;
    bool emissiveTarget = false;
    // The renderer sets the blend of what it draws (its 2D planes):
    // materials applied meanwhile leave it alone.
    bool rendererBlend = false;
    // The lists drawn carry the engine's colour pairs, whose untextured
    // lists paint flat (the renderer sets it around its 3D draws).
    bool colourPairs = false;
  } m_switches;
  uint32_t m_rgbBorderColor = 0;
  float m_fpBorderCoefficientA = 0.0f;
  float m_fpBorderCoefficientB = 1.0f;
  // Overrides of the renderers; after a change the next material applies
  // again even when it is the one applied last.
  enum : int { faceCullingDefault = 0, faceCullingBack = 1, faceCullingFront = 2, faceCullingNo = 3 };
  enum : int {
    depthMaskDefault = 0,
    depthMaskEnable = 1,
    depthMaskNoWrite = 2,
    depthMaskNoWriteGT = 3,
    depthMaskNoTest = 4
  };
  enum : int {
    blendDefault = 0,
    blendProductedSrc = 1,
    blendAdd = 2,
    blendUnproductedSrc = 3,
    blendCopy = 4,
    blendDstMasked = 5,
    blendMulColor = 6
  };
  int32_t m_faceCulling = faceCullingDefault;
  int32_t m_depthMask = depthMaskDefault;
  int32_t m_blendMode = blendDefault;
  // The global environment image, the viewport images and their modes
  // (environment-map kind + 1: hemisphere, sphere, cube, viewport).
  ZGLImageObject* m_pGlobalEnvironment = nullptr;
  int32_t m_nGlobalEnvironmentMode = 0;
  float m_matEnvironment[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  ZGLImageObject* m_pViewportDepth = nullptr;
  ZGLImageObject* m_pViewport = nullptr;
  int32_t m_nViewportMode = 0;
  float m_fpViewportParameter = 1.0f;

 protected:
  // The variant and headers a derived shader builds its own program with.
  ZGLDefaultShaderVariant& ChangeVariant() { return m_variant; }
  ZGLDefaultShaderHeaders& ChangeHeaders() { return m_headers; }

  // What one uniform was last given (a vector's first elements).
  struct UniformCache {
    float v[4];
  };
  // The light block as the GLSL arrays take it.
  struct LightBlock {
    float ambient[3];
    float ambientMul[3];
    int32_t count;
    int32_t types[kLightSlots];
    float colors[kLightSlots][3];
    float brightness[kLightSlots];
    float attenuation[kLightSlots];
    float positions[kLightSlots][3];
    float directions[kLightSlots][3];
    float angles[kLightSlots];
    float gradations[kLightSlots];
  };
  struct ShadowBlock {
    int32_t slot[kShadowMapSlots];
    int32_t unit[kShadowMapSlots];
    int32_t layer[kShadowMapSlots];
    int32_t moments[kShadowMapSlots];  // 1: the image holds depth and its square
    S4DMatrix perspective[kShadowMapSlots];
    S4DMatrix modelView[kShadowMapSlots];
    float texel[kShadowMapSlots][2];
    float fixGap[kShadowMapSlots];
    float varGap[kShadowMapSlots];
    ZGLImageObject* subImage[kShadowMapSlots];
  };

  // Uploads (with the GL error check named after the uniform) that also
  // set the cache; the Cached forms upload only a changed value.
  void Uniform1i(int uniform, int32_t value);
  void Uniform1f(int uniform, float value);
  void Uniform2f(int uniform, float x, float y);
  void Uniform3f(int uniform, float x, float y, float z);
  void UniformRGB(int uniform, uint32_t rgb) { Uniform3f(uniform, Red(rgb), Green(rgb), Blue(rgb)); }
  bool CachedUniform1i(int uniform, int32_t value);
  bool CachedUniform1f(int uniform, float value);
  bool CachedUniform2f(int uniform, float x, float y);
  bool CachedUniform3f(int uniform, float x, float y, float z);
  void UniformMatrix4(int uniform, const S4DMatrix& matrix);
  // The upper-left 3 × 3 of matrix as the GLSL mat3 (rows to rows).
  void UniformRotation(int uniform, const S4DMatrix& matrix);
  void UploadShadowTable(const int32_t (&table)[kShadowMapSlots]);
  // Unbinds whatever the context's table records on unit and forgets it.
  void UnbindTextureUnit(int unit);
  static float Red(uint32_t rgb) { return float((rgb >> 16) & 0xFF) / 255.0f; }
  static float Green(uint32_t rgb) { return float((rgb >> 8) & 0xFF) / 255.0f; }
  static float Blue(uint32_t rgb) { return float(rgb & 0xFF) / 255.0f; }

  // One texture group's binding.
  struct TextureGroup {
    int32_t unit = -1;
    uint32_t target = 0x0DE1;  // GL_TEXTURE_2D
    ZGLImageObject* image = nullptr;
    ZGLOpenGLTextureBuffer::GLResource* texture = nullptr;
    uint32_t name = 0;  // the GL texture bound, as the resource named it then
    ZGLImageRect rect{};
    int32_t baseX = 0;
    int32_t baseY = 0;
  };
  enum : int {
    groupMaterial,
    groupLuminous,
    groupEnvironment,
    groupRefraction,
    groupViewportDepth,
    groupNormal,
    groupHeight,
    groupAlpha,
    groupSpecular,
    groupGlobalAO
  };
  // Changed when anything was unbound.
  bool ReleaseTextureGroup(TextureGroup& group, int unit);
  void SetSamplerParameters(bool smooth, bool mipmapped, bool repeat, uint32_t target);
  void ForgetTextureGroups();
  void UploadMaterialStartValues();

  UniformCache m_uniformCache[ZGLDefaultShaderUniform::count];
  TextureGroup m_groups[kTextureGroups];
  const S3DSurfaceAttribute* m_pAppliedSurface = nullptr;
  uint32_t m_nAppliedFlags = uint32_t(-1);
  uint32_t m_nAppliedFlags2 = uint32_t(-1);
  bool m_bAppliedBackSide = false;
  uint32_t m_nAppliedOverrides = 0;
  uint32_t m_rgbEffectMul = 0xFFFFFF;
  uint32_t m_rgbEffectAdd = 0;
  uint32_t m_nEffectTransparency = 0;
  float m_matEnvironmentCache[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  LightBlock m_lights{};
  SSystem::SArray<int32_t> m_arrayLightSlots;
  ShadowBlock m_shadows{};
  // Per shadow unit: the layered copy of a flat shadow texture, its format and size.
  struct ShadowLayerCopy {
    uint32_t texture = 0;
    int32_t format = 0, width = 0, height = 0;
  };
  ShadowLayerCopy m_shadowLayerCopies[2];
  bool m_bShadowTableLive = true;
  ZGLMaterialTextureLookup m_materialLookup{0x0DE1, -1};  // GL_TEXTURE_2D
  float m_fpMaterialTextureZ = 0.0f;  // last uploaded (a new program holds 0; NaN: not known)
  S4DMatrix m_matPerspective;
  S4DMatrix m_matCamera;
  S4DMatrix m_matModelView;
  // Whether the two matrices above are what the program holds: a matrix
  // set again unchanged reaches GL no more (the driver would copy the
  // program's uniforms for the next draw).
  bool m_bPerspectiveUploaded = false;
  bool m_bModelViewUploaded = false;
  float m_screenParameters[3] = {0.0f, 0.0f, 0.0f};
  float m_fpInverseNormal = 1.0f;
  // Vertex, morph, four bone-weight and instancing attribute groups.
  bool m_attributeGroupsEnabled[7] = {};
  // The scratch of the draw calls, kept between draws.
  SSystem::SArray<S3DVertexPosition> m_arrayGeneratedNormals;
  SSystem::SArray<S3DVertexColorPair> m_arrayDefaultColors;
  SSystem::SArray<uint16_t> m_arrayShortIndices;
  SSystem::SArray<float> m_arrayMorphRecords;
  SSystem::SArray<float> m_arrayBoneRotations;
  SSystem::SArray<float> m_arrayBoneTranslations;
  ZGLImageObject* m_pVertexTexture = nullptr;
  int32_t m_nVertexTextureUnit = -1;

 private:
  int CompileVariant(int shading, S3DShaderBuildListener* listener);
  void UploadStartValues();
  ZGLOpenGLTextureBuffer::GLResource* BindGroup(TextureGroup& group, int unit, ZGLImageObject* image, bool enabled,
                                                const GroupBinding& binding);
  void SetMaterialBlend(uint32_t flags2);
  void UploadEnvironmentMatrix(const float (*matrix)[4]);
  // Gives sampler (a cube map when cube) the unit and parks the other
  // environment samplers where no sampler of another type points.
  void PointEnvironmentSamplers(bool cube, int sampler, int unit);
  void ApplyCulling(bool backSide, uint32_t flags);
  void ApplyDepth(uint32_t flags);
  void ApplyMaterialFactors(const S3DSurfaceAttribute& surface, uint32_t flags, uint32_t flags2);
  void ApplyMaterialTextures(const S3DMaterial& material, bool backSide, uint32_t flags, uint32_t flags2);
  // The third coordinate of a volume or layered lookup from the material's
  // sub-texture z (counted in slices or layers from 0): the place across
  // the bound volume's depth, or the layer.
  void UploadMaterialTextureZ(const S3DMaterial& material);
  void ComputeShadowEntry(int k, const S4DMatrix& matrix, const S3DShadowMapInfo& info,
                          const ZGLOpenGLTextureBuffer::GLResource& texture, const ZGLImageRect& rect);
  // Binds the shadow texture on the active unit (which) as a layered one:
  // false when a flat texture could not be copied into one.
  bool BindShadowLayers(int which, const ZGLOpenGLTextureBuffer::GLResource& texture);
  // The layered copy of a flat shadow texture for unit which (0 for unit 1,
  // 1 for unit 4), made on the active unit; 0 when it cannot be made.
  uint32_t CopyShadowToLayers(int which, uint32_t flat);
  void DeleteShadowLayerCopies();
  void ResetShadowUnits();
  // Unbinds the vertex buffer whose buffers the context has bound.
  void UnbindVertexBuffer();
  // The instanced, per-instance or single draw of the bound streams.
  void IssueDraw(const DrawState& state, uint32_t mode, uint32_t indexCount, uint32_t indexOffset, uint32_t instances);
  void DrawThroughVertexTexture(DrawState& state, uint32_t mode, uint32_t indexCount, uint32_t indexOffset);
  void DrawEachInstance(DrawState& state, uint32_t mode, uint32_t indexCount, uint32_t indexOffset);
  // CPU deformation of a mesh into its record's base streams.
  void DeformOnCPU(S3DRenderBuffer* buffer, ZGLOpenGLVertexBuffer::GLResource* record,
                   const ZGLOpenGLVertexBuffer::MeshLayout& layout, S3DRenderMesh* mesh, bool morph);
  void SetAttributeGroup(int group, const int* attributes, int count);

  ZGLDefaultShaderVariant m_variant;
  ZGLDefaultShaderHeaders m_headers;
  int m_nShading = -1;  // the shading variant built (-1: none yet)
  const ZGLOpenGLDefaultShader* Full() const { return m_pFull != nullptr ? m_pFull : this; }
  uint32_t m_nFeatures = featuresAll;
  // The full program of a variant (null on the full program itself).
  ZGLOpenGLDefaultShader* m_pFull = nullptr;
  // The variants of a full program by their features: one entry for each
  // tried, null where it did not build.
  std::map<uint32_t, std::unique_ptr<ZGLOpenGLDefaultShader>> m_variants;
  bool m_bFogEnabled = false;
};

}  // namespace ZorvikGL
