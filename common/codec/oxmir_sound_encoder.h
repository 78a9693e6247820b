// The WVZ sound encoder: interleaved PCM samples into the coded block layout
// that ZGLSoundDecoder reads.
//
// Lossy blocks: each channel's blocks of 2^degree samples are split into four
// sub-blocks where a 64-sample segment is much busier than those before it (a
// transient), run through the lapped transform, and quantised with a weight
// curve fitted to the sub-block's band levels and a scale derived from its
// energy and the power scale of the coding parameters. In joint stereo both
// channels share one division, and each parity of coefficient pairs is
// rotated by the multiple of pi/8 that gathers its energy before the two
// channels are quantised with one weight curve.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_gamma_coder.h"
#include "common/codec/oxmir_huffman_coder.h"
#include "common/codec/oxmir_range_coder.h"
#include "common/codec/oxmir_sound_information.h"
#include "common/codec/oxmir_sound_subband.h"

namespace OXMIR {

class ZGLEncodeBitStream;

class ZORVIK_API ZGLSoundEncoder : public VKLObject, private SoundCodingState {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSoundEncoder, VKLObject)

 public:
  ZGLSoundEncoder() = default;
  ~ZGLSoundEncoder() override = default;
  ZGLSoundEncoder(const ZGLSoundEncoder&) = delete;
  ZGLSoundEncoder& operator=(const ZGLSoundEncoder&) = delete;

  // Takes the stream's format: 0, or 1 when it cannot be coded. A lossy
  // format resets the coding parameters to their defaults (a caller that
  // wants others, such as a preset's, writes them afterwards); a lossless one
  // leaves them. The first block after it starts the coders' models afresh,
  // whatever its flags say, as the decoder does.
  virtual int Initialize(const SOUND_INFORMATION& info);

  // Frees the work buffers; the coder contexts stay.
  virtual void Release();

  // Codes the header's sample count of interleaved samples (16-bit, or bytes
  // for 8-bit lossless sound) into the bit stream and flushes it, so that
  // the bytes it produced since the caller's header are the whole block and
  // any number of blocks may follow in one stream. With the header's reset
  // flag the coders' adaptive models start afresh. 0, or 1 when the format
  // was not accepted, the block holds more than kMaxSoundBlockSamples per
  // channel, or the bit stream failed to write (the bits already written
  // are not withdrawn; the caller discards the block).
  virtual int EncodeSoundBlock(ZGLEncodeBitStream& bitStream, const SOUND_BLOCK_HEADER& header,
                               const void* pSamples);

  const SOUND_INFORMATION& GetInformation() const { return m_info; }

  SOUND_CODING_PARAMETERS m_parameters;

 private:
  struct ChannelState {
    float* pOverlap;
    float* pBlock;         // the block's samples as floats, zeros past the end
    float* pCoded;         // the sub-block's lapped and rotated coefficients
  };

  int EncodeLossless8(const SOUND_BLOCK_HEADER& header, const uint8_t* pSamples);
  int EncodeLossless16(const SOUND_BLOCK_HEADER& header, const int16_t* pSamples);
  int EncodeLossy(const SOUND_BLOCK_HEADER& header, const int16_t* pSamples);
  int WriteHuffmanBytes(const SOUND_BLOCK_HEADER& header, const uint8_t* pBytes, size_t nCount);
  int WriteValues(const SOUND_BLOCK_HEADER& header, unsigned nBlocks);

  void EncodeChannels(const int16_t* pSamples, size_t nSampleCount, unsigned nBlocks);
  void EncodeJointStereo(const int16_t* pSamples, size_t nSampleCount, unsigned nBlocks);
  void LoadBlock(const int16_t* pSamples, size_t nSampleCount, unsigned nBlock, unsigned c);
  int DetectDivision(const float* pBlock) const;
  float SubBlockPowerScale(int nDivision) const;

  void CodeChannelSubBlock(SoundSubBlockKind kind, unsigned c, const float* pInput, double dPowerScale);
  void CodeStereoSubBlock(SoundSubBlockKind kind, const float* pInput0, const float* pInput1, double dPowerScale);
  void Transform(SoundSubBlockKind kind, ChannelState& channel, const float* pInput);
  void Quantize(SoundSubBlockKind kind, const float* const* pCoded, unsigned nChannels, double dPowerScale);

  ZGLGammaEncodeContext m_gamma;
  ZGLHuffmanEncodeContext m_huffman;
  ZGLOXMIREncodeContext m_oxmir;
  ZGLEncodeBitStream* m_pBitStream = nullptr;

  ChannelState m_channels[2] = {};
  float* m_pInput = nullptr;
  float* m_pSpectrum = nullptr;  // the DCT of a sub-block; becomes an overlap
  float* m_pTransformWork = nullptr;
  float* m_pWeights = nullptr;
  int16_t* m_pNextValue = nullptr;
};

}  // namespace OXMIR
