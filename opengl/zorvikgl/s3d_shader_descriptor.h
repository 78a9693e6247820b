// ZorvikGL::S3DRenderDevice::ShaderDescriptor: a custom shader as an XML
// document describes it (the children of its "shader" element): the kind
// of program, the default-shader variant it is built on, its features and
// limits, the uniforms it declares and the source text of each stage. It
// holds the description record the render device builds from, with the
// storage behind the record's source pointers.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_object.h"
#include "common/system/s_string.h"
#include "opengl/zorvikgl/s3d_shader_description.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class ZORVIK_API S3DRenderDevice::ShaderDescriptor : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ShaderDescriptor, SSystem::SObject)

 public:
  // One "uniform" child: its type code, element count, name and a copy of
  // the element (for whoever sets the first value).
  struct UniformDeclaration {
    int32_t type = 0;
    int32_t count = 1;
    SSystem::SString name;
    SSystem::SXMLDocument* element = nullptr;  // owned
    ~UniformDeclaration();
  };
  // The stages in the order of their buffers.
  enum : int { stageLighting, stageVertex, stageFragment, stageGeometry, stageCompute, stageCount };

  ShaderDescriptor();
  ~ShaderDescriptor() override;
  ShaderDescriptor(const ShaderDescriptor&) = delete;
  ShaderDescriptor& operator=(const ShaderDescriptor&) = delete;

  // Reads the children of element into the descriptor; what the document
  // does not mention stays. 0, or -1 when a stage's text was larger than
  // the cap (traced; that stage stays as it was).
  int ReadDescriptor(const SSystem::SXMLDocument* element);
  void RemoveAllUniforms();

  const ShaderFeature& GetDescription() const { return m_description; }
  ShaderFeature& ChangeDescription() { return m_description; }
  unsigned GetUniformCount() const { return m_arrayUniforms.GetLength(); }
  const UniformDeclaration& GetUniformAt(unsigned index) const { return *m_arrayUniforms[index]; }
  // A stage's "src" attribute (empty when its text was inline).
  const SSystem::SString& GetSourceFile(int stage) const { return m_strSourceFiles[stage]; }

 private:
  void ReadFeature(const SSystem::SXMLDocument& feature);
  void ReadUniforms(const SSystem::SXMLDocument& uniforms);
  // A stage element: its "src", or its first text; true when text was
  // read. A text over the cap is refused (m_bRefusedSource).
  bool ReadStage(const SSystem::SXMLDocument& element, int stage);
  ShaderSourcePiece& StagePiece(int stage);

  ShaderFeature m_description;
  SSystem::SArray<char> m_arraySourceTexts[stageCount];
  SSystem::SString m_strSourceFiles[stageCount];
  SSystem::SObjectArray<UniformDeclaration> m_arrayUniforms;
  bool m_bRefusedSource = false;
};

}  // namespace ZorvikGL
