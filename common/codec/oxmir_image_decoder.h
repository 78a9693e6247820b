// The OXQ image decoder: one coded OXQ image into the pixels of an image
// buffer.
//
// Two families share the object. Lossless images (transformation
// 0x03020000) are square blocks whose samples were predicted from their
// left and upper neighbours, optionally decorrelated between channels and
// reordered, and coded as bytes by the gamma, Huffman or OXMIR coder.
// Lossy images (transformation 1, 8x8 DCT, or 5, lapped transform) are
// 16x16 macroblocks of luminance, colour-difference and alpha blocks with
// quantised coefficients; difference frames add a motion-compensated
// prediction from reference images.
//
// Row order: the decoder writes the first coded row at the destination's
// first row, unless the sign of the information's height (negative) and
// bit 0 of the flags disagree, when it writes it at the destination's last
// row and goes upwards. The encoder reads its source by the same rule, so
// decoding without bit 0 gives the source's order back.
//
// One decoder serves one caller at a time. A lossy image may be decoded on
// line workers (stock threads of parallel procedures); DecodeImage returns
// when they have finished.
#pragma once

#include <cstdint>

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
struct ZGLImageRect;
}  // namespace ZorvikGL

namespace OXMIR {

class ZGLDecodeBitStream;

class ZORVIK_API ZGLImageDecoder : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageDecoder, VKLObject)

 public:
  ZGLImageDecoder();
  ~ZGLImageDecoder() override;
  ZGLImageDecoder(const ZGLImageDecoder&) = delete;
  ZGLImageDecoder& operator=(const ZGLImageDecoder&) = delete;

  // Releases what the decoder held, takes a copy of the record and sizes
  // every work buffer for it: 0, or 1 when the record cannot be decoded
  // (see ComputeImageGeometry; lossless images also need version 0x00020100
  // with architecture -1 or 0x00020200), and then the decoder holds nothing.
  virtual int Initialize(const IMAGE_INFORMATION& info);

  // Frees every buffer, the tree and the model; Initialize may follow.
  virtual void Release();

  // Decodes the image whose first bit is the bit stream's next one into the
  // buffer that destination describes, at pBase (pixel (0, 0)). Flags:
  // kImageReverseRows, kImageDifference (lossless: the samples are added to
  // the pixels there; lossy: a motion-compensated difference frame),
  // kImageReduced (lossless: one pixel per block, an image smaller by the
  // block edge). 0; 1 when nothing was initialised, the destination has no
  // store procedure, is smaller than the image or has too short a pitch
  // (all before anything is read), or the data is damaged or short, when
  // the blocks or rows stored before the damage stay; or the non-zero
  // result of OnDecodedBlock, which ends the decoding.
  virtual int DecodeImage(const ZorvikGL::ZGLImageInfo& destination, void* pBase, ZGLDecodeBitStream& bitStream,
                          uint32_t nFlags);

  // Called after each stored lossless block and after each lossy macroblock
  // row with what was stored, in destination pixels; 0 goes on.
  virtual int OnDecodedBlock(const ZorvikGL::ZGLImageRect& rect);

  // The procedures that store decoded samples into a destination of this
  // format and depth (flags as DecodeImage's), or null when none exists.
  virtual ZGLLosslessStoreProc GetLosslessStoreProc(uint32_t nFormat, uint32_t nBitsPerPixel, uint32_t nFlags);
  virtual ZGLLossyStoreProc GetLossyStoreProc(uint32_t nFormat, uint32_t nBitsPerPixel, uint32_t nFlags);
  // The destination format whose store keeps the frame's channel order.
  uint32_t LosslessStoreFormat(uint32_t nDestinationFormat) const;

  // The references of lossy difference frames: 32-bit images at least the
  // image's size, read through the destination's row-order rule. Forward
  // macroblocks (mode 1) predict from pForward, backward ones (-1) from
  // pBackward, bidirectional ones (2) from the mean of both predictions; a
  // mode whose reference is missing predicts zero. Without a forward
  // reference a difference frame predicts from a copy of the destination
  // as it was when the frame began. The records and their pixels must stay
  // valid until they are replaced; null forgets one, and so does
  // Initialize.
  void SetReferences(const ZorvikGL::ZGLImageBuffer* pForward, const ZorvikGL::ZGLImageBuffer* pBackward);

  // The most line workers a lossy image is decoded on, taken at the next
  // Initialize: 0 (the default) is one per logical processor, at most one
  // per macroblock row, and 1 when there are fewer than 3 rows or 2
  // processors; tests set it to compare sequential and parallel decoding.
  void SetLineWorkerLimit(unsigned nLimit) { m_nLineWorkerLimit = nLimit; }
  unsigned GetLineWorkerCount() const;

  const IMAGE_INFORMATION& GetInformation() const { return m_info; }
  const ImageGeometry& GetGeometry() const { return m_geometry; }

 private:
  class DecodeLossyLineProc;
  struct LossyWorker;
  struct LossyDecoding;
  struct LossyFrame;

  int InitializeLossless();
  int DecodeLossless(const ImagePlacement& placement, ZGLLosslessStoreProc store, ZGLDecodeBitStream& bitStream,
                     uint32_t nFlags);
  int ReadLosslessHeader(ZGLDecodeBitStream& bitStream, uint32_t& dwOptions);
  int ReadOperationTable(ZGLDecodeBitStream& bitStream);
  int PrepareLosslessCoder(ZGLDecodeBitStream& bitStream, uint32_t dwOptions);
  uint32_t NextOperation(ZGLDecodeBitStream& bitStream, uint32_t dwOptions, unsigned nBlock);
  bool ReadBlockBytes(ZGLDecodeBitStream& bitStream);
  const uint8_t* RebuildBlock(uint32_t dwOperation, unsigned nBlockColumn);

  int InitializeLossy();
  void ReleaseLossy();
  int DecodeLossy(const ZorvikGL::ZGLImageInfo& destination, const ImagePlacement& placement,
                  ZGLLossyStoreProc store, ZGLDecodeBitStream& bitStream, uint32_t nFlags);
  int PrepareReferences(const ZorvikGL::ZGLImageInfo& destination, LossyFrame& frame, bool bReverse);
  int ReadLossyPrelude(ZGLDecodeBitStream& bitStream, LossyFrame& frame, uint32_t nFlags);
  bool ReadCoefficientRow(LossyWorker& worker);
  void DecodeMacroblockRow(LossyWorker& worker, unsigned n, const LossyFrame& frame);
  void PredictBand(LossyWorker& worker, unsigned nBand, const LossyFrame& frame);
  unsigned FinishBand(LossyWorker& worker, unsigned nBand, const LossyFrame& frame);
  int DecodeLossySequentially(const LossyFrame& frame);
  int DecodeLossyInParallel(const LossyFrame& frame);
  static uint8_t* PlaneRow(LossyWorker& worker, unsigned nPlaneWidth, unsigned nPlane, int64_t y);

  IMAGE_INFORMATION m_info = {};
  ImageGeometry m_geometry;
  bool m_bInitialized = false;

  // Lossless work buffers.
  SSystem::SArray<uint8_t> m_operations;     // one per block, sent up front
  SSystem::SArray<uint8_t> m_leftColumn;     // C * B
  SSystem::SArray<uint8_t> m_upperRow;       // blocks across * C * B
  SSystem::SArray<uint8_t> m_decoded;        // U: the bytes as read
  SSystem::SArray<uint8_t> m_block;          // U: rearranged
  SSystem::SArray<uint8_t> m_alphaPlane;     // B^2 bytes for images without alpha: 255, or 0 to add
  SSystem::SArray<uint32_t> m_arrangements;  // 4 * U: coded position -> block position

  // Single symbols (operations, quantisation tables) and the coders.
  SSystem::SArray<HUFFMAN_TREE> m_tree;
  SSystem::SArray<FREQUENCY_MODEL> m_model;
  ZGLGammaDecodeContext m_gamma;
  ZGLHuffmanDecodeContext m_huffman;
  ZGLOXMIRDecodeContext m_oxmir;
  ZGLAbstractDecodeContext* m_pByteReader = nullptr;

  LossyDecoding* m_pLossy = nullptr;
  unsigned m_nLineWorkerLimit = 0;
  const ZorvikGL::ZGLImageBuffer* m_pForwardReference = nullptr;
  const ZorvikGL::ZGLImageBuffer* m_pBackwardReference = nullptr;
};

}  // namespace OXMIR
