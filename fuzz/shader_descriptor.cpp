// Reads arbitrary bytes as a shader descriptor document, twice into one
// descriptor (a second read adds to the first): no crash or overread, a
// compute group never has a side of 0, every declared uniform has 1 to the
// cap's elements, and every stage text the record points at ends in its
// buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "engine_fuzz_support.h"
#include "opengl/zorvikgl/s3d_shader_descriptor.h"
#include "fuzz/fuzz_check.h"

namespace {

void CheckDescriptor(const ZorvikGL::S3DRenderDevice::ShaderDescriptor& descriptor) {
  const ZorvikGL::S3DRenderDevice::ShaderFeature& d = descriptor.GetDescription();
  if (d.programType == 1) {
    FUZZ_CHECK(d.localSizeX >= 1 && d.localSizeY >= 1 && d.localSizeZ >= 1);
  }
  const ZorvikGL::ShaderSourcePiece* pieces[] = {&d.lighting, &d.vertex, &d.fragment, &d.geometry, &d.compute};
  size_t total = 0;
  for (const ZorvikGL::ShaderSourcePiece* piece : pieces) {
    FUZZ_CHECK(piece->pCompressed == nullptr);
    if (piece->pszText != nullptr) {
      total += strlen(piece->pszText);
    }
  }
  FUZZ_CHECK(total < (size_t{1} << 30));
  for (unsigned i = 0; i < descriptor.GetUniformCount(); ++i) {
    const auto& uniform = descriptor.GetUniformAt(i);
    FUZZ_CHECK(uniform.count >= 1 && uniform.count <= SSystem::kMaxShaderUniformElements);
    FUZZ_CHECK(uniform.type >= 0 && uniform.type <= 11);
    FUZZ_CHECK(uniform.element != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) {
    return 0;
  }
  SSystem::SXMLDocument document;
  document.ReadDocument(data, size, nullptr);
  const int index = document.FindChild(SSystem::SXMLDocument::nodeElement, u"shader");
  const SSystem::SXMLDocument* shader = index >= 0 ? document.m_arrayChildren[unsigned(index)] : &document;
  ZorvikGL::S3DRenderDevice::ShaderDescriptor descriptor;
  descriptor.ReadDescriptor(shader);
  CheckDescriptor(descriptor);
  descriptor.ReadDescriptor(shader);
  CheckDescriptor(descriptor);
  return 0;
}
