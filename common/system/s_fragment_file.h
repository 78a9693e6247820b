// SSystem::SFragmentFile: a large file shipped as a series of fragment files
// and read back as one read-only, seekable file; SSystem::SFragmentFileOpener
// opens such files by the path of their index ("fragments://").
//
// The index is an XML document:
//   <fragments>
//     <fragment size="65536" file="part1.bin"/>
//     <fragment size="1000" file="part2.bin" encode="oxnel"/>
//   </fragments>
// size is the fragment's length after decoding; file the path of its data,
// below the index's folder (a path with "..", a root, a drive or a URL
// scheme makes the index invalid); "oxnel" marks data coded with the
// adaptive Huffman coder (one tree per preceding byte).
#pragma once

#include "common/system/s_offset_file_opener.h"
#include "common/system/s_smart_buffer.h"

namespace SSystem {

class ZORVIK_API SFragmentFile : public SFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(SFragmentFile, SFileInterface)

 public:
  static constexpr int kDefaultCacheLimit = 4;
  // The size of the bit reader's buffer over a coded data file.
  static constexpr unsigned kCodedReadBuffer = 65536;

  // The decoded bytes of one fragment; answers for its class as a smart
  // buffer does.
  class ZORVIK_API CacheEntry : public SSmartBuffer {
   public:
    explicit CacheEntry(unsigned index) : m_nIndex(index) {}
    // A new entry sharing the pages, with the same index.
    SFileInterface* Duplicate() override;
    unsigned m_nIndex;
  };

  SFragmentFile() = default;
  SFragmentFile(const SFragmentFile&) = delete;
  SFragmentFile& operator=(const SFragmentFile&) = delete;
  ~SFragmentFile() override;

  // Reads the index from the stream of index and loads the first fragment;
  // data files are opened through opener (borrowed). Starts a cache of its
  // own. 0 on success; 1 when the index is not well-formed, has no root
  // `fragments`, names a data path that leaves its folder or a fragment
  // longer than kMaxFragmentBytes, or the first fragment cannot be loaded.
  int Open(SFileInterface* index, SFileOpener* opener);
  // The cache (shared with duplicates) takes opener over and deletes it
  // when the last file using the cache lets go of it.
  void AdoptOpener(SFileOpener* opener);
  // Positive values only; the cache keeps this many decoded fragments.
  void SetCacheLimit(int limit);
  int GetCacheLimit() const;

  // A file of its own (position, fragment table) sharing the cache.
  SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  uint64_t GetLength() override;
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  int SetEndOfFile() override;
  // Reads across fragment boundaries; stops early at the end, where a data
  // file is shorter than its fragment, or when a data file cannot be read.
  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;

 private:
  struct Fragment {
    static void* operator new(size_t size) { return AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    bool coded;
    uint64_t size;
    SString path;
  };
  struct Cache;

  void ReleaseCache();
  int ReadIndex(SFileInterface* index);
  // Loads the fragment holding position into the view; 1 when none does or
  // it cannot be loaded.
  int SeekToFragment(uint64_t position);
  CacheEntry* LoadFragment(unsigned index);

  Cache* m_pCache = nullptr;
  SSmartBuffer m_view;  // its position is the position inside the current fragment
  uint64_t m_nCurrentBase = 0;
  int m_nCurrentFragment = -1;
  SObjectArray<Fragment> m_arrayFragment;
  uint64_t m_nLength = 0;
  SFileOpener* m_pOpener = nullptr;
};

// Opens fragment files by the path of their index, through the inner opener
// given at construction (owned); data files are found below the index's
// folder.
class ZORVIK_API SFragmentFileOpener : public SOffsetFileOpener {
  VKL_DECLARE_RUNTIME_CLASS(SFragmentFileOpener, SOffsetFileOpener)

 public:
  explicit SFragmentFileOpener(SFileOpener* inner);

  // A new fragment file, or null when the index cannot be opened or read.
  SFileInterface* OpenFile(const char16_t* path, unsigned flags) override;
  // Positive: the cache limit of the files opened from now on.
  void SetCacheLimit(int limit) { m_nCacheLimit = limit; }

 private:
  SOffsetFileOpener m_openerData;
  int m_nCacheLimit = -1;
};

}  // namespace SSystem
