// Enciphered files: header record, seekable reader and batched writer.
#include "common/codec/oxmir_cipher32_file.h"

#include <algorithm>
#include <cstring>

namespace OXMIR {

// Puts a cipher between a caller and an inner file. The reader loads the 24-byte header at the
// inner file's current position, then serves plain bytes along a path from inner file to cache to
// deciphered block to caller. The writer runs the other way: plain bytes gather into 32-byte
// blocks, are enciphered into a queue and leave in 64 KiB writes. Because the plain length is
// known only at the end, the writer's Close seeks back and stores the header again. Both classes
// need a successful Open before they move data, and both delete the inner file on release only
// when they own it.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLDecrypt32File, "OXMIR::ZGLDecrypt32File", SSystem::SFileInterface)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLEncrypt32FileWriter, "OXMIR::ZGLEncrypt32FileWriter",
                            SSystem::SFileInterface)

const uint8_t ENCRYPT32_FILE_HEADER::kSignature[4] = {0x73, 0x63, 0x70, 0x64};

namespace {

// The masks below need this to be a power of two. The cipher calls count words of 4 bytes, so a
// block's word count must equal its bytes divided by 4.
constexpr unsigned kCipher32BlockBytes = ZGLSimpleCrypt32Context::kBlockBytes;
constexpr unsigned kCipher32WordsPerBlock = ZGLSimpleCrypt32Context::kKeyWords;

void StoreCipher32FileNumber(uint8_t* bytes, uint64_t value, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Goes from the last byte to the first, so 02 01 gives 0x0102 whatever the host's byte order.
uint64_t LoadCipher32FileNumber(const uint8_t* bytes, unsigned size) {
  uint64_t value = 0;
  for (unsigned i = size; i > 0; --i) {
    value = value << 8 | bytes[i - 1];
  }
  return value;
}

// Reads until size bytes arrived or the file gives nothing more.
unsigned ReadCipher32FileFully(SSystem::SFileInterface* file, uint8_t* buffer, unsigned size) {
  unsigned got = 0;
  while (got < size) {
    const unsigned count = file->Read(buffer + got, size - got);
    // A short read is not the end, since the loop asks again for the rest; only a count of 0 stops
    // it.
    if (count == 0) {
      break;
    }
    got += count;
  }
  return got;
}

// Forgets file (and its ownership), deleting it when owned.
void ReleaseCipher32Inner(SSystem::SFileInterface*& file, bool& owned) {
  // Both references are cleared before the delete, so the owner's members no longer name the file
  // while its destructor runs.
  SSystem::SFileInterface* inner = file;
  const bool wasOwned = owned;
  file = nullptr;
  owned = false;
  if (wasOwned) {
    delete inner;
  }
}

// Seeks file to an absolute position; false when it lands elsewhere.
bool SeekCipher32File(SSystem::SFileInterface* file, uint64_t position) {
  // A larger value would turn negative in the cast to the signed seek offset.
  if (position > static_cast<uint64_t>(INT64_MAX)) {
    return false;
  }
  return file->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin) ==
         position;
}

}  // namespace

void ENCRYPT32_FILE_HEADER::Store(uint8_t bytes[kSize]) const {
  std::memcpy(bytes, signature, 4);
  StoreCipher32FileNumber(bytes + 4, dwStreamWord, 4);
  StoreCipher32FileNumber(bytes + 8, nPlainLength, 8);
  StoreCipher32FileNumber(bytes + 16, nReserved, 8);
}

void ENCRYPT32_FILE_HEADER::Load(const uint8_t bytes[kSize]) {
  std::memcpy(signature, bytes, 4);
  dwStreamWord = static_cast<uint32_t>(LoadCipher32FileNumber(bytes + 4, 4));
  nPlainLength = LoadCipher32FileNumber(bytes + 8, 8);
  nReserved = LoadCipher32FileNumber(bytes + 16, 8);
}

bool ENCRYPT32_FILE_HEADER::HasSignature() const {
  return std::memcmp(signature, kSignature, 4) == 0;
}

// ---------------------------------------------------------------------------
// Reader

ZGLDecrypt32File::~ZGLDecrypt32File() { Close(); }

int ZGLDecrypt32File::Open(SSystem::SFileInterface* inner, bool owned, const char16_t* key) {
  Close();
  if (inner == nullptr) {
    return 1;
  }
  // Ownership is taken before the header is read, so Close in the failure paths below also deletes
  // an owned inner file.
  m_pInner = inner;
  m_bOwned = owned;
  uint8_t bytes[ENCRYPT32_FILE_HEADER::kSize];
  if (ReadCipher32FileFully(inner, bytes, sizeof(bytes)) != sizeof(bytes)) {
    Close();
    return 1;
  }
  m_header.Load(bytes);
  if (!m_header.HasSignature()) {
    Close();
    return 1;
  }
  // Body offsets count from here. With a header at 100 the base is 124, and plain offset 0 lies at
  // inner position 124.
  m_nBaseOffset = inner->GetPosition();
  m_context.SetKey(key);
  m_context.PrepareDecryption(m_header.dwStreamWord);
  return 0;
}

// Zeroing the two valid counts is what discards the cache and the block; their bytes stay in place
// but are not served again.
void ZGLDecrypt32File::Close() {
  ReleaseCipher32Inner(m_pInner, m_bOwned);
  m_header = {};
  m_nBaseOffset = 0;
  m_nPosition = 0;
  m_nCacheOffset = 0;
  m_nCacheValid = 0;
  m_nBlockOffset = 0;
  m_nBlockValid = 0;
}

unsigned ZGLDecrypt32File::BlockBytes(uint64_t offset) const {
  // Needs offset below the plain length, or the subtraction wraps. For length 37 and offset 32 the
  // rest is 5, which rounds up to 8 enciphered bytes.
  const uint64_t rest = m_header.nPlainLength - offset;
  return rest >= kCipher32BlockBytes ? kCipher32BlockBytes : static_cast<unsigned>(rest + 3) & ~3u;
}

bool ZGLDecrypt32File::CacheHoldsBlock(uint64_t offset, unsigned bytes) const {
  // The first two tests keep the unsigned subtractions from wrapping. An empty cache fails the
  // last test because a block needs at least 4 bytes.
  return offset >= m_nCacheOffset && offset - m_nCacheOffset <= m_nCacheValid &&
         m_nCacheValid - (offset - m_nCacheOffset) >= bytes;
}

void ZGLDecrypt32File::FillCache(uint64_t position) {
  // Position 5000 gives cache offset 4864. The alignment is a multiple of 32, so the block holding
  // the position never starts before the cache.
  m_nCacheOffset = position & ~uint64_t{kCacheAlignment - 1};
  // Emptied before the seek, so a failed seek leaves no bytes that CacheHoldsBlock could accept
  // under the new offset.
  m_nCacheValid = 0;
  if (m_nCacheOffset > UINT64_MAX - m_nBaseOffset ||
      !SeekCipher32File(m_pInner, m_nBaseOffset + m_nCacheOffset)) {
    return;
  }
  m_nCacheValid = ReadCipher32FileFully(m_pInner, m_cache, kCacheBytes);
}

unsigned ZGLDecrypt32File::Read(void* buffer, unsigned size) {
  if (m_pInner == nullptr) {
    return 0;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  const uint64_t length = m_header.nPlainLength;
  unsigned delivered = 0;
  while (delivered < size && m_nPosition < length) {
    // The last deciphered block is served first, so small sequential reads decipher it once. A
    // position before the block or past its valid bytes falls through to the cache.
    if (m_nPosition >= m_nBlockOffset && m_nPosition - m_nBlockOffset < m_nBlockValid) {
      const auto at = static_cast<unsigned>(m_nPosition - m_nBlockOffset);
      const unsigned take = std::min(m_nBlockValid - at, size - delivered);
      std::memcpy(out + delivered, m_block + at, take);
      delivered += take;
      m_nPosition += take;
      continue;
    }
    const uint64_t offset = m_nPosition & ~uint64_t{kCipher32BlockBytes - 1};
    const unsigned bytes = BlockBytes(offset);
    if (!CacheHoldsBlock(offset, bytes)) {
      FillCache(m_nPosition);
      // A second miss straight after a refill means the inner file cannot supply the block;
      // stopping here also keeps the loop from spinning.
      if (!CacheHoldsBlock(offset, bytes)) {
        break;  // the body ends before the plain length says
      }
    }
    const uint8_t* source = m_cache + (offset - m_nCacheOffset);
    if (m_nPosition == offset) {
      // Whole blocks the caller wants go straight into its buffer.
      const uint64_t cached = m_nCacheValid - (offset - m_nCacheOffset);
      // Taking the smallest of the three limits keeps this path to full plain blocks. At position
      // 64 of a 1000-byte file, a 100-byte request with 4032 bytes cached gives 3 blocks; the last
      // 4 bytes go through m_block.
      const uint64_t blocks =
          std::min({cached, length - offset, uint64_t{size - delivered}}) / kCipher32BlockBytes;
      if (blocks != 0) {
        const auto take = static_cast<unsigned>(blocks * kCipher32BlockBytes);
        m_context.DecipherBlocks(source, out + delivered, blocks * kCipher32WordsPerBlock);
        delivered += take;
        m_nPosition += take;
        continue;
      }
    }
    m_context.DecipherBlocks(source, m_block, bytes / 4);
    m_nBlockOffset = offset;
    // The padding that fills the last word is deciphered but not counted. With length 37 the block
    // at 32 deciphers 8 bytes and offers 5.
    m_nBlockValid = static_cast<unsigned>(std::min<uint64_t>(kCipher32BlockBytes, length - offset));
  }
  return delivered;
}

unsigned ZGLDecrypt32File::Write(const void*, unsigned) { return 0; }

SSystem::SFileInterface* ZGLDecrypt32File::Duplicate() {
  if (m_pInner == nullptr) {
    return nullptr;
  }
  SSystem::SFileInterface* inner = m_pInner->Duplicate();
  if (inner == nullptr) {
    return nullptr;
  }
  // The copy starts with an empty cache and block, so its first read seeks its own inner file. The
  // keyed context is copied because the key text is not kept.
  auto* copy = new ZGLDecrypt32File;
  copy->m_pInner = inner;
  copy->m_bOwned = true;
  copy->m_header = m_header;
  copy->m_nBaseOffset = m_nBaseOffset;
  copy->m_context = m_context;
  return copy;
}

bool ZGLDecrypt32File::IsSeekable() { return true; }

uint64_t ZGLDecrypt32File::GetLength() { return m_pInner != nullptr ? m_header.nPlainLength : 0; }

uint64_t ZGLDecrypt32File::Seek(int64_t offset, int origin) {
  // Only the position changes; the inner file is not moved until Read has to fill the cache.
  m_nPosition = SSystem::ClampedSeekTarget(offset, origin, m_nPosition, GetLength());
  return m_nPosition;
}

uint64_t ZGLDecrypt32File::GetPosition() { return m_nPosition; }

int ZGLDecrypt32File::SetEndOfFile() { return 1; }

// ---------------------------------------------------------------------------
// Writer

ZGLEncrypt32FileWriter::~ZGLEncrypt32FileWriter() { Close(); }

int ZGLEncrypt32FileWriter::Open(SSystem::SFileInterface* inner, bool owned, const char16_t* key) {
  return Begin(inner, owned, key, nullptr);
}

int ZGLEncrypt32FileWriter::OpenWithState(SSystem::SFileInterface* inner, bool owned,
                                          const char16_t* key, uint32_t state) {
  return Begin(inner, owned, key, &state);
}

int ZGLEncrypt32FileWriter::Begin(SSystem::SFileInterface* inner, bool owned, const char16_t* key,
                                  const uint32_t* state) {
  Close();
  if (inner == nullptr) {
    return 1;
  }
  m_pInner = inner;
  m_bOwned = owned;
  // Recorded before the header is written, because Close returns here to write it again.
  m_nBaseOffset = inner->GetPosition();
  m_context.SetKey(key);
  std::memcpy(m_header.signature, ENCRYPT32_FILE_HEADER::kSignature, 4);
  m_header.dwStreamWord = state != nullptr ? m_context.PrepareEncryptionFromState(*state)
                                           : m_context.PrepareEncryption();
  m_header.nPlainLength = 0;
  m_header.nReserved = 0;
  uint8_t bytes[ENCRYPT32_FILE_HEADER::kSize];
  m_header.Store(bytes);
  if (inner->Write(bytes, sizeof(bytes)) != sizeof(bytes)) {
    // Released directly instead of through Close, which would try to write the header again.
    ReleaseCipher32Inner(m_pInner, m_bOwned);
    return 1;
  }
  return 0;
}

void ZGLEncrypt32FileWriter::QueueBlocks(const uint8_t* data, unsigned count) {
  const unsigned bytes = count * kCipher32BlockBytes;
  // Blocks are enciphered straight into the queue's memory, and the commit follows once they are
  // complete.
  uint8_t* place = m_queue.AllocateWrite(bytes);
  m_context.EncipherBlocks(data, place, size_t{count} * kCipher32WordsPerBlock);
  m_queue.CommitWrite(bytes);
}

bool ZGLEncrypt32FileWriter::WriteQueued(unsigned bytes) {
  while (bytes != 0) {
    unsigned size = bytes;
    // The size is passed in as the wanted count and read back afterwards, so the bytes may leave
    // in several pieces.
    const uint8_t* head = m_queue.LockReadBuffer(size);
    if (head == nullptr) {
      return false;
    }
    const unsigned written = m_pInner->Write(head, size);
    m_queue.UnlockReadBuffer(static_cast<int>(size));
    if (written != size) {
      return false;
    }
    bytes -= size;
  }
  return true;
}

unsigned ZGLEncrypt32FileWriter::Write(const void* data, unsigned size) {
  if (m_pInner == nullptr || size == 0 || m_bFailed) {
    return 0;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  unsigned accepted = 0;
  while (accepted < size) {
    const unsigned left = size - accepted;
    unsigned take;
    // Whole blocks skip m_block only when it is empty, or bytes would change order. With 10 bytes
    // held, a 100-byte write tops up 22, queues 2 blocks directly and leaves 14 in m_block.
    if (m_nFill == 0 && left >= kCipher32BlockBytes) {
      const unsigned blocks = std::min(left, kWriteBytes) / kCipher32BlockBytes;
      QueueBlocks(p + accepted, blocks);
      take = blocks * kCipher32BlockBytes;
    } else {
      take = std::min(kCipher32BlockBytes - m_nFill, left);
      std::memcpy(m_block + m_nFill, p + accepted, take);
      m_nFill += take;
      if (m_nFill == kCipher32BlockBytes) {
        QueueBlocks(m_block, 1);
        m_nFill = 0;
      }
    }
    while (m_queue.GetQueuedLength() >= kWriteBytes) {
      if (!WriteQueued(kWriteBytes)) {
        // The failure sticks until Close. The current piece is left out of both the returned count
        // and the plain length, so the two agree.
        m_bFailed = true;
        return accepted;
      }
    }
    accepted += take;
    m_header.nPlainLength += take;
  }
  return size;
}

int ZGLEncrypt32FileWriter::Close() {
  if (m_pInner == nullptr) {
    m_queue.RemoveBlocks(0, m_queue.GetBlockCount());
    m_nFill = 0;
    return 0;
  }
  int result = m_bFailed ? 1 : 0;
  if (!m_bFailed) {
    if (m_nFill != 0) {
      // Clears what an earlier block left behind the tail. A tail of 5 bytes is enciphered as 2
      // words, so 8 bytes are queued while the header's length stays 5.
      std::memset(m_block + m_nFill, 0, kCipher32BlockBytes - m_nFill);
      const unsigned words = (m_nFill + 3) / 4;
      uint8_t* place = m_queue.AllocateWrite(4 * words);
      m_context.EncipherBlocks(m_block, place, words);
      m_queue.CommitWrite(4 * words);
    }
    if (!WriteQueued(m_queue.GetQueuedLength())) {
      result = 1;
    }
  }
  // The end is kept so that the inner file is left after the data, not after the rewritten header,
  // and an outer file can go on from there.
  const uint64_t end = m_pInner->GetPosition();
  uint8_t bytes[ENCRYPT32_FILE_HEADER::kSize];
  // Done after a failed write too, with the length of the bytes accepted until then.
  m_header.Store(bytes);
  if (!SeekCipher32File(m_pInner, m_nBaseOffset) ||
      m_pInner->Write(bytes, sizeof(bytes)) != sizeof(bytes)) {
    result = 1;
  }
  SeekCipher32File(m_pInner, end);
  ReleaseCipher32Inner(m_pInner, m_bOwned);
  m_queue.RemoveBlocks(0, m_queue.GetBlockCount());
  m_nFill = 0;
  // Cleared so that the same writer can be opened again.
  m_bFailed = false;
  return result;
}

unsigned ZGLEncrypt32FileWriter::Read(void*, unsigned) { return 0; }

SSystem::SFileInterface* ZGLEncrypt32FileWriter::Duplicate() { return new ZGLEncrypt32FileWriter; }

bool ZGLEncrypt32FileWriter::IsSeekable() { return false; }

// Close leaves m_header alone, so the count stays readable until a later open with an inner file
// resets it.
uint64_t ZGLEncrypt32FileWriter::GetLength() { return m_header.nPlainLength; }

uint64_t ZGLEncrypt32FileWriter::Seek(int64_t, int) { return m_header.nPlainLength; }

uint64_t ZGLEncrypt32FileWriter::GetPosition() { return m_header.nPlainLength; }

int ZGLEncrypt32FileWriter::SetEndOfFile() { return 1; }

}  // namespace OXMIR
