// Reading a shader descriptor document into the description record.
#include "opengl/zorvikgl/s3d_shader_descriptor.h"

#include <climits>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_xml_document.h"

namespace ZorvikGL {

// Turns the children of an XML shader element into the description record, along with the source
// texts and uniform list behind it. ReadDescriptor drives the reading: the feature element first,
// then the uniforms, then the stages, because a geometry or compute stage adjusts flags and the
// program type that the feature may have set. Small helpers over constant name tables translate
// attribute text into codes and bits. The record points into text buffers held by the descriptor,
// so a copied record is usable only while the descriptor lives and the stage is not read again.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderDevice::ShaderDescriptor, "ZorvikGL::S3DRenderDevice::ShaderDescriptor",
                            SSystem::SObject)

namespace {

using SSystem::SXMLDocument;

// Variant-flag bits the document sets.
constexpr int32_t kDescTextureMask = 0x403F03F;
// These bits share variantFlags with the texture bits, so none of them may overlap
// kDescTextureMask.
constexpr int32_t kDescBaseShader = 0x100;
constexpr int32_t kDescLimitBone = 0x200;
constexpr int32_t kDescLimitLight = 0x400;
constexpr int32_t kDescLimitShadowMap = 0x800;
constexpr int32_t kDescMorphingOff = 0x40000;
constexpr int32_t kDescInstanced = 0x80000;
constexpr int32_t kDescMultiShapedOff = 0x100000;
constexpr int32_t kDescGeometry = 0x200000;
constexpr int32_t kDescStdGeometryOff = 0x400000;
constexpr int32_t kDescMultiTarget = 0x800000;
constexpr int32_t kDescExAttributes = 0x1000000;
constexpr int32_t kDescComputeDepth = 0x2000000;

struct DescNamedValue {
  const char16_t* name;
  int32_t value;
};

// Two names may share a bit (luminous and emission), and all_environment is the OR of the five
// names from environment to viewportmap: 0x1000 to 0x10000 give 0x1F000. A bit added here must
// also be added to kDescTextureMask, or ReadFeature drops it.
constexpr DescNamedValue kDescTextureNames[] = {
    {u"luminous", 0x1},       {u"emission", 0x1},       {u"normal", 0x2},          {u"alpha", 0x4},
    {u"height", 0x8},         {u"specular", 0x10},      {u"global_ao", 0x20},      {u"environment", 0x1000},
    {u"refraction", 0x2000},  {u"cubemap", 0x4000},     {u"spheremap", 0x8000},    {u"viewportmap", 0x10000},
    {u"all_environment", 0x1F000}, {u"3d", 0x20000},    {u"array", 0x4000000},
};
constexpr DescNamedValue kDescSubShaderNames[] = {
    {u"lighting", 0x1},          {u"shading", 0x2},          {u"fogging", 0x4},
    {u"sampling_diffusion", 0x10}, {u"sampling_emission", 0x20}, {u"sampling_normal", 0x40},
};
constexpr DescNamedValue kDescUniformTypes[] = {
    {u"int", 0},        {u"float", 1},      {u"vec2", 2},        {u"vec3", 3},
    {u"vec4", 4},       {u"mat2", 5},       {u"mat3", 6},        {u"mat4", 7},
    {u"sampler", 8},    {u"image_read", 9}, {u"image_r", 9},     {u"image_write", 10},
    {u"image_w", 10},   {u"image_read_write", 11}, {u"image_rw", 11},
};

const SXMLDocument::AttributeValue* DescAttribute(const SXMLDocument& element, const char16_t* name) {
  return element.FindAttribute(name);
}

bool DescAttributeIs(const SXMLDocument& element, const char16_t* name, const char16_t* text) {
  const SXMLDocument::AttributeValue* value = DescAttribute(element, name);
  return value != nullptr && SSystem::SString::Compare(value->m_strText, text) == 0;
}

// A signed decimal number at the start of text (after blanks), saturated
// to 32 bits; 0 when there is none.
int32_t DescDecimal(const SSystem::SString& text) {
  const char16_t* p = text.GetString();
  while (*p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n') {
    ++p;
  }
  const bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') {
    ++p;
  }
  int64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + (*p - u'0');
    // Capping at every digit keeps the next multiplication by ten within 64 bits however long the
    // number is. The cap is one above INT_MAX so that the lowest negative survives: -2147483648
    // passes unchanged, while 2147483648 comes out as 2147483647.
    if (value > int64_t{INT_MAX} + 1) {
      value = int64_t{INT_MAX} + 1;
    }
  }
  value = negative ? -value : value;
  return int32_t(value > INT_MAX ? INT_MAX : value);
}

// The attribute as a number into out; false (out kept) when it is missing.
bool DescNumber(const SXMLDocument& element, const char16_t* name, int32_t& out) {
  const SXMLDocument::AttributeValue* value = DescAttribute(element, name);
  if (value == nullptr) {
    return false;
  }
  out = DescDecimal(value->m_strText);
  return true;
}

bool DescSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u',' || c == u'|'; }

// The values of the names in text (separated by blanks, ',' or '|') ORed;
// unknown names add nothing.
template <size_t N>
int32_t DescNameList(const SSystem::SString& text, const DescNamedValue (&table)[N]) {
  int32_t flags = 0;
  const char16_t* p = text.GetString();
  // Each pass skips separators and takes one name, so runs such as ", " count as one break. With
  // the texture table, "normal | alpha" gives 0x2 | 0x4 = 0x6.
  while (*p != 0) {
    while (*p != 0 && DescSeparator(*p)) {
      ++p;
    }
    const char16_t* start = p;
    while (*p != 0 && !DescSeparator(*p)) {
      ++p;
    }
    const SSystem::SString name(start, int(p - start));
    for (const DescNamedValue& entry : table) {
      if (SSystem::SString::Compare(name, entry.name) == 0) {
        flags |= entry.value;
        break;
      }
    }
  }
  return flags;
}

// Without a match out keeps what the caller put there, which is how callers supply their default.
template <size_t N>
bool DescLookup(const SSystem::SString& text, const DescNamedValue (&table)[N], int32_t& out) {
  for (const DescNamedValue& entry : table) {
    if (SSystem::SString::Compare(text, entry.name) == 0) {
      out = entry.value;
      return true;
    }
  }
  return false;
}

// Clears as well as sets, so a missing attribute can switch off a bit that was on by default.
void DescSetBit(int32_t& flags, int32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

// The first element child of that tag, or null.
const SXMLDocument* DescChild(const SXMLDocument& parent, const char16_t* tag) {
  const int index = parent.FindChild(SXMLDocument::nodeElement, tag);
  return index >= 0 ? parent.m_arrayChildren[unsigned(index)] : nullptr;
}

}  // namespace

S3DRenderDevice::ShaderDescriptor::UniformDeclaration::~UniformDeclaration() { delete element; }

// The starting flags 0x880500 are kDescMultiTarget, kDescInstanced, kDescLimitLight and
// kDescBaseShader, in step with the six render targets, the one light and base shader 4 below. A
// document without a feature element keeps them all.
S3DRenderDevice::ShaderDescriptor::ShaderDescriptor() {
  m_description.Reset();
  m_description = ShaderFeature{};
  m_description.programType = 0;
  m_description.language = 1;
  m_description.baseShader = 4;
  m_description.variantFlags = 0x880500;
  m_description.renderTargets = 6;
  m_description.limitBones = 16;
  m_description.limitLights = 1;
  m_description.limitShadowMaps = 2;
}

S3DRenderDevice::ShaderDescriptor::~ShaderDescriptor() { RemoveAllUniforms(); }

void S3DRenderDevice::ShaderDescriptor::RemoveAllUniforms() { m_arrayUniforms.SetLength(0); }

ShaderSourcePiece& S3DRenderDevice::ShaderDescriptor::StagePiece(int stage) {
  // The order must match the stage enum, since stage indexes this table directly; stage has to be
  // below stageCount.
  ShaderSourcePiece* pieces[stageCount] = {&m_description.lighting, &m_description.vertex, &m_description.fragment,
                                           &m_description.geometry, &m_description.compute};
  return *pieces[stage];
}

int S3DRenderDevice::ShaderDescriptor::ReadDescriptor(const SXMLDocument* element) {
  if (element == nullptr) {
    return 0;
  }
  // Cleared on each read, so the result speaks only of this document. A refused stage does not
  // stop the ones after it; they are still read and -1 comes back at the end.
  m_bRefusedSource = false;
  if (const SXMLDocument* feature = DescChild(*element, u"feature")) {
    ReadFeature(*feature);
  }
  if (const SXMLDocument* uniforms = DescChild(*element, u"uniforms")) {
    ReadUniforms(*uniforms);
  }
  if (const SXMLDocument* lighting = DescChild(*element, u"lighting_shader")) {
    // The sub_shader names count only when inline text was taken; a lighting stage given by src
    // leaves the earlier value. With inline text and no attribute the value becomes 0, and
    // "lighting|fogging" gives 0x5.
    if (ReadStage(*lighting, stageLighting)) {
      m_description.subShader = 0;
      if (const SXMLDocument::AttributeValue* value = DescAttribute(*lighting, u"sub_shader")) {
        m_description.subShader = DescNameList(value->m_strText, kDescSubShaderNames);
      }
    }
  }
  if (const SXMLDocument* vertex = DescChild(*element, u"vertex_shader")) {
    ReadStage(*vertex, stageVertex);
  }
  if (const SXMLDocument* fragment = DescChild(*element, u"fragment_shader")) {
    ReadStage(*fragment, stageFragment);
  }
  if (const SXMLDocument* geometry = DescChild(*element, u"geometry_shader")) {
    ReadStage(*geometry, stageGeometry);
    // The bit follows the presence of the element, also when its source is a src file and no text
    // was read.
    m_description.variantFlags |= kDescGeometry;
  }
  int32_t* sizes[3] = {&m_description.localSizeX, &m_description.localSizeY, &m_description.localSizeZ};
  if (const SXMLDocument* compute = DescChild(*element, u"compute_shader")) {
    const char16_t* names[3] = {u"local_size_x", u"local_size_y", u"local_size_z"};
    // A missing attribute keeps the size already in the record, and the check further down raises
    // anything below 1. On a new descriptor local_size_x="8" alone therefore ends as 8, 1, 1.
    for (int axis = 0; axis < 3; ++axis) {
      DescNumber(*compute, names[axis], *sizes[axis]);
    }
    ReadStage(*compute, stageCompute);
    // A compute stage outranks program_type="shader" in the feature, which is why the feature has
    // to be read earlier.
    m_description.programType = 1;
  }
  if (m_description.programType == 1) {
    // A work group has at least one invocation on each axis: a size of 0
    // could neither compile nor be divided by.
    for (int32_t* size : sizes) {
      *size = *size < 1 ? 1 : *size;
    }
  }
  return m_bRefusedSource ? -1 : 0;
}

// Some settings return to a fixed state when their attribute is missing, others keep their value.
// An empty feature element on a new descriptor turns 0x880500 into 0x900100: the light limit and
// instancing go off, kDescMultiShapedOff comes on, and the base shader and multi-target bits stay.
void S3DRenderDevice::ShaderDescriptor::ReadFeature(const SXMLDocument& feature) {
  ShaderFeature& d = m_description;
  if (const SXMLDocument::AttributeValue* type = DescAttribute(feature, u"program_type")) {
    if (SSystem::SString::Compare(type->m_strText, u"shader") == 0) {
      d.programType = 0;
    } else if (SSystem::SString::Compare(type->m_strText, u"compute") == 0) {
      d.programType = 1;
    }
  }
  if (DescAttributeIs(feature, u"language", u"glsl")) {
    d.language = 1;
  }
  d.version = 0;
  DescNumber(feature, u"version", d.version);
  // Both "nothing" and "non_shading" give base shader 0; only kDescBaseShader tells them apart. An
  // unknown name sets the bit but keeps the previous base shader number.
  if (const SXMLDocument::AttributeValue* base = DescAttribute(feature, u"base_shader")) {
    static constexpr DescNamedValue kBases[] = {{u"non_shading", 0}, {u"gouraud", 2}, {u"phong", 4}};
    if (SSystem::SString::Compare(base->m_strText, u"nothing") == 0) {
      d.baseShader = 0;
      d.variantFlags &= ~kDescBaseShader;
    } else {
      DescLookup(base->m_strText, kBases, d.baseShader);
      d.variantFlags |= kDescBaseShader;
    }
  }
  if (const SXMLDocument::AttributeValue* texture = DescAttribute(feature, u"texture")) {
    d.variantFlags |= DescNameList(texture->m_strText, kDescTextureNames) & kDescTextureMask;
  }
  // The three limit bits tell whether the document gave a number. Without the attribute the bit is
  // cleared, while the number in the record remains.
  DescSetBit(d.variantFlags, kDescLimitBone, DescNumber(feature, u"limit_bone", d.limitBones));
  DescSetBit(d.variantFlags, kDescLimitLight, DescNumber(feature, u"limit_light", d.limitLights));
  DescSetBit(d.variantFlags, kDescLimitShadowMap, DescNumber(feature, u"limit_shadowmap", d.limitShadowMaps));
  // One target clears the multi-target bit and two set it; without the attribute the count and the
  // bit both stay.
  if (DescNumber(feature, u"multi_render_target", d.renderTargets)) {
    DescSetBit(d.variantFlags, kDescMultiTarget, uint32_t(d.renderTargets) >= 2);
  }
  if (DescAttributeIs(feature, u"morphing", u"false")) {
    d.variantFlags |= kDescMorphingOff;
  }
  DescSetBit(d.variantFlags, kDescInstanced, DescAttributeIs(feature, u"instanced_draw", u"true"));
  // Must follow the instanced_draw line, because multi-shaped drawing needs kDescInstanced and
  // that line would clear it again when instanced_draw is not "true".
  if (DescAttributeIs(feature, u"multi_shaped_draw", u"true")) {
    d.variantFlags = (d.variantFlags & ~kDescMultiShapedOff) | kDescInstanced;
  } else {
    d.variantFlags |= kDescMultiShapedOff;
  }
  // This switch and the two after it, like morphing and the texture names, only add bits here;
  // reading a second feature element cannot turn them off.
  if (DescAttributeIs(feature, u"std_geometry_shader", u"false")) {
    d.variantFlags |= kDescStdGeometryOff;
  }
  if (DescAttributeIs(feature, u"ex_attr_elements", u"true")) {
    d.variantFlags |= kDescExAttributes;
  }
  if (DescAttributeIs(feature, u"compute_depth", u"true")) {
    d.variantFlags |= kDescComputeDepth;
  }
}

void S3DRenderDevice::ShaderDescriptor::ReadUniforms(const SXMLDocument& uniforms) {
  for (unsigned i = 0; i < uniforms.m_arrayChildren.GetLength(); ++i) {
    const SXMLDocument* child = uniforms.m_arrayChildren[i];
    if (child == nullptr || child->m_nKind != SXMLDocument::nodeElement ||
        SSystem::SString::Compare(child->m_strTag, u"uniform") != 0) {
      continue;
    }
    auto* declaration = new UniformDeclaration;
    if (const SXMLDocument::AttributeValue* type = DescAttribute(*child, u"type")) {
      // A missing or unknown type leaves code 0, the same as "int".
      DescLookup(type->m_strText, kDescUniformTypes, declaration->type);
    }
    // A missing count means 1, but a count without digits reads as 0 and is refused below.
    DescNumber(*child, u"count", declaration->count);
    declaration->name = child->GetAttrString(u"name");
    // The count comes from a file: nothing may ask for more elements than
    // a program can hold.
    if (declaration->count < 1 || declaration->count > SSystem::kMaxShaderUniformElements) {
      SSystem::Trace("refused uniform '%s' of %d elements.\n", declaration->name.GetMultiByte(), declaration->count);
      delete declaration;
      continue;
    }
    // The declaration gets its own copy of the element, so it does not depend on the caller's
    // document after the read. Reading another document appends to the list; equal names are not
    // merged.
    declaration->element = new SXMLDocument(*child);
    m_arrayUniforms.Add(declaration);
  }
}

bool S3DRenderDevice::ShaderDescriptor::ReadStage(const SXMLDocument& element, int stage) {
  // Stored on every read, so inline text also erases a file name left by an earlier document. With
  // a src the inline text is ignored and the stage's piece in the record stays untouched.
  m_strSourceFiles[stage] = element.GetAttrString(u"src");
  if (!m_strSourceFiles[stage].IsEmpty()) {
    return false;
  }
  for (unsigned i = 0; i < element.m_arrayChildren.GetLength(); ++i) {
    const SXMLDocument* child = element.m_arrayChildren[i];
    if (child == nullptr || (child->m_nKind != SXMLDocument::nodeText && child->m_nKind != SXMLDocument::nodeCDATA)) {
      continue;
    }
    SSystem::SArray<char> text;
    child->m_strText.ToMultiByteString(text);
    // The text's bytes without the terminating null.
    const unsigned bytes = text.GetLength() > 0 && text[text.GetLength() - 1] == '\0' ? text.GetLength() - 1
                                                                                       : text.GetLength();
    // Checked before anything is stored, so a refused text leaves the stage's previous source and
    // its pointer intact.
    if (bytes > SSystem::kMaxShaderSourcePieceBytes) {
      SSystem::Trace("refused shader source of %u bytes.\n", bytes);
      m_bRefusedSource = true;
      return false;
    }
    m_arraySourceTexts[stage] = text;
    // An empty buffer gets a terminating null, so that the piece points at an empty string and not
    // at a buffer without elements.
    if (m_arraySourceTexts[stage].GetLength() == 0) {
      m_arraySourceTexts[stage].Add('\0');
    }
    // The compressed fields must be null here, since compressed data would win over the text. The
    // pointer is taken after the last change to the buffer, because growing the buffer could move
    // it.
    StagePiece(stage) = ShaderSourcePiece{m_arraySourceTexts[stage].GetData(), nullptr, 0};
    return true;
  }
  return false;
}

}  // namespace ZorvikGL
