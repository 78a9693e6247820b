// The default shader's program: the variant a build settles on, the source
// pieces of each shading variant, the compile with its fallback to fewer
// bones and no morphing, the variant kept with a program binary, and the
// location tables.
#include "opengl/zorvikgl/zgl_opengl_default_shader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/system/s_platform_services.h"
#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/s3d_shader_binary_library.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_default_shader_source.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"

namespace ZorvikGL {

// Builds the default shader's programs, hands out reduced variants of them and keeps them in the
// program binary cache. BuildStandardShader first tries a cached binary and otherwise lets
// CreateProgram assemble defines, compile and fall back to smaller variants. A full program owns
// its reduced variants in a map keyed by feature mask, and VariantFor compiles each on first
// request. The feature mask, the variant and the headers are shared state: the mask must be set
// before CreateProgram, and locations are read again after every successful link or load.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLDefaultShader, "ZorvikGL::ZGLOpenGLDefaultShader", ZGLOpenGLShaderProgram)

namespace {

// The pieces after the header of each stage, by letter.
struct DefaultShaderPieceLists {
  const char* vertex;
  const char* geometry;  // only with a geometry stage
  const char* fragment;
};

// Gives the letter lists for a shading value. Phong is tested first, so it wins when both bits are
// set. The last letter of the vertex and fragment lists is the stage's entry piece.
DefaultShaderPieceLists DefaultShaderLetters(int shading) {
  if ((shading & ZGLDefaultShaderVariant::shadingPhong) != 0) {
    return {"ABCDE", "G", "AFCHIJKOL"};
  }
  if ((shading & ZGLDefaultShaderVariant::shadingGouraud) != 0) {
    return {"BCIKDM", "", "FCHIJON"};
  }
  return {"BCDM", "", "FCHON"};
}

// A stage's pieces: its header, then the letters' texts.
void DefaultShaderStage(const std::string& header, const char* letters, std::vector<ShaderSourcePiece>& out);

// The switches that leave out what features lacks (deformation aside: the
// variant's assembly leaves it out).
SSystem::SString FeatureDefines(uint32_t features) {
  using S = ZGLOpenGLDefaultShader;
  static constexpr struct {
    uint32_t feature;
    const char16_t* defines;
  } kLeftOut[] = {
      {S::fragmentShadowMaps, u"#define _DISABLE_SHADOWMAPPING 1\r\n"},
      {S::fragmentSurfaceMaps,
       u"#define _DISABLE_ALPHA_MAPPING 1\r\n#define _DISABLE_SPECULAR_TEXTURE 1\r\n"
       u"#define _DISABLE_LIGHTMAP_AO_TEXTURE 1\r\n#define _DISABLE_NORMAL_TEXTURE 1\r\n"
       u"#define _DISABLE_HEIGHT_TEXTURE 1\r\n#define _DISABLE_LUMINOUS_TEXTURE 1\r\n"
       u"#define _DISABLE_ENVIRONMENT_MAPPING 1\r\n"},
      {S::fragmentPointLights, u"#define _DISABLE_POINT_LIGHTS 1\r\n"},
      {S::fragmentBackLight, u"#define _DISABLE_BACK_LIGHT 1\r\n"},
      {S::fragmentSpecular, u"#define _DISABLE_SPECULAR_LIGHT 1\r\n"},
      {S::fragmentRimLight, u"#define _DISABLE_RIM_LIGHT 1\r\n"},
      {S::fragmentToon, u"#define _DISABLE_TOON_SHADING 1\r\n"},
      {S::fragmentFog, u"#define _DISABLE_FOG 1\r\n"},
      {S::fragmentTexture, u"#define _DISABLE_MATERIAL_TEXTURE 1\r\n"},
      {S::fragmentDeepness, u"#define _DISABLE_DEEPNESS 1\r\n"},
      {S::fragmentTrimming, u"#define _DISABLE_TRIMMING 1\r\n"},
      {S::vertexBorderOffset, u"#define _DISABLE_BORDER_OFFSET 1\r\n"},
  };
  SSystem::SString defines;
  // The table is written in the negative: a line is added for each feature bit that is missing, so
  // the full mask adds none of them.
  for (const auto& entry : kLeftOut) {
    if ((features & entry.feature) == 0) {
      defines += entry.defines;
    }
  }
  // A mask with lightsFour but not lightsEight gives 4 slots and writes a limit of 4. The full
  // count needs no line.
  const int slots = ZGLOpenGLDefaultShader::LightSlotsOf(features);
  if (slots < ZGLOpenGLDefaultShader::kLightSlots) {
    SSystem::SString line;
    line.Format(u"#define _LIMIT_LIGHT_COUNT %d\r\n", slots);
    defines += line;
  }
  return defines;
}

// A variant's features as the full program's table keeps them: a light
// slot kept keeps the slots before it.
uint32_t CanonicalFeatures(uint32_t features) {
  using S = ZGLOpenGLDefaultShader;
  features &= S::featuresAll;
  // Goes from the largest group down so that one bit fills in all below it: lightsEight alone
  // becomes eight, four and two. Without this, masks with equal light counts would be different
  // keys and be compiled twice.
  if ((features & S::lightsEight) != 0) {
    features |= S::lightsFour;
  }
  if ((features & S::lightsFour) != 0) {
    features |= S::lightsTwo;
  }
  return features;
}

}  // namespace

ZGLOpenGLDefaultShader::ZGLOpenGLDefaultShader(ZGLOpenGLContext* context)
    : ZGLOpenGLShaderProgram(context),
      m_matPerspective{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
      m_matCamera(m_matPerspective),
      m_matModelView(m_matPerspective) {
  // In GL -1 means no such location, and uniform calls on it are ignored, so the tables can be
  // used before a program is linked.
  for (int32_t& location : m_attributeLocations) {
    location = -1;
  }
  for (int32_t& location : m_uniformLocations) {
    location = -1;
  }
  // Nothing uploaded yet: every first value differs.
  for (UniformCache& cache : m_uniformCache) {
    cache = {{NAN, NAN, NAN, NAN}};
  }
  for (int32_t& slot : m_shadows.slot) {
    slot = -1;
  }
}

ZGLOpenGLDefaultShader::~ZGLOpenGLDefaultShader() = default;

int ZGLOpenGLDefaultShader::CreateProgram(int shading, S3DShaderBuildListener* listener) {
  if (!zglHasEntryGroup(ZGLOpenGLEntryGroup::Multitexture) || !zglHasEntryGroup(ZGLOpenGLEntryGroup::BufferObject) ||
      !zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject)) {
    return -1;
  }
  m_nShading = shading;
  m_headers = ZGLDefaultShaderHeaders{};
  ZGLDefaultShaderTarget target = ZGLDefaultShaderTarget::Of(*GetContext());
  ZGLDefaultShaderSettings settings = GetOpenGLSettings().defaultShader;
  // A variant without deformation draws rigid meshes, so instancing, bones and morphing go. The
  // first two are changed in the local target and settings before Assemble reads them; morphing is
  // taken out afterwards, as that edits the assembled defines.
  const bool rigid = (m_nFeatures & vertexDeformation) == 0;
  if (rigid) {
    target.instancingEntryPoints = false;
    target.multiVariantDraw = false;
    settings.limitBone = 0;
  }
  m_variant.Assemble(shading, target, settings, m_headers);
  if (rigid) {
    m_variant.LeaveOutMorphing(m_headers.defines);
  }
  // Keeps the recorded limit in step with the light count that FeatureDefines writes: a limit of 8
  // with a mask of four slots becomes 4.
  m_variant.lightLimit = std::min<uint32_t>(m_variant.lightLimit, uint32_t(LightSlotsOf(m_nFeatures)));
  // Has to come before the first compile and before the copy for the fallback, so that every
  // attempt leaves out the same features.
  m_headers.defines += FeatureDefines(m_nFeatures);
  int result = CompileVariant(shading, listener);
  if (result != 0) {
    // Fewer bones and no morphing ask less of the driver: each attempt
    // starts from the defines the build assembled.
    const SSystem::SString assembled = m_headers.defines;
    // Tries the limits in table order and stops at the first that links. The variant takes over
    // the limit through AcceptFallback after the link has worked, so a failed attempt leaves no
    // wrong bone count behind. If all fail, the last result is returned.
    for (const uint32_t bones : ZGLDefaultShaderVariant::kFallbackBoneLimits) {
      m_headers.defines = m_variant.FallbackDefines(assembled, bones);
      // Drops what the failed attempt left before the next one is compiled.
      DeleteProgram();
      result = CompileVariant(shading, listener);
      if (result == 0) {
        m_variant.AcceptFallback(bones);
        break;
      }
    }
    if (result != 0) {
      return result;
    }
  }
  // Reached with a linked program only, whether from the first attempt or a fallback.
  m_variant.Settle(GetOpenGLSettings().defaultShader);
  GetLocations();
  return 0;
}

int ZGLOpenGLDefaultShader::CompileVariant(int shading, S3DShaderBuildListener* listener) {
  // The pieces point into these two strings, so they must stay alive until CompileProgram has
  // returned.
  const std::string vertexHeader = m_headers.VertexHeader().GetMultiByte();
  const std::string fragmentHeader = m_headers.FragmentHeader().GetMultiByte();
  const DefaultShaderPieceLists letters = DefaultShaderLetters(shading);
  std::vector<ShaderSourcePiece> vertex;
  std::vector<ShaderSourcePiece> geometry;
  std::vector<ShaderSourcePiece> fragment;
  DefaultShaderStage(vertexHeader, letters.vertex, vertex);
  // Needs both the header's flag and a letter. In the lists above only Phong has one, so the other
  // shadings link without a geometry stage whatever the flag says.
  if (m_headers.geometryStage && letters.geometry[0] != '\0') {
    DefaultShaderStage(vertexHeader, letters.geometry, geometry);
  }
  DefaultShaderStage(fragmentHeader, letters.fragment, fragment);
  return CompileProgram(vertex.data(), unsigned(vertex.size()), geometry.empty() ? nullptr : geometry.data(),
                        unsigned(geometry.size()), fragment.data(), unsigned(fragment.size()), listener);
}

void ZGLOpenGLDefaultShader::GetLocations() {
  // Location numbers belong to one linked program, so this has to run after each link or load; old
  // numbers could address other uniforms.
  zglGetDefaultShaderLocations(GetProgram(), m_attributeLocations, m_uniformLocations);
  m_materialLookup = zglGetMaterialTextureLookup(GetProgram());
  // A program linked anew holds no matrix of ours yet.
  m_bPerspectiveUploaded = false;
  m_bModelViewUploaded = false;
}

void ZGLOpenGLDefaultShader::DeleteProgram() {
  // The variant objects stay (a renderer may still point at one) until
  // this one goes; without a program they are no longer handed out.
  for (const auto& [features, variant] : m_variants) {
    // Entries are null where a variant's build failed.
    if (variant != nullptr) {
      variant->DeleteProgram();
    }
  }
  DeleteShadowLayerCopies();
  ZGLOpenGLShaderProgram::DeleteProgram();
}

// Returns the program to draw with for a feature mask, compiling it on first use. The result can
// be null, when there is no such variant, so callers have to be ready for that. The full program
// keeps ownership of what it returns.
ZGLOpenGLDefaultShader* ZGLOpenGLDefaultShader::VariantFor(uint32_t features) {
  // A variant passes the request on to its full program, so there is a single map and variants do
  // not nest.
  if (m_pFull != nullptr) {
    return m_pFull->VariantFor(features);
  }
  features = CanonicalFeatures(features);
  // Without shading or without a linked program there are no reduced variants, and only the full
  // mask is answered, with this object itself.
  if (m_nShading <= ZGLDefaultShaderVariant::shadingNone || GetProgram() == 0) {
    return features == featuresAll ? this : nullptr;
  }
  if (m_variant.shadowMapLimit == 0) {
    // Built without maps: its variants are built without them too.
    features &= ~uint32_t(fragmentShadowMaps);
    // A mask that lacks nothing but shadow maps describes this very program, since it was built
    // without them.
    if ((features | fragmentShadowMaps) == featuresAll) {
      return this;
    }
  }
  if (features == featuresAll) {
    return this;
  }
  // The entry is made before the build and stays null if that fails, so a combination that does
  // not compile is tried once and not again on every draw.
  const auto [entry, first] = m_variants.try_emplace(features);
  std::unique_ptr<ZGLOpenGLDefaultShader>& slot = entry->second;
  if (first) {
    auto variant = std::make_unique<ZGLOpenGLDefaultShader>(GetContext());
    // Both are set before CreateProgram, which reads the features to choose the defines.
    variant->m_nFeatures = features;
    variant->m_pFull = this;
    if (variant->CreateProgram(m_nShading, GetContext()->GetShaderBuildListener()) != 0) {
      variant->DeleteProgram();
      return nullptr;
    }
    slot = std::move(variant);
  }
  return slot != nullptr && slot->GetProgram() != 0 ? slot.get() : nullptr;
}

int ZGLOpenGLDefaultShader::LightSlotsOf(uint32_t features) {
  // Made canonical first, so the highest bit alone decides; no light bit at all still leaves one
  // slot.
  features = CanonicalFeatures(features);
  return (features & lightsEight) != 0 ? 8 : (features & lightsFour) != 0 ? 4 : (features & lightsTwo) != 0 ? 2 : 1;
}

// The inverse of LightSlotsOf, rounding up to the next group: 3 lights give two and four, hence 4
// slots, while 0 or 1 light needs no bit.
uint32_t ZGLOpenGLDefaultShader::LightFeatures(int32_t count) {
  if (count > 4) {
    return lightsTwo | lightsFour | lightsEight;
  }
  return count > 2 ? uint32_t(lightsTwo | lightsFour) : count > 1 ? uint32_t(lightsTwo) : 0u;
}

// Gathers the features that the current fog, switches and lights call for. The lights are capped
// at the slot count first, so the loop below stays within the slots.
uint32_t ZGLOpenGLDefaultShader::StateFeatures() const {
  const int32_t lights = std::min<int32_t>(m_lights.count, kLightSlots);
  uint32_t features = (m_bFogEnabled ? uint32_t(fragmentFog) : 0u) | (m_switches.toon ? uint32_t(fragmentToon) : 0u) |
                      (m_switches.offsetBorder ? uint32_t(fragmentTrimming | vertexBorderOffset) : 0u) |
                      (m_switches.meshSurfaceOffset ? uint32_t(vertexBorderOffset) : 0u) | LightFeatures(lights);
  // One light of either type is enough, so the search ends at the first. The type sits in the low
  // byte, and the mask removes other bits before the comparison.
  for (int32_t i = 0; i < lights; ++i) {
    const int32_t type = m_lights.types[i] & 255;
    if (type == 4 || type == 6) {
      return features | fragmentPointLights;
    }
  }
  return features;
}

// Carries the renderer's settings from one program object to another, for example from a full
// program to a variant. The fields are listed by hand, so a new renderer setting has to be added
// here or it is lost on the switch.
void ZGLOpenGLDefaultShader::CopyRendererState(const ZGLOpenGLDefaultShader& from) {
  m_switches = from.m_switches;
  m_rgbBorderColor = from.m_rgbBorderColor;
  m_fpBorderCoefficientA = from.m_fpBorderCoefficientA;
  m_fpBorderCoefficientB = from.m_fpBorderCoefficientB;
  m_faceCulling = from.m_faceCulling;
  m_depthMask = from.m_depthMask;
  m_blendMode = from.m_blendMode;
  m_pGlobalEnvironment = from.m_pGlobalEnvironment;
  m_nGlobalEnvironmentMode = from.m_nGlobalEnvironmentMode;
  // The matrix rows lie one after another, so twelve values are copied as a single run.
  std::copy(&from.m_matEnvironment[0][0], &from.m_matEnvironment[0][0] + 12, &m_matEnvironment[0][0]);
  m_pViewportDepth = from.m_pViewportDepth;
  m_pViewport = from.m_pViewport;
  m_nViewportMode = from.m_nViewportMode;
  m_fpViewportParameter = from.m_fpViewportParameter;
}

int ZGLOpenGLDefaultShader::StoreBinary(S3DShaderBinary* binary) {
  const int result = ZGLOpenGLShaderProgram::StoreBinary(binary);
  if (result != 0) {
    return result;
  }
  // Added after the program itself was stored; LoadProgramBinary reads these options back to judge
  // whether the binary suits a context.
  m_variant.Store(*binary);
  return 0;
}

int ZGLOpenGLDefaultShader::LoadProgramBinary(const S3DShaderBinary* binary, S3DShaderBuildListener* listener) {
  if (binary != nullptr) {
    // A result of 1 here means the binary does not fit, and BuildStandardShader then compiles from
    // source.
    if (!ZGLDefaultShaderVariant::FromCurrentTexts(*binary)) {
      return 1;
    }
    // The variant this context would compile: a binary built for other
    // program inputs would read its vertex data or shadow depth wrongly.
    ZGLDefaultShaderVariant wanted;
    // Assemble writes headers as well, which are not needed for the comparison and are dropped.
    // This object's own headers and variant stay as they were if the binary is refused.
    ZGLDefaultShaderHeaders scratch;
    wanted.Assemble(ZGLDefaultShaderVariant::shadingNone, ZGLDefaultShaderTarget::Of(*GetContext()),
                    GetOpenGLSettings().defaultShader, scratch);
    ZGLDefaultShaderVariant stored;
    stored.Restore(*binary);
    if (!stored.Serves(wanted)) {
      return 1;
    }
  }
  const int result = ZGLOpenGLShaderProgram::LoadProgramBinary(binary, listener);
  if (result != 0) {
    return result;
  }
  m_variant.Restore(*binary);
  GetLocations();
  return 0;
}

namespace {

// The standard shaders' registry and trace names, by index.
constexpr const char16_t* kStandardShaderNames[3] = {u"DEFAULT_NON_SHADING", u"DEFAULT_GOURAUD", u"DEFAULT_PHONG"};
constexpr const char* kStandardShaderTraceNames[3] = {"non shading", "gouraud shading", "phong shading"};

}  // namespace

// Builds one standard shader, where the index serves as name index, registry slot and shading
// value alike and has to be 0 to 2. An already registered shader counts as success, so repeated
// calls do no work.
bool ZGLOpenGLDefaultShader::BuildStandardShader(ZGLOpenGLContext* context, int index) {
  if (context->GetDefaultShader(index) != nullptr) {
    return true;
  }
  S3DShaderBinaryLibrary* cache = context->GetCapabilities().programBinary ? S3DShaderBinaryLibrary::GetCache()
                                                                           : nullptr;
  auto* shader = new ZGLOpenGLDefaultShader(context);
  // LoadProgramBinary does not set the shading, and VariantFor relies on it, so it is set here for
  // the cached case. CreateProgram sets it by itself.
  shader->m_nShading = index;
  if (cache != nullptr) {
    S3DShaderBinaryRef binary = cache->FindBinary(kStandardShaderNames[index], S3DShaderBinary::kindOpenGL);
    if (binary && shader->LoadProgramBinary(binary.Get(), context->GetShaderBuildListener()) == 0) {
      context->RegisterDefaultShader(index, kStandardShaderNames[index], shader);
      SSystem::Trace("enabled %s by GLSL.\n", kStandardShaderTraceNames[index]);
      return true;
    }
    // Starts over with a new object, so nothing of the refused binary carries into the compile.
    // The program is deleted explicitly before its object.
    shader->DeleteProgram();
    delete shader;
    shader = new ZGLOpenGLDefaultShader(context);
  }
  if (shader->CreateProgram(index, context->GetShaderBuildListener()) != 0) {
    shader->DeleteProgram();
    delete shader;
    return false;
  }
  // Saving to the cache is optional: if it fails the shader is still registered and the binary is
  // simply built again another time.
  if (cache != nullptr) {
    auto* binary = new S3DShaderBinary;
    if (shader->StoreBinary(binary) == 0) {
      binary->m_strName = kStandardShaderNames[index];
      // On success the reference from new is left with the cache; on failure it is still held here
      // and has to be released.
      if (cache->AddBinary(binary) != 0) {
        binary->Release();
      }
    } else {
      binary->Release();
    }
  }
  // From here on the context's registry holds the shader, and this function no longer deletes it.
  context->RegisterDefaultShader(index, kStandardShaderNames[index], shader);
  SSystem::Trace("enabled %s by GLSL.\n", kStandardShaderTraceNames[index]);
  return true;
}

void ZGLOpenGLDefaultShader::BuildStandardShaders(ZGLOpenGLContext* context) {
  // The results are not looked at, so a shading that fails to build does not keep the others from
  // being tried.
  BuildStandardShader(context, 0);
  if (!ZGLOpenGLContext::m_disable_create_std_gouraud_shader) {
    BuildStandardShader(context, 1);
  }
  if (!ZGLOpenGLContext::m_disable_create_std_phong_shader) {
    BuildStandardShader(context, 2);
  }
}

namespace {

void DefaultShaderStage(const std::string& header, const char* letters, std::vector<ShaderSourcePiece>& out) {
  // The header goes first because it holds the #version line. Only its pointer is kept, so the
  // string passed in must outlive the list; a temporary would leave the piece dangling.
  out.push_back(ShaderSourcePiece{header.c_str(), nullptr, 0});
  for (const char* letter = letters; *letter != '\0'; ++letter) {
    out.push_back(ShaderSourcePiece{zglDefaultShaderPieceText(*letter), nullptr, 0});
  }
}

}  // namespace

}  // namespace ZorvikGL
