// The adaptive Huffman coder over bytes.
#include "common/codec/oxmir_huffman_coder.h"

#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_bit_stream.h"
#include "common/system/vkl_object.h"

namespace OXMIR {

// Codes bytes with trees that change after each symbol, so both sides must make the same changes
// in the same order: a symbol is coded with the tree as it stands and only then counted or added.
// PrepareToEncode or PrepareToDecode comes first, with the same mode on both sides, as it fills
// the tree set. Write sends each byte through EncodeSymbol and, after a zero, the run length
// through EncodeLength; Read mirrors this with DecodeSymbol and DecodeRunLength. The current tree
// carries over between calls, as do zeros the decoder still owes.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLHuffmanDecodeContext, "OXMIR::ZGLHuffmanDecodeContext", ZGLGammaDecodeContext)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLHuffmanEncodeContext, "OXMIR::ZGLHuffmanEncodeContext", ZGLGammaEncodeContext)

ZGLHuffmanTreeSet::~ZGLHuffmanTreeSet() {
  vkl_stub_free(m_pStorage);
  vkl_stub_free(m_ppTrees);
}

void ZGLHuffmanTreeSet::Prepare(int nMode) {
  if (m_pStorage == nullptr) {
    m_pStorage = static_cast<HUFFMAN_TREE*>(SSystem::AllocateMemory(sizeof(HUFFMAN_TREE) * kTrees));
    m_ppTrees = static_cast<HUFFMAN_TREE**>(SSystem::AllocateMemory(sizeof(HUFFMAN_TREE*) * kTrees));
  }
  for (unsigned i = 0; i < kTrees; ++i) {
    bool bOwnTree = nMode != 0 || i == 0 || i == kRunLengthTree;
    // In mode 0 the entries for 1 to 255 point at tree 0, so callers index by the previous byte
    // without testing the mode. The pointers are set on every call, which lets the mode change
    // while the storage is reused.
    m_ppTrees[i] = bOwnTree ? m_pStorage + i : m_pStorage;
    if (bOwnTree) {
      m_pStorage[i].Initialize();
    }
  }
}

void ZGLHuffmanDecodeContext::PrepareToDecode(int nMode) {
  m_trees.Prepare(nMode);
  m_nMode = nMode;
  m_nRunRemaining = 0;
  m_pCurrentTree = m_trees.Tree(0);
}

// The tree must not be empty: its root then has kNone as child code, a positive number that would
// be taken for a node index.
int ZGLHuffmanDecodeContext::WalkToLeaf(const HUFFMAN_TREE& tree) {
  int32_t nNode = HUFFMAN_TREE::kRoot;
  do {
    int nBit = m_pBitStream->GetBit();
    if (nBit < 0) {
      return -1;
    }
    nNode = tree.nodes[nNode].nChildCode + nBit;
  } while (tree.nodes[nNode].nChildCode >= 0);
  return nNode;
}

int ZGLHuffmanDecodeContext::ReadRawByte() {
  int nByte = 0;
  for (int i = 0; i < 8; ++i) {
    int nBit = m_pBitStream->GetBit();
    if (nBit < 0) {
      return -1;
    }
    nByte = nByte * 2 + nBit;
  }
  return nByte;
}

uint32_t ZGLHuffmanDecodeContext::DecodeSymbol(HUFFMAN_TREE* pTree) {
  // An empty tree has no escape leaf, so its first value arrives as raw bits with no code before
  // them.
  if (!pTree->IsEmpty()) {
    int nLeaf = WalkToLeaf(*pTree);
    if (nLeaf < 0) {
      return HUFFMAN_TREE::kEscapeValue;
    }
    // The update may move the leaf's contents to another node.
    int32_t nChildCode = pTree->nodes[nLeaf].nChildCode;
    pTree->UpdateLeaf(nLeaf, m_nMode);
    if (nChildCode != HUFFMAN_TREE::kEscapeCode) {
      return HUFFMAN_TREE::LeafValue(nChildCode);
    }
  }
  int nByte = ReadRawByte();
  if (nByte < 0) {
    return HUFFMAN_TREE::kEscapeValue;
  }
  pTree->AddSymbol(static_cast<uint32_t>(nByte));
  return static_cast<uint32_t>(nByte);
}

bool ZGLHuffmanDecodeContext::DecodeRunLength(uint32_t& nLength) {
  HUFFMAN_TREE& tree = *m_trees.Tree(ZGLHuffmanTreeSet::kRunLengthTree);
  if (!tree.IsEmpty()) {
    int nLeaf = WalkToLeaf(tree);
    if (nLeaf < 0) {
      return false;
    }
    int32_t nChildCode = tree.nodes[nLeaf].nChildCode;
    tree.UpdateLeaf(nLeaf, m_nMode);
    if (nChildCode != HUFFMAN_TREE::kEscapeCode) {
      nLength = HUFFMAN_TREE::LeafValue(nChildCode);
      return true;
    }
  }
  // 0 is a failed read; lengths of 2^31 and more are never written.
  nLength = DecodeGammaCode();
  if (nLength == 0 || nLength > ZGLHuffmanEncodeContext::kMaxRunLength) {
    return false;
  }
  tree.AddSymbol(nLength);
  return true;
}

unsigned ZGLHuffmanDecodeContext::Read(void* pBuffer, unsigned nCount) {
  auto* pBytes = static_cast<uint8_t*>(pBuffer);
  unsigned nStored = 0;
  // A count of 0 reads no bits; otherwise the loop ends through its breaks.
  while (nCount != 0) {
    unsigned nZeros = std::min(nCount - nStored, m_nRunRemaining);
    std::memset(pBytes + nStored, 0, nZeros);
    nStored += nZeros;
    m_nRunRemaining -= nZeros;
    if (nStored == nCount) {
      break;
    }
    uint32_t nValue = DecodeSymbol(m_pCurrentTree);
    if (nValue == HUFFMAN_TREE::kEscapeValue) {
      break;
    }
    pBytes[nStored++] = static_cast<uint8_t>(nValue);
    if (nValue == 0) {
      uint32_t nLength;
      if (!DecodeRunLength(nLength)) {
        break;
      }
      // For 5 0 0 0 7 the length is 3, so 2 zeros remain and the next pass writes them before
      // decoding 7. If the buffer is full after the first zero, the 2 wait for the next call.
      m_nRunRemaining = nLength - 1;  // the zero just stored is the first
    }
    m_pCurrentTree = m_trees.Tree(nValue & 0xFF);
  }
  return nStored;
}

void ZGLHuffmanEncodeContext::PrepareToEncode(int nMode) {
  m_trees.Prepare(nMode);
  m_nMode = nMode;
  m_pCurrentTree = m_trees.Tree(0);
}

// PutNBits takes its bits from the top of the word: the 3-bit code 101 is passed as 0xA0000000. A
// 40-bit code goes out as its high 8 bits, then its low 32.
int ZGLHuffmanEncodeContext::PutCode(HUFFMAN_TREE& tree, int nLeaf) {
  int nLength;
  uint64_t dwCode = tree.CodeOf(nLeaf, nLength);
  if (nLength > 32) {
    int nHigh = nLength - 32;
    if (m_pBitStream->PutNBits(static_cast<uint32_t>(dwCode >> 32) << (32 - nHigh), nHigh) != 0) {
      return 1;
    }
    nLength = 32;
  }
  // Shifting a 32-bit value by 32 is undefined, so an empty code leaves here.
  if (nLength == 0) {
    return 0;
  }
  return m_pBitStream->PutNBits(static_cast<uint32_t>(dwCode) << (32 - nLength), nLength);
}

int ZGLHuffmanEncodeContext::SendLeaf(HUFFMAN_TREE& tree, int nLeaf) {
  if (PutCode(tree, nLeaf) != 0) {
    return 1;
  }
  // Counting may move the leaf and change its code, so it follows the sending.
  tree.UpdateLeaf(nLeaf, m_nMode);
  return 0;
}

int ZGLHuffmanEncodeContext::EncodeSymbol(HUFFMAN_TREE* pTree, uint8_t nValue) {
  int32_t nLeaf = pTree->symbolIndex[nValue];
  if (nLeaf != HUFFMAN_TREE::kNone) {
    return SendLeaf(*pTree, nLeaf);
  }
  // The escape is counted before the new value is added, the order DecodeSymbol follows.
  if (!pTree->IsEmpty() && SendLeaf(*pTree, pTree->nEscapeIndex) != 0) {
    return 1;
  }
  if (m_pBitStream->PutNBits(uint32_t{nValue} << 24, 8) != 0) {
    return 1;
  }
  pTree->AddSymbol(nValue);
  return 0;
}

int ZGLHuffmanEncodeContext::EncodeLength(HUFFMAN_TREE* pTree, uint32_t nValue) {
  // Lengths such as 3 and 259 share an index entry, so the lookup may have to search the nodes.
  int nLeaf = pTree->FindLeaf(nValue);
  if (nLeaf >= 0) {
    return SendLeaf(*pTree, nLeaf);
  }
  if (!pTree->IsEmpty() && SendLeaf(*pTree, pTree->nEscapeIndex) != 0) {
    return 1;
  }
  if (EncodeGammaCode(nValue) != 0) {
    return 1;
  }
  pTree->AddSymbol(nValue);
  return 0;
}

unsigned ZGLHuffmanEncodeContext::Write(const void* pData, unsigned nCount) {
  const auto* pBytes = static_cast<const uint8_t*>(pData);
  for (unsigned i = 0; i < nCount;) {
    uint8_t nByte = pBytes[i];
    unsigned nStart = i++;
    if (EncodeSymbol(m_pCurrentTree, nByte) != 0) {
      return i;
    }
    if (nByte == 0) {
      // Comparing the difference avoids a sum that could wrap. A longer run is split, its rest
      // starting again with a coded 0.
      unsigned nEnd = nCount - nStart > kMaxRunLength ? nStart + kMaxRunLength : nCount;
      while (i < nEnd && pBytes[i] == 0) {
        ++i;
      }
      if (EncodeLength(m_trees.Tree(ZGLHuffmanTreeSet::kRunLengthTree), i - nStart) != 0) {
        return i;
      }
    }
    m_pCurrentTree = m_trees.Tree(nByte);
  }
  return nCount;
}

}  // namespace OXMIR
