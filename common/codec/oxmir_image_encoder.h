// The OXQ image encoder: the pixels of an image buffer into the coded
// layout that ZGLImageDecoder reads.
//
// Lossless images: each block is predicted from its left and upper
// neighbours and given the channel operation and arrangement whose bytes
// the gamma code would write shortest (whatever coder writes them). Lossy
// images: colour conversion, the float DCT or lapped transform and
// quantisation with per-macroblock scales, optionally under rate control;
// difference frames take their modes and vectors from the motion search.
//
// Row order: the first coded row is the source's first row, or its last
// when the information's height is negative, as the decoder stores them.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_coding_presets.h"
#include "common/codec/oxmir_frequency_model.h"
#include "common/codec/oxmir_gamma_coder.h"
#include "common/codec/oxmir_huffman_coder.h"
#include "common/codec/oxmir_huffman_tree.h"
#include "common/codec/oxmir_image_geometry.h"
#include "common/codec/oxmir_image_information.h"
#include "common/codec/oxmir_image_store.h"
#include "common/codec/oxmir_range_coder.h"
#include "common/system/s_array.h"

namespace ZorvikGL {
struct ZGLImageBuffer;
struct ZGLImageInfo;
}  // namespace ZorvikGL

namespace OXMIR {

class ZGLEncodeBitStream;

class ZORVIK_API ZGLImageEncoder : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageEncoder, VKLObject)

 public:
  ZGLImageEncoder();
  ~ZGLImageEncoder() override;
  ZGLImageEncoder(const ZGLImageEncoder&) = delete;
  ZGLImageEncoder& operator=(const ZGLImageEncoder&) = delete;

  // Releases what the encoder held, takes a copy of the record and sizes the
  // work buffers: 0, or 1 when the record cannot be coded (as the decoder
  // refuses it; lossy images also need architecture -1), and then the
  // encoder holds nothing. The coding parameters stay.
  virtual int Initialize(const IMAGE_INFORMATION& info);

  // Frees every buffer, the tree and the model.
  virtual void Release();

  // Codes the image of the buffer that source describes, at pBase (pixel
  // (0, 0)), and flushes the bit stream. Flags: kImageDifference (a
  // difference frame), kImageSearchNarrow and kImageSearchFixed (a shorter
  // lossless search; both together give every block both predictions and
  // nothing else). 0; 1 when nothing was initialised, the source's depth has
  // no fetch procedure or it is smaller than the image (nothing written),
  // or the bit stream failed to write (what was written stays); or the
  // non-zero result of OnEncodedBlock, which ends the coding.
  virtual int EncodeImage(const ZorvikGL::ZGLImageInfo& source, const void* pBase, ZGLEncodeBitStream& bitStream,
                          uint32_t nFlags);

  // Called after each coded block (lossless) or macroblock (lossy); 0 goes
  // on.
  virtual int OnEncodedBlock(unsigned nRow, unsigned nColumn);

  // The procedure that copies pixels of this depth into a block, or null.
  // The format is the image information's; the pixels' own order is kept.
  // (A lossless source of format type 1 or 3 whose red and blue lie the
  // other way round from the frame's type is fetched with the two
  // exchanged instead.)
  virtual ZGLFetchProc GetFetchProc(uint32_t nFormat, uint32_t nBitsPerPixel, uint32_t nFlags);
  virtual ZGLFetchProc GetLossyFetchProc(uint32_t nFormat, uint32_t nBitsPerPixel, uint32_t nFlags);

  // The motion search of a lossy difference frame: current against the
  // previous frame and, when pNext is not null, the next one (all 32-bit
  // images of the information's size, rows in the order its height's sign
  // gives). Each macroblock gets a mode and vectors, and current's pixels
  // are replaced by the residual that EncodeImage then codes with flag
  // kImageDifference, which also sends the modes and vectors. nRoughness
  // receives the largest change between neighbouring differences of any
  // predicted block, or 0x7FFFFFFF when every macroblock is intra. 0, or 1
  // for images that do not match or a record that is not lossy.
  int SearchMotion(ZorvikGL::ZGLImageBuffer& current, const ZorvikGL::ZGLImageBuffer& previous,
                   const ZorvikGL::ZGLImageBuffer* pNext, uint32_t& nRoughness);
  // Forgets the modes and vectors of the last search.
  void ClearMotion();
  // The last search's modes and vectors (as sent: differences, see
  // DifferenceVectors), one and four per image macroblock.
  unsigned GetMotionCount() const { return m_motionModes.GetLength(); }
  const int8_t* GetMotionModes() const { return reinterpret_cast<const int8_t*>(m_motionModes.GetData()); }
  const int8_t* GetMotionVectors() const { return reinterpret_cast<const int8_t*>(m_motionVectors.GetData()); }

  const IMAGE_INFORMATION& GetInformation() const { return m_info; }
  const ImageGeometry& GetGeometry() const { return m_geometry; }

  // The lossy coding parameters; the defaults at construction.
  IMAGE_ENCODER_PARAMETER m_parameters;

 private:
  struct LossyEncoding;

  int InitializeLossless();
  // The fetch of a lossless source: GetFetchProc's, or one that exchanges
  // red and blue for a source of the other order than the frame's.
  ZGLFetchProc LosslessFetchProc(const ZorvikGL::ZGLImageInfo& source, uint32_t nFlags);
  int EncodeLossless(const ImagePlacement& source, ZGLFetchProc fetch, ZGLEncodeBitStream& bitStream,
                     uint32_t nFlags);
  int WriteLosslessHeader(ZGLEncodeBitStream& bitStream);
  void FetchBlock(const ImagePlacement& source, ZGLFetchProc fetch, unsigned nBlockRow, unsigned nBlockColumn);
  void PredictVertically(unsigned nBlockColumn);
  void PredictHorizontally();
  uint32_t ChooseOperation(uint32_t nFlags, unsigned nBlockColumn);
  uint32_t ChooseChannelOperation(uint32_t nFlags);
  unsigned ChooseArrangement(uint32_t nFlags);
  uint64_t ArrangedCost(unsigned nArrangement);
  int WriteOperation(ZGLEncodeBitStream& bitStream, uint32_t dwOperation);

  int InitializeLossy();
  void ReleaseLossy();
  int EncodeLossy(const ImagePlacement& source, ZGLFetchProc fetch, ZGLEncodeBitStream& bitStream, uint32_t nFlags);
  void FetchNeighbourhood(const ImagePlacement& source, ZGLFetchProc fetch, unsigned i, unsigned j, bool bSigned);
  void FillOutsideTiles(const bool* pInside);
  void ConvertNeighbourhood();
  void TransformMacroblock(unsigned i, unsigned j);
  void QuantiseMacroblock(unsigned i, unsigned j, bool bDifference, bool bIntra);
  void QuantiseAll(bool bDifference);
  bool IsIntraMacroblock(unsigned i, unsigned j) const;
  int WriteLossy(ZGLEncodeBitStream& bitStream);

  IMAGE_INFORMATION m_info = {};
  ImageGeometry m_geometry;
  bool m_bInitialized = false;

  // Lossless work buffers.
  SSystem::SArray<uint8_t> m_leftColumn;     // C * B
  SSystem::SArray<uint8_t> m_upperRow;       // blocks across * C * B
  SSystem::SArray<uint8_t> m_block;          // 4 * B^2: the fetched and predicted samples
  SSystem::SArray<uint8_t> m_work;           // U: a candidate
  SSystem::SArray<uint8_t> m_best;           // U: the best candidate so far
  SSystem::SArray<uint32_t> m_arrangements;  // 4 * U: block position -> coded position

  SSystem::SArray<HUFFMAN_TREE> m_tree;
  SSystem::SArray<FREQUENCY_MODEL> m_model;
  ZGLGammaEncodeContext m_gamma;
  ZGLHuffmanEncodeContext m_huffman;
  ZGLOXMIREncodeContext m_oxmir;
  ZGLAbstractEncodeContext* m_pByteWriter = nullptr;

  LossyEncoding* m_pLossy = nullptr;
  // The last motion search: a mode per image macroblock and four vector
  // bytes, already as differences, kept for the next lossy image.
  SSystem::SArray<uint8_t> m_motionModes;
  SSystem::SArray<uint8_t> m_motionVectors;
  bool m_bMotionKept = false;
  bool m_bMotionBidirectional = false;
};

}  // namespace OXMIR
