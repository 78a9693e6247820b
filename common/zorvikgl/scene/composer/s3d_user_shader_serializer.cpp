// ZorvikGL::S3DUserShaderSerializer: shader uniforms as controller
// parameters, and their hand-over before a draw.
#include "common/zorvikgl/scene/composer/s3d_user_shader_serializer.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_text_forms.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_user_shader.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"

namespace ZorvikGL {

namespace {

using Composer = S3DSceneComposer;
using SSystem::SString;
using SSystem::SXMLDocument;

// A color is kept in its record as shares of one and crosses GetVectorValue and SetVectorValue in
// steps of 255. Setting 51 stores about 0.2, and reading that back gives about 51. Default texts
// and binary data skip this scaling.
constexpr double kColorScale = 255.0;
constexpr double kColorUnit = 0.00392156862745098;

// A sub_type listed here replaces the parameter type derived from the uniform. "timer" is left out
// because it keeps the derived type and only sets a flag.
struct SubType {
  const char16_t* name;
  int32_t parameterType;
};
constexpr SubType kSubTypes[] = {
    {u"position", Composer::typePosition}, {u"direction", Composer::typeDirection}, {u"zoom", Composer::typeZoom},
    {u"rotation", Composer::typeRotation}, {u"color", Composer::typeColor},
};

// The parameter type a uniform type becomes without a sub_type.
int32_t ParameterTypeOf(int32_t uniformType) {
  switch (uniformType) {
    case uniformInt:
      return Composer::typeInteger;
    case uniformFloat:
      return Composer::typeScalar;
    case uniformVec2:
      return Composer::typeVector2;
    // A plain vec3 counts as a position, so the vector accessors serve it without a sub_type.
    case uniformVec3:
      return Composer::typePosition;
    case uniformVec4:
      return Composer::typeVector4;
    case uniformMat4:
      return Composer::typeMatrix4;
    case uniformMat2:
    case uniformMat3:
      return Composer::typeMatrix;
    // Image uniforms end up here and become selectors whose value is an image name.
    default:
      return Composer::typeSelector;
  }
}

// This relies on the order of the enumeration: whatever stands at or above uniformSampler is
// handled as an image, so a new numeric type has to be placed below it.
bool IsImageUniform(int32_t uniformType) { return uniformType >= int32_t{uniformSampler}; }
bool IsMatrixType(int32_t type) { return type == Composer::typeMatrix || type == Composer::typeRotation; }
bool IsVectorType(int32_t type) {
  return type == Composer::typePosition || type == Composer::typeDirection || type == Composer::typeZoom ||
         type == Composer::typeColor;
}
// A selector has two storage forms. Over an image uniform it uses imageName and image; over any
// other uniform it keeps the chosen number in integer, just as a plain integer parameter does.
bool IsIntegerRecord(const S3DUserShaderSerializer::Record& record) {
  return record.parameterType == Composer::typeInteger ||
         (record.parameterType == Composer::typeSelector && !IsImageUniform(record.uniformType));
}
// The count is in doubles, so 2 means 16 bytes. A count of zero makes the binary accessors refuse
// the type and SetDefaultValue read no numbers.
uint32_t BinaryDoubles(int32_t type) { return Composer::Parameter::VectorXCount(type); }

// A null element is accepted, so callers can look up children of a uniform that has no describing
// element.
const SXMLDocument* ChildElement(const SXMLDocument* element, const char16_t* tag) {
  if (element == nullptr) {
    return nullptr;
  }
  const int found = element->FindChild(SXMLDocument::nodeElement, tag);
  return found < 0 ? nullptr : element->m_arrayChildren[static_cast<unsigned>(found)];
}

// The identity-like starting value of a parameter type.
void SetNeutralValue(S3DUserShaderSerializer::Record& record) {
  double* v = record.values;
  std::fill(std::begin(record.values), std::end(record.values), 0.0);
  record.integer = 0;
  switch (record.parameterType) {
    case Composer::typeMatrix:
    case Composer::typeRotation:
      // Nine values hold the 3 × 3 matrix, with the diagonal at 0, 4 and 8.
      v[0] = v[4] = v[8] = 1.0;
      break;
    case Composer::typeDirection:
      // A zero vector points nowhere, so a direction starts as the unit vector along the third
      // axis.
      v[2] = 1.0;
      break;
    case Composer::typeZoom:
    case Composer::typeColor:
      // A zoom of one leaves sizes alone, and a color of ones is white in the stored units, read
      // back as 255 for each component.
      v[0] = v[1] = v[2] = 1.0;
      break;
    case Composer::typeMatrix4:
      // With sixteen values the diagonal moves to 0, 5, 10 and 15.
      v[0] = v[5] = v[10] = v[15] = 1.0;
      break;
    case Composer::typeVector4:
      v[3] = 1.0;
      break;
    default:
      break;
  }
  // A vec4 with a three-component sub_type has a fourth value that the vector accessors do not
  // expose, so it is set here.
  if (record.uniformType == uniformVec4 && IsVectorType(record.parameterType)) {
    v[3] = 1.0;
  }
}

// The numbers a default text of a parameter type holds.
uint32_t DefaultNumbers(int32_t type) {
  // Matrix and vector types are answered before BinaryDoubles is asked, because their default
  // texts are read as 9 and 3 numbers whatever their binary form is.
  if (IsMatrixType(type)) {
    return 9;
  }
  if (IsVectorType(type)) {
    return 3;
  }
  return type == Composer::typeScalar ? 1 : BinaryDoubles(type);
}

// An empty name or a missing document means no image, and the lookup is skipped.
ZGLImageObject* ResolveImage(Composer* document, const SString& name) {
  return document != nullptr && !name.IsEmpty() ? document->GetAssets().GetImage(name.GetString()) : nullptr;
}

// One element in the form of its uniform type, at out; the bytes written.
unsigned EncodeElement(const S3DUserShaderSerializer::Record& record, float timeAdd, uint8_t* out) {
  // The caller must provide room for the largest form, sixteen floats or 64 bytes. Elements are
  // written without padding, and the returned size is what PassUniform uses to place the next one.
  const double* c = record.values;
  float f[16] = {};
  unsigned floats = 0;
  switch (record.uniformType) {
    case uniformInt: {
      // An int uniform with a sub_type such as "color" is edited through the doubles, so its first
      // component is sent with the fraction cut off: 2.9 goes out as 2.
      const int32_t value = IsIntegerRecord(record) ? record.integer : static_cast<int32_t>(c[0]);
      std::memcpy(out, &value, sizeof value);
      return sizeof value;
    }
    case uniformFloat:
      // Only this case uses timeAdd; the other uniform types ignore it.
      f[0] = static_cast<float>(IsIntegerRecord(record) ? record.integer : c[0]) + timeAdd;
      floats = 1;
      break;
    case uniformVec2:
    case uniformVec3:
      floats = record.uniformType == uniformVec2 ? 2 : 3;
      for (unsigned i = 0; i < floats; ++i) {
        f[i] = static_cast<float>(c[i]);
      }
      break;
    case uniformVec4:
      f[0] = static_cast<float>(c[0]);
      f[1] = static_cast<float>(c[1]);
      f[2] = static_cast<float>(c[2]);
      f[3] = 1.0f;
      floats = 4;
      break;
    case uniformMat2:
      // The upper-left 2 × 2 of the 3 × 3 matrix the parameter holds.
      f[0] = static_cast<float>(c[0]);
      f[1] = static_cast<float>(c[1]);
      // The second group of three starts at index 3, so index 2 is skipped. Stored values 1 to 9
      // are sent as 1, 2, 4, 5.
      f[2] = static_cast<float>(c[3]);
      f[3] = static_cast<float>(c[4]);
      floats = 4;
      break;
    case uniformMat3:
    case uniformMat4:
      floats = record.uniformType == uniformMat3 ? 9 : 16;
      for (unsigned i = 0; i < floats; ++i) {
        f[i] = static_cast<float>(c[i]);
      }
      break;
    default: {
      // The pointer itself is the payload, not the image data. It is null when the name is empty
      // or was not resolved.
      ZGLImageObject* image = record.image;
      std::memcpy(out, &image, sizeof image);
      return sizeof image;
    }
  }
  std::memcpy(out, f, floats * sizeof(float));
  return floats * sizeof(float);
}

// The different image types are all announced to the context under the single code uniformSampler.
uint32_t SentCode(int32_t uniformType) {
  return IsImageUniform(uniformType) ? uniformSampler : static_cast<uint32_t>(uniformType);
}

}  // namespace

S3DUserShaderSerializer::S3DUserShaderSerializer(uint32_t firstIndex) : m_nFirstIndex(firstIndex) {}

S3DUserShaderSerializer::~S3DUserShaderSerializer() = default;

// Translates a host index to a record, and is the gate for all value accessors. With a first index
// of 4 and three records, 4 to 6 are found and the rest give null. The lower bound is tested first
// because the unsigned subtraction would wrap for smaller indices.
S3DUserShaderSerializer::Record* S3DUserShaderSerializer::RecordAt(uint32_t index) const {
  if (index < m_nFirstIndex || index - m_nFirstIndex >= m_records.size()) {
    return nullptr;
  }
  return m_records[index - m_nFirstIndex].get();
}

// Settles the parameter type, limits and attribute bits of one row before its value is set, since
// the meaning of the default text depends on the type. A sub_type from the table ends the work
// early, so selector and range children are then not looked at.
void S3DUserShaderSerializer::BuildRecord(Record& record, const SXMLDocument* element, int32_t uniformType,
                                          uint32_t category, double& minimum, double& maximum,
                                          uint32_t& attributes) {
  record.uniformType = uniformType;
  record.parameterType = ParameterTypeOf(uniformType);
  attributes = category;
  minimum = 0.0;
  maximum = 1.0;
  const SString subType = element != nullptr ? element->GetAttrString(u"sub_type") : SString();
  for (const SubType& row : kSubTypes) {
    if (SString::Compare(subType, row.name) == 0) {
      record.parameterType = row.parameterType;
      return;
    }
  }
  // The flag does not alter the row. PassUniform reads it to add the elapsed seconds to the value
  // sent.
  record.timer = SString::Compare(subType, u"timer") == 0;
  if (IsImageUniform(uniformType)) {
    attributes |= 0x4;
    return;
  }
  if (uniformType == uniformInt) {
    if (const SXMLDocument* selector = ChildElement(element, u"selector")) {
      for (unsigned i = 0; i < selector->m_arrayChildren.GetLength(); ++i) {
        const SXMLDocument* option = selector->m_arrayChildren[i];
        if (option != nullptr && option->m_nKind == SXMLDocument::nodeElement &&
            SString::Compare(option->m_strTag, u"enum") == 0) {
          // Options keep their document order, which is also the order GetEnumeration lists them
          // in. An option without a num attribute gets 0.
          record.options.push_back(Option{option->GetAttrString(u"name"), option->GetAttrNumber(u"num", 0)});
        }
      }
      // The uniform stays an int and its value stays in integer; the type change makes the row
      // editable by option name.
      record.parameterType = Composer::typeSelector;
      attributes |= 0xC;
    }
    return;
  }
  if (uniformType == uniformFloat) {
    if (const SXMLDocument* range = ChildElement(element, u"range")) {
      auto* ranged = const_cast<SXMLDocument*>(range);
      // Once a range element exists, a missing limit falls back to 0.0 and not to the usual 0 to
      // 1. A range with only min at -5 therefore runs from -5 to 0.
      minimum = ranged->GetAttrReal(u"min", 0.0);
      maximum = ranged->GetAttrReal(u"max", 0.0);
      attributes |= 0x40;
    }
  }
}

// Expects a freshly created record whose values are still zero, because the paths that fail to
// read a text write nothing.
void S3DUserShaderSerializer::SetDefaultValue(Record& record, const SXMLDocument* element) {
  const SXMLDocument* child = ChildElement(element, u"default");
  if (child == nullptr) {
    // A missing default element differs from an unreadable one: here the row gets its neutral
    // value, such as an identity matrix, instead of zeros.
    SetNeutralValue(record);
    return;
  }
  // A text that does not hold the value leaves it zero.
  const SString text = child->GetInnerText();
  if (record.parameterType == Composer::typeInteger) {
    int32_t value = 0;
    if (S3DComposerText::ReadInteger(text.GetString(), value)) {
      record.integer = value;
    }
    return;
  }
  const uint32_t count = DefaultNumbers(record.parameterType);
  // Numbers are read into a local array first, so a text that breaks off halfway does not leave
  // part of its values in the record.
  double numbers[16] = {};
  if (count > 0 && S3DComposerText::ReadNumbers(text.GetString(), numbers, count)) {
    // Color texts are taken in stored units: a first number of 0.5 reads back through
    // GetVectorValue as 127.5.
    std::copy(numbers, numbers + count, record.values);
    if (record.uniformType == uniformVec4 && IsVectorType(record.parameterType)) {
      record.values[3] = 1.0;
    }
  }
}

// Rebuilds three things that must stay in step: the host's descriptors, the records, and the start
// and row tables indexed by uniform. The host row at m_nFirstIndex + n belongs to record n, which
// is what RecordAt depends on.
void S3DUserShaderSerializer::BuildParameters(Composer::Controller* host, Composer* document, const char16_t* shaderId,
                                              Composer::UserShader* shader, bool rebuild, uint32_t category) {
  m_strShaderId = shaderId != nullptr ? shaderId : u"";
  m_pShader = shader;
  // Another shader may carry the same generation number, so the cached program is dropped here and
  // the next ApplyUniforms has to ask the new shader.
  m_pCachedDevice = nullptr;
  m_pCachedProgram = nullptr;
  // The host's old rows go first because the new ones are appended below and must begin at
  // m_nFirstIndex.
  host->TruncateParameterDescriptors(m_nFirstIndex);
  if (rebuild) {
    m_records.clear();
  }
  m_uniformStarts.clear();
  m_uniformRows.clear();
  if (document == nullptr || shader == nullptr) {
    m_records.clear();
    return;
  }
  // The rows of one shader stay within the cap, and within what the host
  // can hold after its own rows.
  const uint32_t cap = std::min<uint32_t>(static_cast<uint32_t>(SSystem::kMaxShaderUniformElements),
                                          SSystem::kMaxDynamicParameterRows - std::min(m_nFirstIndex,
                                                                                       SSystem::kMaxDynamicParameterRows));
  // The old records are set aside so that m_records can grow from empty while their values can
  // still be looked up by position. They are freed on return.
  std::vector<std::unique_ptr<Record>> old;
  old.swap(m_records);
  bool reported = false;
  for (unsigned u = 0; u < shader->GetUniformCount(); ++u) {
    const auto& declaration = shader->GetUniformAt(u);
    // A negative count is treated as no elements.
    const uint32_t count = declaration.count > 0 ? static_cast<uint32_t>(declaration.count) : 0;
    // An entry is pushed for refused and empty uniforms too, so that both tables can be indexed by
    // the uniform's number.
    m_uniformStarts.push_back(static_cast<uint32_t>(m_records.size()));
    // The number of records does not exceed cap, so this subtraction cannot wrap, whereas adding a
    // huge count to the size could. With a cap of 10 and 8 records, a uniform of 3 elements is
    // refused, but a later one of 2 still fits.
    if (count > cap - m_records.size()) {
      m_uniformRows.push_back(0);
      if (!reported) {
        reported = true;
        SString message(u"shader '");
        message += m_strShaderId;
        message += u"': uniform '";
        message += declaration.name;
        message += u"' passes the limit of uniform elements of one shader and has no parameters";
        document->ReportError(message.GetString(), nullptr, 0, nullptr);
      }
      continue;
    }
    m_uniformRows.push_back(count);
    const SXMLDocument* element = declaration.element;
    for (uint32_t e = 0; e < count; ++e) {
      auto record = std::make_unique<Record>();
      record->uniformIndex = u;
      record->elementIndex = e;
      SString number;
      number.FromInteger(e);
      // The id is the key for keeping values across a reload. A single uniform "w" gives "ufid_w"
      // and "w" as friendly text; the second element of an array gives "ufeid_w_1" and "w[1]".
      record->id = count == 1 ? u"ufid_" : u"ufeid_";
      record->id += declaration.name;
      record->friendlyText = declaration.name;
      if (count != 1) {
        record->id += u"_";
        record->id += number;
        record->friendlyText += u"[";
        record->friendlyText += number;
        record->friendlyText += u"]";
      }
      double minimum = 0.0;
      double maximum = 1.0;
      uint32_t attributes = category;
      BuildRecord(*record, element, declaration.type, category, minimum, maximum, attributes);
      const SXMLDocument* name = ChildElement(element, u"name");
      record->friendlyName = name != nullptr ? name->GetInnerText() : record->friendlyText;
      const SXMLDocument* desc = ChildElement(element, u"desc");
      if (desc != nullptr) {
        record->description = desc->GetInnerText();
      }
      const size_t position = m_records.size();
      // Old values are looked up by position, not searched by name. A uniform inserted at the
      // front shifts the later ones, which then normally fail the comparison and start from their
      // defaults.
      const Record* previous = position < old.size() ? old[position].get() : nullptr;
      if (previous != nullptr && previous->uniformType == record->uniformType &&
          SString::Compare(previous->friendlyText, record->friendlyText) == 0 &&
          previous->elementIndex == record->elementIndex) {
        std::copy(std::begin(previous->values), std::end(previous->values), record->values);
        record->integer = previous->integer;
        record->imageName = previous->imageName;
        // The image is looked up again by name instead of copying the old pointer, because it is
        // borrowed and the assets may hold a different object by now.
        record->image = IsImageUniform(record->uniformType) ? ResolveImage(document, record->imageName) : nullptr;
      } else if (!IsImageUniform(record->uniformType)) {
        SetDefaultValue(*record, element);
      }
      // One descriptor is added for each record, in the same order, which keeps host indices and
      // record positions aligned.
      host->AddParameterDescriptor(record->id.GetString(), record->parameterType, attributes,
                                   record->friendlyName.GetString(),
                                   desc != nullptr ? record->description.GetString() : nullptr, minimum, maximum);
      m_records.push_back(std::move(record));
    }
  }
}

// Runs before a draw. It first gets a program for the context's device, from the cache if
// possible, then attaches it and sends the uniforms, which are meant for the attached program.
int S3DUserShaderSerializer::ApplyUniforms(S3DRenderContextInterface* context, Composer* document) {
  if (m_pShader == nullptr || context == nullptr) {
    return 1;
  }
  S3DRenderDevice* device = context->GetRenderDevice(0, 0);
  if (device == nullptr) {
    return 1;
  }
  // The cached program is good for one device and one generation of the shader; a change of either
  // fetches it again.
  if (device != m_pCachedDevice || m_pShader->GetGeneration() != m_nCachedGeneration) {
    // The generation is read before GetShader. If it moved on during that call, the older number
    // is cached and the next draw fetches again.
    const uint64_t generation = m_pShader->GetGeneration();
    SString errors;
    SString source;
    S3DCustomShader* program = m_pShader->GetShader(device, &errors, &source);
    context->AttachCustomShader(program);
    if (program == nullptr) {
      // A failure without error text is not reported. The cache is left as it was, so the next
      // call asks the shader for a program again.
      if (!errors.IsEmpty() && document != nullptr) {
        SString message(u"failed to compile shader '");
        message += m_strShaderId;
        message += u"'";
        document->ReportError(message.GetString(), nullptr, 0, nullptr);
        SString trace(u"\n--------error--------\n");
        trace += errors;
        trace += u"--------source--------\n";
        trace += source;
        trace += u"--------end of source--------\n";
        document->TraceMessage(trace.GetString());
      }
      return 1;
    }
    // The cache is filled only after success, so the branch below can attach the program without a
    // null test.
    m_pCachedDevice = device;
    m_pCachedProgram = program;
    m_nCachedGeneration = generation;
  } else {
    context->AttachCustomShader(m_pCachedProgram);
  }
  for (uint32_t u = 0; u < m_uniformStarts.size(); ++u) {
    PassUniform(context, u);
  }
  return 0;
}

void S3DUserShaderSerializer::PassUniform(S3DRenderContextInterface* context, uint32_t uniform) {
  const auto& declaration = m_pShader->GetUniformAt(uniform);
  const uint32_t rows = m_uniformRows[uniform];
  const uint32_t code = SentCode(declaration.type);
  if (declaration.count == 0) {
    // An empty uniform is still announced by name, with a valid pointer and a count of zero.
    uint8_t none = 0;
    context->SetCustomShaderUniform(declaration.name.GetString(), code, &none, 0);
    return;
  }
  // Uniforms refused by the cap have no records, so the start index below must not be used for
  // them.
  if (rows == 0) {
    return;
  }
  const Record* first = m_records[m_uniformStarts[uniform]].get();
  // Image arrays pass their first element's image only.
  const uint32_t sent = IsImageUniform(first->uniformType) ? 1 : rows;
  // 64 bytes cover the largest element, sixteen floats of a mat4. Smaller elements are packed:
  // three vec3 reserve 192 bytes and fill 36. The buffer is a member so that its memory is reused
  // from draw to draw.
  m_scratch.resize(size_t{sent} * 64);
  uint8_t* out = m_scratch.data();
  // The time is added only to what is sent, and only for a uniform with one row. A stored 2 with 5
  // seconds elapsed goes out as 7, while GetScalarValue still gives 2.
  const float timeAdd = rows == 1 && first->timer ? static_cast<float>(m_dElapsed) : 0.0f;
  for (uint32_t e = 0; e < sent; ++e) {
    out += EncodeElement(*m_records[m_uniformStarts[uniform] + e], timeAdd, out);
  }
  context->SetCustomShaderUniform(declaration.name.GetString(), code, m_scratch.data(), sent);
}

// ---- values

S3DMatrix S3DUserShaderSerializer::GetMatrixValue(uint32_t index) const {
  S3DMatrix m{};
  const Record* record = RecordAt(index);
  if (record != nullptr && IsMatrixType(record->parameterType)) {
    // The copy takes S3DMatrix as a plain block of doubles in the same order as the record's first
    // nine values.
    std::memcpy(&m, record->values, sizeof m);
  }
  return m;
}

void S3DUserShaderSerializer::SetMatrixValue(uint32_t index, const S3DMatrix& value) {
  Record* record = RecordAt(index);
  if (record != nullptr && IsMatrixType(record->parameterType)) {
    std::memcpy(record->values, &value, sizeof value);
  }
}

S3DVector S3DUserShaderSerializer::GetVectorValue(uint32_t index) const {
  const Record* record = RecordAt(index);
  if (record == nullptr || !IsVectorType(record->parameterType)) {
    return S3DVector{0.0, 0.0, 0.0};
  }
  // Only colors are scaled; positions, directions and zooms are returned as stored.
  const double scale = record->parameterType == Composer::typeColor ? kColorScale : 1.0;
  return S3DVector{record->values[0] * scale, record->values[1] * scale, record->values[2] * scale};
}

void S3DUserShaderSerializer::SetVectorValue(uint32_t index, const S3DVector& value) {
  Record* record = RecordAt(index);
  if (record == nullptr || !IsVectorType(record->parameterType)) {
    return;
  }
  // This undoes the factor used by GetVectorValue, so a color of 255 is stored as one.
  const double scale = record->parameterType == Composer::typeColor ? kColorUnit : 1.0;
  record->values[0] = value.x * scale;
  record->values[1] = value.y * scale;
  record->values[2] = value.z * scale;
  if (record->uniformType == uniformVec4) {
    record->values[3] = 1.0;
  }
}

double S3DUserShaderSerializer::GetScalarValue(uint32_t index) const {
  const Record* record = RecordAt(index);
  // The parameter type decides, not the uniform type: a float with a sub_type such as "color"
  // gives 0.0 here and is read through the vector accessors.
  return record != nullptr && record->parameterType == Composer::typeScalar ? record->values[0] : 0.0;
}

void S3DUserShaderSerializer::SetScalarValue(uint32_t index, double value) {
  Record* record = RecordAt(index);
  if (record != nullptr && record->parameterType == Composer::typeScalar) {
    record->values[0] = value;
  }
}

int32_t S3DUserShaderSerializer::GetIntegerValue(uint32_t index) const {
  const Record* record = RecordAt(index);
  // This also serves selectors over int uniforms, returning the number of the chosen option.
  return record != nullptr && IsIntegerRecord(*record) ? record->integer : 0;
}

void S3DUserShaderSerializer::SetIntegerValue(uint32_t index, int32_t value) {
  Record* record = RecordAt(index);
  if (record != nullptr && IsIntegerRecord(*record)) {
    record->integer = value;
  }
}

// Meant for two calls: one with a null buffer to learn the size, then one with a buffer of exactly
// that size. A vector2 answers 16 and then needs bytes to be 16.
uint32_t S3DUserShaderSerializer::GetBinaryValue(void* buffer, uint32_t bytes, uint32_t index) const {
  const Record* record = RecordAt(index);
  const uint32_t size = record != nullptr ? BinaryDoubles(record->parameterType) * sizeof(double) : 0;
  if (size == 0 || buffer == nullptr) {
    return size;
  }
  if (bytes != size) {
    return 0;
  }
  std::memcpy(buffer, record->values, size);
  return size;
}

uint32_t S3DUserShaderSerializer::SetBinaryValue(uint32_t index, const void* data, uint32_t bytes) {
  Record* record = RecordAt(index);
  const uint32_t size = record != nullptr ? BinaryDoubles(record->parameterType) * sizeof(double) : 0;
  if (size == 0 || data == nullptr) {
    return size;
  }
  // A size that does not match changes nothing, so a record cannot be left half written.
  if (bytes != size) {
    return 0;
  }
  std::memcpy(record->values, data, size);
  return size;
}

const char16_t* S3DUserShaderSerializer::GetCommandValue(uint32_t index) const {
  const Record* record = RecordAt(index);
  if (record == nullptr || record->parameterType != Composer::typeSelector) {
    return nullptr;
  }
  if (IsImageUniform(record->uniformType)) {
    // The text belongs to the record, so the pointer should not be kept past a change of the name
    // or a rebuild.
    return record->imageName.GetString();
  }
  for (const Option& option : record->options) {
    // When two options share a number, the first one gives the name. A number set directly that
    // matches no option gives null.
    if (option.number == record->integer) {
      return option.name.GetString();
    }
  }
  return nullptr;
}

void S3DUserShaderSerializer::SetCommandValue(uint32_t index, const char16_t* text, Composer* document) {
  Record* record = RecordAt(index);
  if (record == nullptr || record->parameterType != Composer::typeSelector) {
    return;
  }
  if (IsImageUniform(record->uniformType)) {
    // An unchanged name skips the asset lookup. A name that does not resolve is still stored, with
    // a null image, so a later BuildParameters that keeps the value can try it again.
    if (SString::Compare(record->imageName, text != nullptr ? text : u"") != 0) {
      record->imageName = text != nullptr ? text : u"";
      record->image = ResolveImage(document, record->imageName);
    }
    return;
  }
  // A text that matches no option, or a null text, leaves the current number in place.
  for (const Option& option : record->options) {
    if (text != nullptr && SString::Compare(option.name, text) == 0) {
      record->integer = static_cast<int32_t>(option.number);
      return;
    }
  }
}

bool S3DUserShaderSerializer::GetEnumeration(uint32_t index, SSystem::SObjectArray<SString>& names,
                                             Composer* document) const {
  const Record* record = RecordAt(index);
  if (record == nullptr || record->parameterType != Composer::typeSelector) {
    return false;
  }
  if (!IsImageUniform(record->uniformType)) {
    for (const Option& option : record->options) {
      names.Add(new SString(option.name));
    }
    // A selector without options reports that there is nothing to choose from.
    return !record->options.empty();
  }
  if (document == nullptr) {
    return false;
  }
  SSystem::SObjectArray<SString> textures;
  Composer::ResourceAssets::ListTextureIds(textures, document->GetAssets().TextureLibrary());
  // The list holds pointers into textures, so sorting moves no strings. Copies are made below
  // because textures ends with this call.
  std::vector<const SString*> sorted;
  for (unsigned i = 0; i < textures.GetLength(); ++i) {
    sorted.push_back(textures[i]);
  }
  // By UTF-16 code units, a shorter text first on a common prefix.
  std::stable_sort(sorted.begin(), sorted.end(), [](const SString* a, const SString* b) {
    const std::u16string_view x(a->GetString(), a->GetLength());
    const std::u16string_view y(b->GetString(), b->GetLength());
    return x < y;
  });
  for (const SString* text : sorted) {
    names.Add(new SString(*text));
  }
  return true;
}

// ---- values kept across a reload

void S3DUserShaderSerializer::SaveParameterValues(Composer::Controller* host, ValueMap& map) {
  const uint32_t count = host->GetParameterCount();
  for (uint32_t index = m_nFirstIndex; index < count; ++index) {
    const char16_t* id = host->GetParameterID(index);
    if (id == nullptr) {
      continue;
    }
    KeptValue kept;
    host->GetParameterText(kept.text, host->GetParameterType(index), index);
    if (Composer::Sequencer* sequencer = host->GetParameterSequencer(index)) {
      // A copy is taken because the host keeps its own sequencer, which may not outlast the
      // rebuild.
      kept.sequencer.reset(sequencer->Duplicate());
    }
    map[std::u16string(id)] = std::move(kept);
  }
}

// Runs after the rebuild and matches by id, so values survive a reordering of the uniforms. An
// array that shrinks from 3 elements to 2 loses the value of element 2, whose id is no longer
// found.
void S3DUserShaderSerializer::RestoreParameterValues(Composer::Controller* host, ValueMap& map) {
  for (auto& [id, kept] : map) {
    const int32_t index = host->FindParameterID(id.c_str());
    if (index < 0) {
      continue;
    }
    const auto at = static_cast<uint32_t>(index);
    // The saved text is applied with the row's present type, which may differ from the type it was
    // saved under.
    host->SetParameterText(host->GetParameterType(at), at, kept.text.GetString());
    if (kept.sequencer != nullptr) {
      // Ownership passes to the host here, so the map must give the pointer up.
      host->SetParameterSequencer(at, kept.sequencer.release());
    }
  }
  // Clearing also deletes the sequencers whose parameters were not found.
  map.clear();
}

}  // namespace ZorvikGL
