// The coder chains of archive entries.
#include "common/codec/oxmir_archive_chain.h"

#include <algorithm>

#include "common/system/s_smart_buffer.h"

namespace OXMIR {

namespace {

// Builds the stack of coders between an entry's plain bytes and its chunk, and drives it. Create
// links the stages from the file outwards and puts the CRC outermost, so the checksum covers plain
// bytes whatever the encoding. A reader pulls through crc, piece by piece or in one go with
// ReadWhole. A writer pushes through crc and must call Finish before the chain is deleted, since
// the coders are flushed and the checksums stored only there. The stages point at one another
// inside the chain, which uses the file without owning it.
constexpr unsigned kArchiveDecodePiece = 16384;

// Lowest byte first on any platform: 0x11223344 is stored as 44 33 22 11, the order
// LoadArchiveNumber reads.
void StoreArchiveWord(uint8_t* bytes, uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace

bool ZGLArchiveIsCompressed(uint32_t encoding) {
  return encoding == ZGLArchiveFile::ENCODE_COMPRESSED ||
         encoding == ZGLArchiveFile::ENCODE_COMPRESSED_ENCIPHERED;
}

bool ZGLArchiveIsEnciphered(uint32_t encoding) {
  return encoding == ZGLArchiveFile::ENCODE_ENCIPHERED ||
         encoding == ZGLArchiveFile::ENCODE_COMPRESSED_ENCIPHERED;
}

bool ZGLArchiveCanCode(const ZGLArchiveFile::ENTRY_REF& entry) {
  const uint32_t encoding = entry.pInfo->dwEncodeType;
  if (encoding == ZGLArchiveFile::ENCODE_PLAIN) {
    return true;
  }
  if (!ZGLArchiveIsCompressed(encoding) && !ZGLArchiveIsEnciphered(encoding)) {
    return false;
  }
  // The stream word is kept in the extra bytes, so without them there would be nothing to hand to
  // PrepareDecryption.
  return !ZGLArchiveIsEnciphered(encoding) || entry.HasChecksum();
}

unsigned ZGLArchiveChunkReader::Read(void* buffer, unsigned size) {
  // The minimum is taken in 64 bits, so a chunk over 4 GB is not cut down before the comparison.
  // With 10 bytes left, a request for 16 asks the file for 10 and the next one returns 0 without
  // touching it.
  const auto want = static_cast<unsigned>(std::min<uint64_t>(size, m_nLeft));
  if (want == 0 || m_pFile == nullptr) {
    return 0;
  }
  const unsigned got = m_pFile->Read(buffer, want);
  // Counts what arrived, not what was asked for, so a short read leaves the rest available.
  m_nLeft -= got;
  return got;
}

void* ZGLArchiveFile::ReadingChain::operator new(size_t size) {
  return SSystem::AllocateMemory(size);
}

void ZGLArchiveFile::ReadingChain::operator delete(void* block) { vkl_stub_free(block); }

ZGLArchiveFile::ReadingChain* ZGLArchiveFile::ReadingChain::Create(const ENTRY_REF& entry,
                                                                   const char16_t* key,
                                                                   SSystem::SInputStream* file,
                                                                   uint64_t bytes) {
  const uint32_t encoding = entry.pInfo->dwEncodeType;
  if (encoding == ENCODE_PLAIN || !ZGLArchiveCanCode(entry)) {
    return nullptr;
  }
  auto* chain = new ReadingChain(file, bytes);
  SSystem::SInputStream* top = &chain->source;
  // Writing enciphers last, so reading deciphers first: the cipher sits next to the file and the
  // decoder sees only deciphered bytes.
  if (ZGLArchiveIsEnciphered(encoding)) {
    chain->cipher = std::make_unique<ZGLDecrypt32InputStream>(top);
    chain->cipher->SetKey(key);
    chain->cipher->PrepareDecryption(entry.GetStreamWord());
    top = chain->cipher.get();
  }
  if (ZGLArchiveIsCompressed(encoding)) {
    chain->bits = std::make_unique<ZGLDecodeBitStream>(kDecodeBufferBytes);
    chain->bits->AttachInputStream(top);
    chain->decoder = std::make_unique<ZGLOXMIRNDecodeContext>(chain->bits.get());
    chain->decoder->PrepareToDecode();
    top = chain->decoder.get();
  }
  chain->crc.m_pInner = top;
  return chain;
}

bool ZGLArchiveFile::ReadingChain::ReadWhole(const ENTRY_REF& entry, uint64_t bytes,
                                             SSystem::SSmartBuffer& out) {
  // The buffer grows with what really decodes; the stated size only stops it.
  uint8_t piece[kArchiveDecodePiece];
  for (uint64_t left = bytes; left != 0;) {
    // An entry of 40000 bytes is asked for as 16384, 16384 and 7232. A short piece is no error,
    // the loop asks again; only a read of 0 ends it early.
    const auto want = static_cast<unsigned>(std::min<uint64_t>(left, sizeof(piece)));
    const unsigned got = Read(piece, want);
    if (got == 0 || out.Write(piece, got) != got) {
      return false;
    }
    left -= got;
  }
  out.Seek(0, SSystem::SFileInterface::SeekBegin);
  // The CRC has run over exactly the bytes written to out, so it can be compared only after the
  // loop.
  return !entry.HasChecksum() || crc.GetCRC32() == entry.GetStoredCRC32();
}

void* ZGLArchiveFile::WritingChain::operator new(size_t size) {
  return SSystem::AllocateMemory(size);
}

void ZGLArchiveFile::WritingChain::operator delete(void* block) { vkl_stub_free(block); }

ZGLArchiveFile::WritingChain* ZGLArchiveFile::WritingChain::Create(ENTRY_REF& entry,
                                                                   const char16_t* key,
                                                                   SSystem::SOutputStream* file) {
  const uint32_t encoding = entry.pInfo->dwEncodeType;
  if (encoding == ENCODE_PLAIN || !ZGLArchiveCanCode(entry)) {
    return nullptr;
  }
  auto* chain = new WritingChain;
  chain->file = file;
  SSystem::SOutputStream* bottom = file;
  if (ZGLArchiveIsEnciphered(encoding)) {
    chain->cipher = std::make_unique<ZGLEncrypt32OutputStream>(bottom);
    chain->cipher->SetKey(key);
    // The word goes into bytes 4 to 7 of the extra data, where GetStreamWord finds it for reading;
    // bytes 0 to 3 are left for the CRC-32 that Finish stores.
    StoreArchiveWord(entry.pExtra + 4, chain->cipher->PrepareEncryption());
    bottom = chain->cipher.get();
  }
  if (ZGLArchiveIsCompressed(encoding)) {
    chain->bits = std::make_unique<ZGLEncodeBitStream>(kEncodeBufferBytes);
    chain->bits->AttachOutputStream(bottom);
    chain->encoder = std::make_unique<ZGLOXMIRNEncodeContext>(chain->bits.get());
    chain->encoder->PrepareToEncode();
    bottom = chain->encoder.get();
  }
  chain->crc.m_pInner = bottom;
  return chain;
}

int ZGLArchiveFile::WritingChain::Finish(ENTRY_REF& entry) {
  int result = 0;
  // The order follows the data: the encoder ends into the bit stream, the bit stream empties into
  // the cipher, and the cipher into the file. Flushing a later stage first would leave bytes
  // behind in it. A failure is kept in result while the remaining steps still run.
  if (encoder != nullptr) {
    encoder->FinishCode();
    result |= bits->Flush();
  }
  if (cipher != nullptr) {
    result |= cipher->Flush();
  }
  if (entry.HasChecksum()) {
    StoreArchiveWord(entry.pExtra, crc.GetCRC32());
  }
  if (encoder != nullptr && cipher == nullptr) {
    uint8_t sum[4];
    StoreArchiveWord(sum, crc.GetXOR32());
    // Written straight to the file, past the encoder, so it follows the last coded byte inside the
    // same chunk.
    if (file->Write(sum, sizeof(sum)) != sizeof(sum)) {
      result = 1;
    }
  }
  return result != 0 ? 1 : 0;
}

}  // namespace OXMIR
