// The adaptive Huffman coder over bytes: each byte is coded with the tree
// chosen by the previous byte (mode not 0) or with one tree for all bytes
// (mode 0); a byte 0 is followed by the length of its zero run in a tree of
// its own. Values a tree has not seen go out as its escape code and then 8
// raw bits (run lengths as a gamma code).
#pragma once

#include <cstdint>

#include "common/codec/oxmir_gamma_coder.h"
#include "common/codec/oxmir_huffman_tree.h"

namespace OXMIR {

// The 257 trees of either side: trees 0 to 255 follow the previous byte,
// tree 256 codes zero-run lengths. Allocated on first use.
class ZORVIK_API ZGLHuffmanTreeSet {
 public:
  static constexpr unsigned kTrees = 257;
  static constexpr unsigned kRunLengthTree = 256;

  ZGLHuffmanTreeSet() = default;
  ~ZGLHuffmanTreeSet();
  ZGLHuffmanTreeSet(const ZGLHuffmanTreeSet&) = delete;
  ZGLHuffmanTreeSet& operator=(const ZGLHuffmanTreeSet&) = delete;

  // Initialises the trees the mode uses; in mode 0 trees 1 to 255 are tree 0.
  void Prepare(int nMode);
  HUFFMAN_TREE* Tree(unsigned i) const { return m_ppTrees[i]; }

 private:
  HUFFMAN_TREE* m_pStorage = nullptr;
  HUFFMAN_TREE** m_ppTrees = nullptr;
};

class ZORVIK_API ZGLHuffmanDecodeContext : public ZGLGammaDecodeContext {
  VKL_DECLARE_RUNTIME_CLASS(ZGLHuffmanDecodeContext, ZGLGammaDecodeContext)

 public:
  explicit ZGLHuffmanDecodeContext(ZGLDecodeBitStream* pBitStream = nullptr)
      : ZGLGammaDecodeContext(pBitStream) {}

  // Resets every tree for a new stream coded in nMode; tree 0 is current.
  void PrepareToDecode(int nMode);

  // The next value coded with pTree, or HUFFMAN_TREE::kEscapeValue when the
  // data ends, also inside the 8 raw bits of a new value.
  uint32_t DecodeSymbol(HUFFMAN_TREE* pTree);

  // Decodes up to nCount bytes and returns how many were stored; fewer when
  // the data ends or is damaged.
  unsigned Read(void* pBuffer, unsigned nCount) override;

  HUFFMAN_TREE* GetTree(unsigned i) const { return m_trees.Tree(i); }

 protected:
  // The leaf that the next bits lead to from the root, or -1 at the end.
  int WalkToLeaf(const HUFFMAN_TREE& tree);
  // The next 8 bits, or -1 when the data ends before all 8 were read.
  int ReadRawByte();
  bool DecodeRunLength(uint32_t& nLength);

  // The run remaining field of the base holds the zeros still to be written.
  int32_t m_nMode = 0;
  HUFFMAN_TREE* m_pCurrentTree = nullptr;
  ZGLHuffmanTreeSet m_trees;
};

class ZORVIK_API ZGLHuffmanEncodeContext : public ZGLGammaEncodeContext {
  VKL_DECLARE_RUNTIME_CLASS(ZGLHuffmanEncodeContext, ZGLGammaEncodeContext)

 public:
  // Run lengths are kept below 2^31: the tree's leaves hold 31-bit values.
  static constexpr uint32_t kMaxRunLength = 0x7FFFFFFF;

  explicit ZGLHuffmanEncodeContext(ZGLEncodeBitStream* pBitStream = nullptr)
      : ZGLGammaEncodeContext(pBitStream) {}

  // Resets every tree for a new stream coded in nMode; tree 0 is current.
  void PrepareToEncode(int nMode);

  // Code one byte, or a value of any size (1 to kMaxRunLength) such as a run
  // length, with pTree: 0, or 1 when the bit stream failed to write.
  int EncodeSymbol(HUFFMAN_TREE* pTree, uint8_t nValue);
  int EncodeLength(HUFFMAN_TREE* pTree, uint32_t nValue);

  // Codes nCount bytes and returns how many were consumed; fewer when the
  // bit stream failed to write. Zero runs end with the call.
  unsigned Write(const void* pData, unsigned nCount) override;

  HUFFMAN_TREE* GetTree(unsigned i) const { return m_trees.Tree(i); }

 protected:
  int PutCode(HUFFMAN_TREE& tree, int nLeaf);
  // Sends the code of a leaf and counts it: 1 on a write failure.
  int SendLeaf(HUFFMAN_TREE& tree, int nLeaf);

  int32_t m_nMode = 0;
  HUFFMAN_TREE* m_pCurrentTree = nullptr;
  ZGLHuffmanTreeSet m_trees;
};

}  // namespace OXMIR
