// ZorvikGL::ZGLOpenGLShaderProgram: the GLSL program object of the OpenGL
// device. It compiles and links a program from arrays of source pieces
// (vertex, optional geometry, fragment; or one compute stage), keeps the
// build log, retrieves the linked binary for the program-binary cache and
// recreates a program from one, and keeps a name-sorted map of declared
// uniforms whose values are uploaded only when changed and only while the
// program is current. Sampler uniforms bind textures to units and image
// uniforms bind image units, both handed out in declaration order.
//
// Every GL call runs on a thread on which the owning context is current.
// The owner declares uniforms before the program is shared; UpdateUniforms
// and EndUse walk the map under the program's lock.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"

namespace ZorvikGL {

class ZGLImageObject;
class ZGLOpenGLContext;
class S3DShaderBinary;
struct ShaderSourcePiece;
struct S4DMatrix;

class ZORVIK_API ZGLOpenGLShaderProgram : public S3DCustomShader {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLShaderProgram, S3DCustomShader)

 public:
  // Build steps told to the listener.
  enum : int {
    stepCreateShaders = 0,
    stepSourcesReady = 1,
    stepCompileVertex = 2,
    stepBeginGeometry = 3,
    stepCompileGeometry = 4,
    stepGeometryDone = 5,
    stepCompileFragment = 6,
    stepCreateCompute = 7,
    stepCompileCompute = 8,
    stepCreateBinaryProgram = 9,
    stepCreateProgram = 10,  // also: the binary loaded into the program
    stepLink = 11,
    stepReady = 12,
  };

  // One declared uniform: its value and where it goes.
  struct UniformBinding : UniformValue {
    int32_t location = -1;
    uint32_t textureUnitIndex = 0;
    uint32_t imageUnit = 0;
    uint32_t imageAccess;  // GL_READ_ONLY, GL_WRITE_ONLY or GL_READ_WRITE
    uint32_t imageFormat;  // of the last bound image
    UniformBinding();
  };

  explicit ZGLOpenGLShaderProgram(ZGLOpenGLContext* context);
  // Deletes no GL object: the owner calls DeleteProgram on a GL thread first.
  ~ZGLOpenGLShaderProgram() override;

  // Detaches and deletes the shaders and the program; the uniform map,
  // texts, logs and binary stay.
  void DeleteProgram() override;
  const SSystem::SString& GetBuildLog() const override { return m_strBuildLog; }
  const SSystem::SString& GetErrorSource() const override { return m_strErrorSource; }
  // Declares a uniform the linked program has; unknown or optimised-away
  // names are not kept.
  void AddUniform(const char16_t* name, uint32_t type, uint32_t count) override;
  int FindUniform(const char16_t* name) const override;
  // Stores the value (never changing the declared type or count) and
  // uploads it at once when this is the context's current program on a GL
  // thread. 1 for an unknown index, a value-less record or a mismatched
  // type (only a sampler value given to an image uniform is accepted).
  int SetUniform(int index, uint32_t type, const void* data, uint32_t count) override;
  // FindUniform and SetUniform under the program's lock, so that another
  // thread's change of the uniforms does not come between them. 1 for a
  // name the program does not declare.
  int SetUniformByName(const char16_t* name, uint32_t type, const void* data, uint32_t count);

  // 0 built, 1 failed or objects exist already, -1 no GLSL (or no compute
  // shaders for the compute program).
  virtual int CompileProgram(const ShaderSourcePiece* vertex, unsigned vertexCount,
                             const ShaderSourcePiece* geometry, unsigned geometryCount,
                             const ShaderSourcePiece* fragment, unsigned fragmentCount,
                             S3DShaderBuildListener* listener);
  virtual int CompileComputeProgram(const ShaderSourcePiece* compute, unsigned count, const uint32_t localSize[3],
                                    S3DShaderBuildListener* listener);
  // Fills a cache record from the retrieved binary; 1 when none was.
  virtual int StoreBinary(S3DShaderBinary* binary);
  // Recreates the program from a cache record: 0, 1 failed (or objects
  // exist already, or the record is empty), -1 no program binaries.
  virtual int LoadProgramBinary(const S3DShaderBinary* binary, S3DShaderBuildListener* listener);
  virtual void BeginUse();
  virtual void EndUse();
  virtual void UpdateUniforms();
  virtual void ReleaseMaterial();
  virtual void SetPerspectiveMatrix(const S4DMatrix& matrix) = 0;
  virtual void SetScreenParameters(float p0, float p1, float p2) = 0;
  // The model-view matrix; a nonzero low byte of invert marks mirrored
  // geometry.
  virtual void SetModelViewMatrix(const S4DMatrix& matrix, uint32_t invert) = 0;
  virtual void DeclareUniforms();
  virtual uint32_t GetTextureUnitCount() const { return m_nTextureUnitCount; }
  // The texture unit of a sampler element: index + 1 here.
  virtual uint32_t GetTextureUnit(uint32_t samplerIndex) const { return samplerIndex + 1; }

  // Vertex attributes of the derived shaders; a negative location is
  // ignored. The divisor is set only where instancing exists.
  void EnableVertexAttribArray(int location);
  void DisableVertexAttribArray(int location);
  void SetVertexAttribPointer(int location, int size, uint32_t type, bool normalized, int stride, uintptr_t offset,
                              uint32_t divisor);

  ZGLOpenGLContext* GetContext() const { return m_pContext; }
  uint32_t GetProgram() const { return m_nProgram; }
  bool IsCompute() const { return m_bCompute; }
  const uint32_t* GetLocalSize() const { return m_localSize; }
  bool IsBinaryRetrieved() const { return m_bBinaryRetrieved; }
  unsigned GetUniformCount() const { return m_mapUniforms.GetLength(); }
  const UniformBinding* GetUniformAt(unsigned index) const { return m_mapUniforms.GetValueAt(index); }
  // The internal format an image binds to an image unit with.
  static uint32_t ImageUnitFormat(ZGLImageObject* image);

 protected:
  bool ReadShaderLog(uint32_t shader);
  bool ReadProgramLog();
  bool RetrieveProgramBinary();
  // 0, or 1 for an unknown type code.
  int UploadUniform(UniformBinding* binding);
  // A program recreated from a binary takes the work-group size kept with
  // it.
  void SetComputeLocalSize(const uint32_t size[3]);

 private:
  bool CompileStage(uint32_t shader, const SSystem::SArray<char>& text);
  // A new shader object of type; 0 tells the listener, traces failure and
  // gives false.
  bool CreateStage(uint32_t& shader, uint32_t type, const char* label, const char* failure,
                   S3DShaderBuildListener* listener);
  // Compiles a stage and tells the listener its step; a failure keeps the
  // stage's joined source as the error source and traces failure.
  bool CompileOrReport(uint32_t shader, const SSystem::SArray<char>& text, const SSystem::SString& source, int step,
                       const char* failure, S3DShaderBuildListener* listener);
  int CreateAndLink(const uint32_t* shaders, unsigned count, S3DShaderBuildListener* listener);
  void UploadSamplers(UniformBinding* binding);
  void UploadImages(UniformBinding* binding);
  void UploadMatrices(UniformBinding* binding);
  void ZeroResourceValue(UniformBinding* binding);
  bool BinaryEnabled() const;

  ZGLOpenGLContext* m_pContext;
  uint32_t m_nProgram = 0;
  uint32_t m_nVertexShader = 0;
  uint32_t m_nGeometryShader = 0;
  uint32_t m_nFragmentShader = 0;
  uint32_t m_nComputeShader = 0;
  bool m_bCompute = false;
  uint32_t m_localSize[3] = {1, 1, 1};
  bool m_bBinaryRetrieved = false;
  uint32_t m_nBinaryFormat = 0;
  SSystem::SArray<uint8_t> m_arrayBinary;
  SSystem::SArray<char> m_textVertex;
  SSystem::SArray<char> m_textFragment;
  SSystem::SArray<char> m_textGeometry;
  SSystem::SArray<char> m_textCompute;
  SSystem::SString m_strErrorSource;
  SSystem::SString m_strBuildLog;
  SSystem::SStrSortObjectArray<UniformBinding> m_mapUniforms;
  uint32_t m_nTextureUnitCount = 0;
  uint32_t m_nImageUnitCount = 0;
  bool m_bUniformsChanged = false;
  SSystem::SArray<float> m_arrayMatrixScratch;
};

}  // namespace ZorvikGL
