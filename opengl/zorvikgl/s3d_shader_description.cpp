// Shader source pieces and the description record.
#include "opengl/zorvikgl/s3d_shader_description.h"

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmirn_coder.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string_parser.h"

namespace ZorvikGL {

namespace {

constexpr unsigned kSourcePieceBitBuffer = 4096;

}  // namespace

void ShaderSourcePiece::Expand(SSystem::SString& out) const {
  if (pCompressed == nullptr) {
    out = pszText != nullptr ? pszText : "";
    return;
  }
  SSystem::SMemoryReferenceFile code(const_cast<void*>(pCompressed), nCompressedBytes);
  OXMIR::ZGLDecodeBitStream bits(kSourcePieceBitBuffer);
  bits.AttachInputStream(code.GetInputStream());
  OXMIR::ZGLOXMIRNDecodeContext decoder(&bits);
  decoder.PrepareToDecode();
  SSystem::SSmartBuffer decoded;
  // One byte past the cap tells a piece that expands too far: it gives no
  // text rather than a cut one.
  if (decoded.ReadFromStream(&decoder, SSystem::kMaxShaderSourcePieceBytes + 1) >
      SSystem::kMaxShaderSourcePieceBytes) {
    SSystem::Trace("refused packed shader source expanding past %u bytes.\n", SSystem::kMaxShaderSourcePieceBytes);
    out.Empty();
    return;
  }
  SSystem::SStringParser parser;
  parser.ReadTextFile(&decoded, SSystem::SString::CHARSET_UTF8);
  out.Assign(parser.GetText(), static_cast<int>(parser.GetTextLength()));
}

void S3DRenderDevice::ShaderFeature::Reset() {
  lighting = vertex = fragment = geometry = compute = ShaderSourcePiece{nullptr, nullptr, 0};
  localSizeX = localSizeY = localSizeZ = 1;
}

}  // namespace ZorvikGL
