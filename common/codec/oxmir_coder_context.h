// The two abstract entropy coder classes: every decoder is an input stream of
// the elements it decodes and every encoder an output stream of the elements
// it codes, each over a borrowed bit stream.
#pragma once

#include "common/system/s_stream.h"

namespace OXMIR {

class ZGLDecodeBitStream;
class ZGLEncodeBitStream;

class ZORVIK_API ZGLAbstractDecodeContext : public SSystem::SInputStream {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAbstractDecodeContext, SSystem::SInputStream)

 public:
  explicit ZGLAbstractDecodeContext(ZGLDecodeBitStream* pBitStream = nullptr)
      : m_pBitStream(pBitStream) {}

  void AttachBitStream(ZGLDecodeBitStream* pBitStream) { m_pBitStream = pBitStream; }
  ZGLDecodeBitStream* GetBitStream() const { return m_pBitStream; }

  // Decodes up to nCount elements (the coder's element type) into pBuffer and
  // returns how many it stored; fewer when the data ends or is damaged.
  unsigned Read(void* pBuffer, unsigned nCount) override = 0;

 protected:
  ZGLDecodeBitStream* m_pBitStream;
};

class ZORVIK_API ZGLAbstractEncodeContext : public SSystem::SOutputStream {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAbstractEncodeContext, SSystem::SOutputStream)

 public:
  explicit ZGLAbstractEncodeContext(ZGLEncodeBitStream* pBitStream = nullptr)
      : m_pBitStream(pBitStream) {}

  void AttachBitStream(ZGLEncodeBitStream* pBitStream) { m_pBitStream = pBitStream; }
  ZGLEncodeBitStream* GetBitStream() const { return m_pBitStream; }

  // Codes nCount elements and returns how many were consumed; fewer when the
  // bit stream failed to write.
  unsigned Write(const void* pData, unsigned nCount) override = 0;

  // Ends the code and flushes the bit stream: 0, or 1 when it failed to write.
  // Coders that hold state beyond the bit stream finish it here first.
  virtual int Flush();

 protected:
  ZGLEncodeBitStream* m_pBitStream;
};

}  // namespace OXMIR
