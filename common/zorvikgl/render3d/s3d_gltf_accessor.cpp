// ZorvikGL::S3DModelGLTFImporter: accessors checked against their buffers,
// the three accessor readers and the JSON value helpers.
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_gltf_document.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace ZorvikGL {

namespace gltf {

// The 0 for an unknown type is what makes ResolveAccessor reject it, and that happens before the
// size serves as the divisor in the stride check.
unsigned ComponentBytes(int componentType) {
  switch (componentType) {
    case kByte:
    case kUnsignedByte: return 1;
    case kShort:
    case kUnsignedShort: return 2;
    case kInt:
    case kUnsignedInt:
    case kFloat: return 4;
    case kDouble: return 8;
    default: return 0;
  }
}

// MAT2 and VEC4 both give 4, so a caller that must tell them apart has to look at the accessor's
// type as well, as ReadVectors and ReadJoints do.
int TypeComponents(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4:
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
  }
}

// Follows the indices from accessor to buffer view to buffer, checking each before it is used. The
// view is written after the last check has passed, so a false return leaves it as it was.
bool ResolveAccessor(const tinygltf::Model& document, int index, bool scalar, uint64_t maxCount,
                     AccessorView& view) {
  if (index < 0 || size_t(index) >= document.accessors.size()) {
    return false;
  }
  const tinygltf::Accessor& accessor = document.accessors[size_t(index)];
  const unsigned componentBytes = ComponentBytes(accessor.componentType);
  const int components = scalar ? 1 : TypeComponents(accessor.type);
  if (componentBytes == 0 || components == 0 || accessor.count > maxCount) {
    return false;
  }
  if (accessor.bufferView < 0 || size_t(accessor.bufferView) >= document.bufferViews.size()) {
    return false;  // sparse storage alone is not read
  }
  const tinygltf::BufferView& bufferView = document.bufferViews[size_t(accessor.bufferView)];
  if (bufferView.buffer < 0 || size_t(bufferView.buffer) >= document.buffers.size()) {
    return false;
  }
  const std::vector<unsigned char>& data = document.buffers[size_t(bufferView.buffer)].data;
  const uint64_t bufferBytes = data.size();
  // Every sum below is formed from values already known to be at most the
  // buffer's size, so none overflows 64 bits.
  if (bufferBytes == 0 || bufferView.byteOffset > bufferBytes ||
      bufferView.byteLength > bufferBytes - bufferView.byteOffset || accessor.byteOffset > bufferView.byteLength) {
    return false;
  }
  const uint64_t elementBytes = uint64_t(componentBytes) * uint64_t(components);
  // A byteStride of 0 means the elements lie end to end, so the element's own size becomes the
  // step.
  const uint64_t stride = bufferView.byteStride != 0 ? uint64_t(bufferView.byteStride) : elementBytes;
  if (stride < elementBytes || stride % componentBytes != 0) {
    return false;
  }
  const uint64_t room = bufferView.byteLength - accessor.byteOffset;
  // An accessor with no elements passes without the room check; its base may then be the end of
  // the data and must not be read.
  if (accessor.count > 0) {
    const uint64_t last = uint64_t(accessor.count) - 1;
    // The last element needs its own bytes but not a whole stride after it. With room 40, elements
    // of 12 bytes and stride 16, (40 - 12) / 16 = 1, so two elements fit (the second ends at 28)
    // and a third, ending at 44, is refused. Dividing instead of multiplying last by stride keeps
    // a huge count from overflowing, and testing elementBytes first keeps the subtraction from
    // wrapping.
    if (elementBytes > room || last > (room - elementBytes) / stride) {
      return false;
    }
  }
  view.base = data.data() + bufferView.byteOffset + accessor.byteOffset;
  view.count = accessor.count;
  view.stride = stride;
  view.elementBytes = elementBytes;
  view.componentType = accessor.componentType;
  view.components = components;
  return true;
}

// The result points into object, so it must not be kept longer than object itself.
const tinygltf::Value* Member(const tinygltf::Value& object, const char* name) {
  if (!object.IsObject() || !object.Has(name)) {
    return nullptr;
  }
  return &object.Get(name);
}

// Null counts as not an integer, so the result of Member can be passed straight in; IsNumber and
// NumberOf take it the same way.
bool IsInteger(const tinygltf::Value* value) { return value != nullptr && value->IsInt(); }

bool IsNumber(const tinygltf::Value* value) { return value != nullptr && value->IsNumber(); }

double NumberOf(const tinygltf::Value* value, double fallback) {
  return IsNumber(value) ? value->GetNumberAsDouble() : fallback;
}

}  // namespace gltf

namespace {

// Copies the bytes instead of casting the pointer, since an element's address in the buffer need
// not be aligned for T.
template <class T>
T LoadValue(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// Component c of an integer element as the importer takes it: signed types
// read as their unsigned counterparts.
uint32_t IntegerComponent(const gltf::AccessorView& view, const uint8_t* element, int c) {
  // A kByte holding -1 comes out as 255 and a kShort holding -1 as 65535. The default case serves
  // the two 4-byte integer types; ReadJoints has turned floats and doubles away before calling
  // this.
  switch (view.componentType) {
    case gltf::kByte:
    case gltf::kUnsignedByte: return element[c];
    case gltf::kShort:
    case gltf::kUnsignedShort: return LoadValue<uint16_t>(element + 2 * c);
    default: return LoadValue<uint32_t>(element + 4 * c);
  }
}

}  // namespace

// Reads float VEC3 or VEC4 elements as positions, bringing the latter to w = 1 by division. out is
// cleared after the checks, so a refused accessor leaves it untouched.
bool S3DModelGLTFImporter::ReadVectors(std::vector<S3DVertexPosition>& out, int accessor) {
  gltf::AccessorView view;
  if (!gltf::ResolveAccessor(*m_document, accessor, false, SSystem::kMaxPrimitiveVertices, view) ||
      view.componentType != gltf::kFloat || (view.components != 3 && view.components != 4)) {
    return false;
  }
  const tinygltf::Accessor& source = m_document->accessors[size_t(accessor)];
  if (source.type != TINYGLTF_TYPE_VEC3 && source.type != TINYGLTF_TYPE_VEC4) {
    return false;  // MAT2 has four components too
  }
  out.clear();
  out.reserve(size_t(view.count));
  for (uint64_t k = 0; k < view.count; ++k) {
    const uint8_t* element = view.Element(k);
    float x = LoadValue<float>(element);
    float y = LoadValue<float>(element + 4);
    float z = LoadValue<float>(element + 8);
    if (view.components == 4) {
      const float w = LoadValue<float>(element + 12);
      // (2, 4, 6, 2) becomes (1, 2, 3); a w of 0 cannot be divided by and leaves x, y and z as
      // read.
      if (w != 0.0f) {
        x /= w;
        y /= w;
        z /= w;
      }
    }
    out.push_back(S3DVertexPosition{x, y, z, 0.0f});
  }
  return true;
}

bool S3DModelGLTFImporter::ReadJoints(std::vector<int32_t>& out, int accessor) {
  gltf::AccessorView view;
  // The index is tested here because the element type is read before ResolveAccessor gets to make
  // its own test.
  if (accessor < 0 || size_t(accessor) >= m_document->accessors.size() ||
      m_document->accessors[size_t(accessor)].type != TINYGLTF_TYPE_VEC4 ||
      !gltf::ResolveAccessor(*m_document, accessor, false, SSystem::kMaxPrimitiveVertices, view) ||
      view.componentType == gltf::kFloat || view.componentType == gltf::kDouble) {
    return false;
  }
  out.resize(size_t(view.count) * 4);
  for (uint64_t k = 0; k < view.count; ++k) {
    const uint8_t* element = view.Element(k);
    for (int c = 0; c < 4; ++c) {
      out[size_t(k) * 4 + size_t(c)] = int32_t(IntegerComponent(view, element, c));
    }
  }
  return true;
}

// Flattens the elements of any known type into one list: component c of element k lands at k ×
// components + c. The caller has to know the component count, as the list does not carry it.
bool S3DModelGLTFImporter::ReadDoubles(std::vector<double>& out, int accessor) {
  gltf::AccessorView view;
  if (!gltf::ResolveAccessor(*m_document, accessor, false, SSystem::kMaxPoseTrackKeys, view) ||
      (view.componentType != gltf::kFloat && view.componentType != gltf::kDouble)) {
    return false;
  }
  const size_t components = size_t(view.components);
  out.resize(size_t(view.count) * components);
  if (view.componentType == gltf::kFloat && view.stride == 4 * components) {
    // Packed floats: one run over all of them.
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] = double(LoadValue<float>(view.base + 4 * i));
    }
    return true;
  }
  // Interleaved floats and all doubles come this way, stepping by the view's stride.
  for (uint64_t k = 0; k < view.count; ++k) {
    const uint8_t* element = view.Element(k);
    double* target = out.data() + size_t(k) * components;
    for (size_t c = 0; c < components; ++c) {
      target[c] = view.componentType == gltf::kFloat ? double(LoadValue<float>(element + 4 * c))
                                                     : LoadValue<double>(element + 8 * c);
    }
  }
  return true;
}

}  // namespace ZorvikGL
