// The GLSL program: building from source pieces or from a cached binary,
// and the logs.
#include "opengl/zorvikgl/zgl_opengl_shader_program.h"

#include <cstring>

#include "common/system/s_platform_services.h"
#include "opengl/zorvikgl/s3d_shader_binary.h"
#include "opengl/zorvikgl/s3d_shader_description.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"

namespace ZorvikGL {

// Builds a GL program in one of two ways: source pieces are joined, compiled stage by stage and
// linked, or a stored binary is loaded straight into a new program object. Both ways keep the GL
// names in members, report numbered steps to an optional listener and end by reading the program
// log, whose link status decides success. A failed build leaves its objects in place, and the
// guards at the top of the build methods refuse to start over existing ones, so DeleteProgram has
// to run before another attempt. After a successful link the binary is read back where supported,
// and StoreBinary later copies it into a cache record.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLShaderProgram, "ZorvikGL::ZGLOpenGLShaderProgram", S3DCustomShader)

namespace {

// The listener is optional, so every step report goes through this null check.
void TellBuildListener(S3DShaderBuildListener* listener, ZGLOpenGLShaderProgram* program, int step, bool ok) {
  if (listener != nullptr) {
    listener->OnBuildStep(program, step, ok);
  }
}

// The pieces joined in order, and their UTF-8 text with a 0 byte after it.
void JoinShaderSource(const ShaderSourcePiece* pieces, unsigned count, SSystem::SString& joined,
                      SSystem::SArray<char>& text) {
  joined.Empty();
  SSystem::SString piece;
  // A null array counts as no pieces whatever the count says, which is how an absent stage gives
  // an empty text.
  for (unsigned i = 0; pieces != nullptr && i < count; ++i) {
    pieces[i].Expand(piece);
    joined += piece;
  }
  text.SetLength(0);
  joined.ConvertToMultiByte(text);
}

// Reads the log before the status, so warnings of a successful build are kept as well. The log is
// emptied first, so it holds the text of the latest query only: after a complete build that is the
// link log, not those of the stages.
bool ShaderLogTexts(bool program, uint32_t name, SSystem::SString& log) {
  log.Empty();
  GLint length = 0;
  if (program) {
    g_gl.glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
    zglTraceGLError("glGetProgramiv(GL_INFO_LOG_LENGTH)");
  } else {
    g_gl.glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
    zglTraceGLError("glGetShaderiv(GL_INFO_LOG_LENGTH)");
  }
  // GL counts the terminating 0 in this length, so 1 would be an empty text and 2 is the shortest
  // log with a character in it.
  if (length >= 2) {
    SSystem::SArray<char> text;
    // One byte more than GL may write, all zeroed, keeps the text terminated even if the call
    // writes nothing: a length of 120 gives a buffer of 121.
    text.SetLength(static_cast<unsigned>(length) + 1);
    std::memset(text.GetData(), 0, text.GetLength());
    if (program) {
      g_gl.glGetProgramInfoLog(name, length, nullptr, text.GetData());
      zglTraceGLError("glGetProgramInfoLog");
    } else {
      g_gl.glGetShaderInfoLog(name, length, nullptr, text.GetData());
      zglTraceGLError("glGetShaderInfoLog");
    }
    log.FromMultiByte(text.GetData());
    SSystem::Trace(program ? "GLSL link log:\n%s\n" : "GLSL compile log:\n%s\n", text.GetData());
  }
  // Starting from 0 makes a status query that writes nothing count as a failed build.
  GLint status = 0;
  if (program) {
    g_gl.glGetProgramiv(name, GL_LINK_STATUS, &status);
    zglTraceGLError("glGetProgramiv(GL_LINK_STATUS)");
  } else {
    g_gl.glGetShaderiv(name, GL_COMPILE_STATUS, &status);
    zglTraceGLError("glGetShaderiv(GL_COMPILE_STATUS)");
  }
  return status != 0;
}

}  // namespace

// The header uses no GL constants, so these two defaults are set here.
ZGLOpenGLShaderProgram::UniformBinding::UniformBinding() : imageAccess(GL_READ_ONLY), imageFormat(GL_RGBA8) {}

ZGLOpenGLShaderProgram::ZGLOpenGLShaderProgram(ZGLOpenGLContext* context) : m_pContext(context) {}

ZGLOpenGLShaderProgram::~ZGLOpenGLShaderProgram() = default;

// Needs both the loaded entry points and the context's capability; without a context the answer is
// false.
bool ZGLOpenGLShaderProgram::BinaryEnabled() const {
  return zglHasEntryGroup(ZGLOpenGLEntryGroup::ProgramBinary) && m_pContext != nullptr &&
         m_pContext->GetCapabilities().programBinary;
}

// Zeroing each name makes a repeated call harmless and lets the build methods pass their guards
// again.
void ZGLOpenGLShaderProgram::DeleteProgram() {
  for (uint32_t* shader : {&m_nVertexShader, &m_nGeometryShader, &m_nFragmentShader, &m_nComputeShader}) {
    if (*shader == 0) {
      continue;
    }
    // The program is created only after the stages have compiled, so after a compile error there
    // is nothing to detach from. Detaching comes first because GL only marks a shader for deletion
    // while it is still attached.
    if (m_nProgram != 0) {
      g_gl.glDetachShader(m_nProgram, *shader);
      zglTraceGLError("glDetachShader");
    }
    g_gl.glDeleteShader(*shader);
    zglTraceGLError("glDeleteShader");
    *shader = 0;
  }
  if (m_nProgram != 0) {
    g_gl.glDeleteProgram(m_nProgram);
    m_nProgram = 0;
  }
}

bool ZGLOpenGLShaderProgram::ReadShaderLog(uint32_t shader) { return ShaderLogTexts(false, shader, m_strBuildLog); }

bool ZGLOpenGLShaderProgram::ReadProgramLog() { return ShaderLogTexts(true, m_nProgram, m_strBuildLog); }

// Writes the new name straight into the caller's member, so DeleteProgram finds it even if a later
// stage cannot be created.
bool ZGLOpenGLShaderProgram::CreateStage(uint32_t& shader, uint32_t type, const char* label, const char* failure,
                                         S3DShaderBuildListener* listener) {
  shader = g_gl.glCreateShader(type);
  zglTraceGLError(label);
  if (shader != 0) {
    return true;
  }
  TellBuildListener(listener, this, stepCreateShaders, false);
  SSystem::Trace("%s", failure);
  return false;
}

bool ZGLOpenGLShaderProgram::CompileOrReport(uint32_t shader, const SSystem::SArray<char>& text,
                                             const SSystem::SString& source, int step, const char* failure,
                                             S3DShaderBuildListener* listener) {
  if (!CompileStage(shader, text)) {
    // Kept only on failure, so the error source belongs to the last stage that did not compile and
    // a later success does not clear it.
    m_strErrorSource = source;
    TellBuildListener(listener, this, step, false);
    SSystem::Trace("%s", failure);
    return false;
  }
  TellBuildListener(listener, this, step, true);
  return true;
}

bool ZGLOpenGLShaderProgram::CompileStage(uint32_t shader, const SSystem::SArray<char>& text) {
  // An empty text may have no storage, and GL still needs a valid string pointer to go with the
  // length 0.
  const char* source = text.GetData() != nullptr ? text.GetData() : "";
  // With an explicit length GL reads exactly this many bytes and does not look for a terminator.
  const auto length = static_cast<GLint>(text.GetLength());
  g_gl.glShaderSource(shader, 1, &source, &length);
  zglTraceGLError("glShaderSource");
  g_gl.glCompileShader(shader);
  zglTraceGLError("glCompileShader");
  return ReadShaderLog(shader);
}

// Creates all the stage objects before compiling any. Every failure after that returns 1 with the
// objects still held.
int ZGLOpenGLShaderProgram::CompileProgram(const ShaderSourcePiece* vertex, unsigned vertexCount,
                                           const ShaderSourcePiece* geometry, unsigned geometryCount,
                                           const ShaderSourcePiece* fragment, unsigned fragmentCount,
                                           S3DShaderBuildListener* listener) {
  if (m_nProgram != 0 || m_nVertexShader != 0 || m_nGeometryShader != 0 || m_nFragmentShader != 0) {
    return 1;
  }
  if (!zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject)) {
    return -1;
  }
  SSystem::SString vertexSource;
  SSystem::SString geometrySource;
  SSystem::SString fragmentSource;
  JoinShaderSource(vertex, vertexCount, vertexSource, m_textVertex);
  JoinShaderSource(geometry, geometryCount, geometrySource, m_textGeometry);
  JoinShaderSource(fragment, fragmentCount, fragmentSource, m_textFragment);
  // Judged by the joined text, not the count, so pieces that expand to nothing also mean no
  // geometry stage.
  const bool hasGeometry = !geometrySource.IsEmpty();

  if (!CreateStage(m_nVertexShader, GL_VERTEX_SHADER, "glCreateShader(GL_VERTEX_SHADER)",
                   "failed to create GLSL vertex shader.\n", listener) ||
      (hasGeometry && !CreateStage(m_nGeometryShader, GL_GEOMETRY_SHADER, "glCreateShader(GL_GEOMETRY_SHADER)",
                                   "failed to create GLSL geometry shader.\n", listener)) ||
      !CreateStage(m_nFragmentShader, GL_FRAGMENT_SHADER, "glCreateShader(GL_FRAGMENT_SHADER)",
                   "failed to create GLSL fragment shader.\n", listener)) {
    return 1;
  }
  TellBuildListener(listener, this, stepCreateShaders, true);
  TellBuildListener(listener, this, stepSourcesReady, true);
  if (!CompileOrReport(m_nVertexShader, m_textVertex, vertexSource, stepCompileVertex,
                       "failed to compile GLSL vertex shader.\n", listener)) {
    return 1;
  }
  if (hasGeometry) {
    TellBuildListener(listener, this, stepBeginGeometry, true);
    if (!CompileOrReport(m_nGeometryShader, m_textGeometry, geometrySource, stepCompileGeometry,
                         "failed to compile GLSL geometry shader.\n", listener)) {
      return 1;
    }
  }
  // Told with or without a geometry stage. A successful build without one reports steps 0, 1, 2,
  // 5, 6, 10, 11, 12; with one, 3 and 4 come between 2 and 5.
  TellBuildListener(listener, this, stepGeometryDone, true);
  if (!CompileOrReport(m_nFragmentShader, m_textFragment, fragmentSource, stepCompileFragment,
                       "failed to compile GLSL fragment shader.\n", listener)) {
    return 1;
  }
  // The geometry entry is 0 when that stage is absent, and CreateAndLink skips zero names.
  const uint32_t shaders[] = {m_nVertexShader, m_nGeometryShader, m_nFragmentShader};
  return CreateAndLink(shaders, 3, listener);
}

// Reads three values from localSize, which must not be null when the build succeeds.
int ZGLOpenGLShaderProgram::CompileComputeProgram(const ShaderSourcePiece* compute, unsigned count,
                                                  const uint32_t localSize[3], S3DShaderBuildListener* listener) {
  if (m_nProgram != 0 || m_nComputeShader != 0) {
    return 1;
  }
  if (!zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject) || !zglHasEntryGroup(ZGLOpenGLEntryGroup::ComputeShader) ||
      m_pContext == nullptr || !m_pContext->GetCapabilities().computeShader) {
    return -1;
  }
  SSystem::SString source;
  JoinShaderSource(compute, count, source, m_textCompute);
  if (!CreateStage(m_nComputeShader, GL_COMPUTE_SHADER, "glCreateShader(GL_COMPUTE_SHADER)",
                   "failed to create GLSL compute shader.\n", listener)) {
    return 1;
  }
  TellBuildListener(listener, this, stepCreateCompute, true);
  if (!CompileOrReport(m_nComputeShader, m_textCompute, source, stepCompileCompute,
                       "failed to compile GLSL compute shader.\n", listener)) {
    return 1;
  }
  if (CreateAndLink(&m_nComputeShader, 1, listener) != 0) {
    return 1;
  }
  // Set only after a successful link, so a failed build does not mark the program as compute.
  m_bCompute = true;
  std::memcpy(m_localSize, localSize, sizeof m_localSize);
  return 0;
}

int ZGLOpenGLShaderProgram::CreateAndLink(const uint32_t* shaders, unsigned count, S3DShaderBuildListener* listener) {
  m_nProgram = g_gl.glCreateProgram();
  zglTraceGLError("glCreateProgram");
  if (m_nProgram == 0) {
    TellBuildListener(listener, this, stepCreateProgram, false);
    SSystem::Trace("failed to create shader program.\n");
    return 1;
  }
  TellBuildListener(listener, this, stepCreateProgram, true);
  for (unsigned i = 0; i < count; ++i) {
    if (shaders[i] != 0) {
      g_gl.glAttachShader(m_nProgram, shaders[i]);
      zglTraceGLError("glAttachShader");
    }
  }
  // The retrievable hint takes effect at the next link, so it has to be set before glLinkProgram.
  const bool binary = BinaryEnabled();
  if (binary) {
    g_gl.glProgramParameteri(m_nProgram, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    zglTraceGLError("glProgramParameteri");
  }
  g_gl.glLinkProgram(m_nProgram);
  zglTraceGLError("glLinkProgram");
  g_gl.glFlush();
  zglTraceGLError("glFlush");
  if (!ReadProgramLog()) {
    TellBuildListener(listener, this, stepLink, false);
    SSystem::Trace("failed to link GLSL program.\n");
    return 1;
  }
  // A failed retrieval does not fail the build: the program stays usable and only StoreBinary then
  // returns 1.
  if (binary) {
    m_bBinaryRetrieved = RetrieveProgramBinary();
  }
  TellBuildListener(listener, this, stepLink, true);
  TellBuildListener(listener, this, stepReady, true);
  return 0;
}

bool ZGLOpenGLShaderProgram::RetrieveProgramBinary() {
  GLint length = 0;
  // Drops errors left by earlier calls, which the check below would otherwise blame on this query.
  zglClearGLErrors();
  g_gl.glGetProgramiv(m_nProgram, GL_PROGRAM_BINARY_LENGTH, &length);
  if (zglCheckGLError("glGetProgramiv") != 0 || length <= 0) {
    return false;
  }
  m_arrayBinary.SetLength(static_cast<unsigned>(length));
  GLsizei written = 0;
  GLenum format = 0;
  zglClearGLErrors();
  g_gl.glGetProgramBinary(m_nProgram, length, &written, &format, m_arrayBinary.GetData());
  if (zglCheckGLError("glGetProgramBinary") != 0) {
    m_arrayBinary.SetLength(0);
    return false;
  }
  // GL may write fewer bytes than it announced, so the array is cut to the real size before it can
  // be stored.
  m_arrayBinary.SetLength(static_cast<unsigned>(written));
  m_nBinaryFormat = format;
  return written != 0;
}

int ZGLOpenGLShaderProgram::StoreBinary(S3DShaderBinary* binary) {
  if (!m_bBinaryRetrieved || binary == nullptr) {
    return 1;
  }
  // Four 32-bit words, 16 bytes in the machine's byte order. The format is word 2, at byte offset
  // 8, where LoadProgramBinary reads it; the two layouts must change together.
  const uint32_t header[4] = {S3DShaderBinary::kindOpenGL, 0, m_nBinaryFormat, 0};
  binary->m_arrayHeader.SetLength(sizeof header);
  std::memcpy(binary->m_arrayHeader.GetData(), header, sizeof header);
  binary->m_arrayProgram = m_arrayBinary;
  return 0;
}

// Neither the compute flag nor the retrieved binary is set here, so a compute program also needs
// SetComputeLocalSize, and StoreBinary does not offer the loaded data again.
int ZGLOpenGLShaderProgram::LoadProgramBinary(const S3DShaderBinary* binary, S3DShaderBuildListener* listener) {
  if (m_nProgram != 0 || m_nVertexShader != 0 || m_nGeometryShader != 0 || m_nFragmentShader != 0 ||
      m_nComputeShader != 0) {
    return 1;
  }
  if (!zglHasEntryGroup(ZGLOpenGLEntryGroup::ShaderObject) || !BinaryEnabled()) {
    return -1;
  }
  // 12 bytes is the least that holds the format word, which covers bytes 8 to 11.
  if (binary == nullptr || binary->m_arrayHeader.GetLength() < 12 || binary->m_arrayProgram.GetLength() == 0) {
    return 1;
  }
  m_nProgram = g_gl.glCreateProgram();
  zglTraceGLError("glCreateProgram");
  if (m_nProgram == 0) {
    TellBuildListener(listener, this, stepCreateBinaryProgram, false);
    SSystem::Trace("failed to create shader program in LoadProgramBinary().\n");
    return 1;
  }
  TellBuildListener(listener, this, stepCreateBinaryProgram, true);
  uint32_t format;
  // Copied rather than read through a cast pointer, since a byte array promises no alignment for a
  // 32-bit value.
  std::memcpy(&format, binary->m_arrayHeader.GetData() + 8, sizeof format);
  zglClearGLErrors();
  g_gl.glProgramBinary(m_nProgram, format, binary->m_arrayProgram.GetData(),
                       static_cast<GLsizei>(binary->m_arrayProgram.GetLength()));
  if (zglCheckGLError("glProgramBinary") != 0) {
    TellBuildListener(listener, this, stepCreateProgram, false);
    return 1;
  }
  TellBuildListener(listener, this, stepCreateProgram, true);
  // GL can refuse a binary, for instance after a driver change, by leaving the link status false,
  // so the status is checked even when the call raised no error.
  if (!ReadProgramLog()) {
    TellBuildListener(listener, this, stepLink, false);
    return 1;
  }
  TellBuildListener(listener, this, stepLink, true);
  TellBuildListener(listener, this, stepReady, true);
  return 0;
}

void ZGLOpenGLShaderProgram::SetComputeLocalSize(const uint32_t size[3]) {
  std::memcpy(m_localSize, size, sizeof m_localSize);
  m_bCompute = true;
}

// Does nothing here, and neither does DeclareUniforms; derived programs override them where they
// have work to do.
void ZGLOpenGLShaderProgram::ReleaseMaterial() {}
void ZGLOpenGLShaderProgram::DeclareUniforms() {}

void ZGLOpenGLShaderProgram::EnableVertexAttribArray(int location) {
  // GL gives -1 for an attribute the linked program does not use. Cast to unsigned it would become
  // 4294967295 and raise a GL error.
  if (location >= 0) {
    g_gl.glEnableVertexAttribArray(static_cast<GLuint>(location));
    zglTraceGLError("glEnableVertexAttribArray");
  }
}

void ZGLOpenGLShaderProgram::DisableVertexAttribArray(int location) {
  if (location >= 0) {
    g_gl.glDisableVertexAttribArray(static_cast<GLuint>(location));
    zglTraceGLError("glDisableVertexAttribArray");
  }
}

// The offset counts bytes from the start of the buffer bound to GL_ARRAY_BUFFER, so that buffer
// must be bound before this call.
void ZGLOpenGLShaderProgram::SetVertexAttribPointer(int location, int size, uint32_t type, bool normalized,
                                                    int stride, uintptr_t offset, uint32_t divisor) {
  if (location < 0) {
    return;
  }
  g_gl.glVertexAttribPointer(static_cast<GLuint>(location), size, type, normalized ? GL_TRUE : GL_FALSE, stride,
                             reinterpret_cast<const void*>(offset));
  zglTraceGLError("glVertexAttribPointer");
  // A divisor of 0 advances the attribute per vertex, 1 once per instance. It is set on every
  // call, so a value left by an earlier use of the location does not linger.
  if (zglHasEntryGroup(ZGLOpenGLEntryGroup::Instancing)) {
    g_gl.glVertexAttribDivisor(static_cast<GLuint>(location), divisor);
    zglTraceGLError("glVertexAttribDivisor");
  }
}

}  // namespace ZorvikGL
