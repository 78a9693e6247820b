// The WVZ sound decoder: coded blocks back to interleaved PCM samples.
//
// Lossless blocks carry the differences of 8-bit samples or the second
// differences of 16-bit samples through the adaptive Huffman coder. Lossy
// blocks hold, per channel, blocks of 2^degree samples cut into sub-blocks
// of a lapped transform (DCT, a cascade of plane rotations and a one
// sub-block overlap), each quantised with a weight curve and a scale; two
// channels may share their weights after a rotation of each coefficient pair
// by a multiple of pi/8 (joint stereo). The quantised values follow a header
// of division, weight and scale codes, coded by the gamma, OXMIR or Huffman
// coder.
//
// A block is an independent unit; only the adaptive models of the Huffman and
// OXMIR coders run on into the next block, unless its header's reset flag
// starts them afresh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/codec/oxmir_gamma_coder.h"
#include "common/codec/oxmir_huffman_coder.h"
#include "common/codec/oxmir_range_coder.h"
#include "common/codec/oxmir_sound_information.h"
#include "common/codec/oxmir_sound_subband.h"

namespace OXMIR {

class ZGLDecodeBitStream;

class ZORVIK_API ZGLSoundDecoder : public VKLObject, private SoundCodingState {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSoundDecoder, VKLObject)

 public:
  ZGLSoundDecoder() = default;
  ~ZGLSoundDecoder() override = default;
  ZGLSoundDecoder(const ZGLSoundDecoder&) = delete;
  ZGLSoundDecoder& operator=(const ZGLSoundDecoder&) = delete;

  // Takes the stream's format: 0, or 1 when it cannot be decoded (then every
  // block fails until a format is accepted). The first block after it starts
  // the coders' models afresh, whatever its flags say.
  virtual int Initialize(const SOUND_INFORMATION& info);

  // Frees the work buffers; the coder contexts stay.
  virtual void Release();

  // Decodes one block whose data starts at the bit stream's input position
  // (whatever the bit stream still holds is dropped first) into pSamples:
  // the header's sample count times the channel count interleaved values,
  // 16-bit, or bytes for 8-bit lossless sound. nCapacity is the number of
  // such values pSamples has room for. 0 on success; 1 when the block asks
  // for more than nCapacity values or more than kMaxSoundBlockSamples per
  // channel, is damaged or ends early, and then the values it would have
  // filled (at most nCapacity) are zero. A failure leaves the decoder usable,
  // but adaptive models left mid-block are only trustworthy again after a
  // block that resets them.
  virtual int DecodeSoundBlock(ZGLDecodeBitStream& bitStream, const SOUND_BLOCK_HEADER& header, void* pSamples,
                               size_t nCapacity);

  const SOUND_INFORMATION& GetInformation() const { return m_info; }

 private:
  // One header entry: a sub-block of one channel, or of both in joint stereo.
  struct SubBlockEntry {
    uint32_t dwWeightCode;
    uint16_t wScaleCode;
    SoundSubBlockKind kind;
    uint8_t nChannel;  // kBothChannels in joint stereo
    uint8_t nDegree;
    uint8_t nRevolve;
  };
  static constexpr uint8_t kBothChannels = 2;

  struct ChannelState {
    float* pOverlap;
    float* pWork;
    size_t nPosition;   // next interleaved sample frame
    size_t nRemaining;  // samples still to output
  };

  int DecodeBlock(ZGLDecodeBitStream& bitStream, const SOUND_BLOCK_HEADER& header, void* pSamples);
  int DecodeLossless8(const SOUND_BLOCK_HEADER& header, uint8_t* pSamples);
  int DecodeLossless16(const SOUND_BLOCK_HEADER& header, int16_t* pSamples);
  int DecodeLossy(const SOUND_BLOCK_HEADER& header, int16_t* pSamples);

  bool ReadHeaderSection(unsigned nBlocks);
  bool ReadEntry(SoundSubBlockKind kind, uint8_t nChannel, int nDegree);
  bool ReadField(int nBits, uint32_t& dwValue);
  bool ReadValues(const SOUND_BLOCK_HEADER& header, unsigned nBlocks);
  bool ReadHuffmanBytes(const SOUND_BLOCK_HEADER& header, size_t nCount);

  void Synthesize(const SOUND_BLOCK_HEADER& header, int16_t* pSamples);
  const int16_t* Dequantize(const SubBlockEntry& entry, const int16_t* pValues, float* x);
  void SynthesizeChannel(SoundSubBlockKind kind, ChannelState& channel, int16_t* pOutput);

  ZGLGammaDecodeContext m_gamma;
  ZGLHuffmanDecodeContext m_huffman;
  ZGLOXMIRDecodeContext m_oxmir;
  ZGLDecodeBitStream* m_pBitStream = nullptr;

  ChannelState m_channels[2] = {};
  float* m_pWeights = nullptr;
  float* m_pSynthesis = nullptr;
  float* m_pOutput = nullptr;
  float* m_pTransformWork = nullptr;
  SSystem::SArray<SubBlockEntry> m_entries;
};

}  // namespace OXMIR
