// SSystem::SFragmentFile and SSystem::SFragmentFileOpener.
#include "common/system/s_fragment_file.h"

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_huffman_coder.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"

namespace SSystem {

// Presents the fragments listed in an XML index as one continuous read-only stream. Open fills the
// fragment table from the index. From then on SeekToFragment is the one step that brings a
// fragment's decoded bytes into the view, from the shared cache or through LoadFragment, and Seek
// and Read turn to it when the position leaves the bytes at hand. Duplicates have their own view
// and table but share the counted cache, which may also own the opener of the data files. The
// opener class at the end wires index, data opener and file together.
VKL_IMPLEMENT_RUNTIME_CLASS(SFragmentFile, "SSystem::SFragmentFile", SFileInterface)
VKL_IMPLEMENT_RUNTIME_CLASS(SFragmentFileOpener, "SSystem::SFragmentFileOpener", SOffsetFileOpener)

// Shared by a file and its duplicates. The entry list changes only under the
// lock; the count only atomically. Loading happens outside the lock, so two
// files may load the same fragment, and the later insertion replaces the
// earlier entry.
struct SFragmentFile::Cache {
  static void* operator new(size_t size) { return AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  ~Cache() {
    for (CacheEntry* entry : entries) {
      delete entry;
    }
    delete ownedOpener;
  }

  // Deletes the entries beyond the limit, oldest first; under the lock.
  void Trim() {
    // The limit stays positive because SetCacheLimit refuses other values, so an entry just put at
    // the front survives the trim.
    while (entries.GetLength() > static_cast<unsigned>(limit)) {
      delete entries[entries.GetLength() - 1];
      entries.SetLength(entries.GetLength() - 1);
    }
  }

  // The result is a place in the list, not a fragment number, and holds only while the lock is
  // kept.
  int Find(unsigned index) const {
    for (unsigned i = 0; i < entries.GetLength(); ++i) {
      if (entries[i]->m_nIndex == index) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  SPointerArray<CacheEntry> entries;  // owned, most recently used first
  SCriticalSection lock;
  // Starts at one for the file that creates the cache; Duplicate adds one and ReleaseCache takes
  // one away.
  int references = 1;
  int limit = kDefaultCacheLimit;
  SFileOpener* ownedOpener = nullptr;
};

namespace {

constexpr char16_t kCodedKeyword[] = u"oxnel";

}  // namespace

SFileInterface* SFragmentFile::CacheEntry::Duplicate() {
  auto* copy = new CacheEntry(m_nIndex);
  // Assigns the buffer part alone; the index was already set by the constructor.
  static_cast<SSmartBuffer&>(*copy) = *this;
  return copy;
}

SFragmentFile::~SFragmentFile() { ReleaseCache(); }

void SFragmentFile::ReleaseCache() {
  // Whichever file brings the count to zero deletes the cache, so duplicates may be destroyed in
  // any order.
  if (m_pCache != nullptr && __atomic_sub_fetch(&m_pCache->references, 1, __ATOMIC_ACQ_REL) == 0) {
    delete m_pCache;
  }
  m_pCache = nullptr;
}

int SFragmentFile::Open(SFileInterface* index, SFileOpener* opener) {
  ReleaseCache();
  // Entries are keyed by fragment number alone, so a newly read index needs an empty cache;
  // duplicates made earlier keep the old one.
  m_pCache = new Cache;
  m_arrayFragment.RemoveAll();
  m_nLength = 0;
  m_pOpener = opener;
  m_view = SSmartBuffer();
  m_nCurrentBase = 0;
  m_nCurrentFragment = -1;
  if (ReadIndex(index) != 0) {
    // Fragments added before the faulty one are still in the table and must not stay readable.
    m_arrayFragment.RemoveAll();
    m_nLength = 0;
    return 1;
  }
  // Fails also when the index lists no fragments or only ones of size 0, since then none holds
  // position 0.
  return SeekToFragment(0);
}

int SFragmentFile::ReadIndex(SFileInterface* index) {
  SXMLDocument document;
  if (index == nullptr || document.ReadDocument(index->GetInputStream(), nullptr) != 0) {
    return 1;
  }
  const int root = document.FindChild(SXMLDocument::nodeElement, u"fragments");
  if (root < 0) {
    return 1;
  }
  for (SXMLDocument* node : document.m_arrayChildren[root]->m_arrayChildren) {
    if (node == nullptr || node->m_nKind != SXMLDocument::nodeElement ||
        node->m_strTag.Compare(u"fragment") != 0) {
      continue;
    }
    // The index comes from outside: its sizes decide what is held in memory
    // and its paths what is opened, so both are checked before use.
    const int64_t size = node->GetAttrInteger(u"size", 0);
    SString path = node->GetAttrString(u"file");
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFragmentBytes ||
        !SOffsetFileOpener::IsConfinedPath(path)) {
      return 1;
    }
    // Any encode value other than the keyword, or none, means the data is read as it stands.
    auto* fragment = new Fragment{node->GetAttrString(u"encode").Compare(kCodedKeyword) == 0,
                                  static_cast<uint64_t>(size), std::move(path)};
    m_arrayFragment.Add(fragment);
    m_nLength += fragment->size;
  }
  return 0;
}

// Hands over ownership only; the file goes on using the opener given to Open. Call it after Open,
// which replaces the cache.
void SFragmentFile::AdoptOpener(SFileOpener* opener) {
  if (m_pCache == nullptr) {
    delete opener;
    return;
  }
  SCriticalSection::Scope guard(m_pCache->lock);
  delete m_pCache->ownedOpener;
  m_pCache->ownedOpener = opener;
}

void SFragmentFile::SetCacheLimit(int limit) {
  if (m_pCache == nullptr || limit <= 0) {
    return;
  }
  SCriticalSection::Scope guard(m_pCache->lock);
  m_pCache->limit = limit;
  m_pCache->Trim();
}

int SFragmentFile::GetCacheLimit() const {
  return m_pCache != nullptr ? m_pCache->limit : kDefaultCacheLimit;
}

// Called without the lock. The caller owns the result, which is null only when the data file
// cannot be opened; short data is not reported here.
SFragmentFile::CacheEntry* SFragmentFile::LoadFragment(unsigned index) {
  const Fragment& fragment = *m_arrayFragment[index];
  SFileInterface* data =
      m_pOpener != nullptr ? m_pOpener->OpenFile(fragment.path, modeRead | shareRead) : nullptr;
  if (data == nullptr) {
    return nullptr;
  }
  auto* entry = new CacheEntry(index);
  const auto size = static_cast<unsigned>(fragment.size);  // below kMaxFragmentBytes
  if (fragment.coded) {
    // The bit reader and decoder draw on the stream of data, so they live in this block and are
    // gone before data is deleted.
    OXMIR::ZGLDecodeBitStream bits(kCodedReadBuffer);
    bits.AttachInputStream(data->GetInputStream());
    OXMIR::ZGLHuffmanDecodeContext decoder(&bits);
    decoder.PrepareToDecode(1);
    entry->ReadFromStream(&decoder, size);
  } else {
    entry->ReadFromStream(data->GetInputStream(), size);
  }
  delete data;
  return entry;
}

// On failure no fragment is current, the view is empty and the base is the start of the fragment
// that failed to load, or the total length when position lies past the end.
int SFragmentFile::SeekToFragment(uint64_t position) {
  m_view = SSmartBuffer();
  m_nCurrentBase = 0;
  m_nCurrentFragment = -1;
  for (unsigned i = 0; i < m_arrayFragment.GetLength(); ++i) {
    const uint64_t end = m_nCurrentBase + m_arrayFragment[i]->size;
    // A position equal to the end belongs to the next fragment: with sizes 65536 and 1000,
    // position 65536 is byte 0 of the second. Fragments of size 0 are thus passed over.
    if (position >= end) {
      m_nCurrentBase = end;
      continue;
    }
    bool found = false;
    if (m_pCache != nullptr) {
      SCriticalSection::Scope guard(m_pCache->lock);
      const int at = m_pCache->Find(i);
      if (at >= 0) {
        CacheEntry* entry = m_pCache->entries[at];
        // Copied under the lock, because another file may trim the entry away as soon as the lock
        // is free.
        m_view = *entry;
        m_pCache->entries.RemoveBetween(at, 1);
        m_pCache->entries.InsertAt(0, entry);
        found = true;
      }
    }
    if (!found) {
      CacheEntry* entry = LoadFragment(i);
      if (entry == nullptr) {
        return 1;
      }
      // Must come before the insertion, after which the entry belongs to the cache and other files
      // may delete it.
      m_view = *entry;
      if (m_pCache != nullptr) {
        SCriticalSection::Scope guard(m_pCache->lock);
        const int at = m_pCache->Find(i);
        if (at >= 0) {
          delete m_pCache->entries[at];
          m_pCache->entries.RemoveBetween(at, 1);
        }
        m_pCache->entries.InsertAt(0, entry);
        m_pCache->Trim();
      } else {
        delete entry;
      }
    }
    m_nCurrentFragment = static_cast<int>(i);
    m_view.Seek(static_cast<int64_t>(position - m_nCurrentBase), SeekBegin);
    return 0;
  }
  return 1;
}

SFileInterface* SFragmentFile::Duplicate() {
  auto* copy = new SFragmentFile;
  if (m_pCache != nullptr) {
    __atomic_add_fetch(&m_pCache->references, 1, __ATOMIC_ACQ_REL);
    copy->m_pCache = m_pCache;
  }
  copy->m_view = m_view;
  copy->m_nCurrentBase = m_nCurrentBase;
  copy->m_nCurrentFragment = m_nCurrentFragment;
  for (const Fragment* fragment : m_arrayFragment) {
    copy->m_arrayFragment.Add(new Fragment(*fragment));
  }
  copy->m_nLength = m_nLength;
  // The pointer is merely copied; an adopted opener stays alive through the shared cache.
  copy->m_pOpener = m_pOpener;
  return copy;
}

bool SFragmentFile::IsSeekable() { return true; }

uint64_t SFragmentFile::GetLength() { return m_nLength; }

uint64_t SFragmentFile::GetPosition() { return m_nCurrentBase + m_view.GetPosition(); }

uint64_t SFragmentFile::Seek(int64_t offset, int origin) {
  const uint64_t target = SeekTarget(offset, origin, GetPosition(), m_nLength);
  if (m_nCurrentFragment >= 0 && target >= m_nCurrentBase &&
      target - m_nCurrentBase < m_view.GetLength()) {
    m_view.Seek(static_cast<int64_t>(target - m_nCurrentBase), SeekBegin);
  } else {
    // The result shows only in the returned position: with 66536 bytes in all, seeking to the end
    // or beyond gives 66536.
    SeekToFragment(target);
  }
  return GetPosition();
}

int SFragmentFile::SetEndOfFile() { return 1; }

unsigned SFragmentFile::Read(void* buffer, unsigned size) {
  auto* out = static_cast<unsigned char*>(buffer);
  unsigned total = 0;
  while (total < size) {
    total += m_view.Read(out + total, size - total);
    if (total == size) {
      break;
    }
    // The view is used up: at the end of its fragment go on to the next;
    // short of it, the data file held less than its size and this fragment
    // has nothing more.
    const uint64_t position = GetPosition();
    // With sizes 65536 and 1000, reading 100 bytes at 65500 takes 36, moves to the second fragment
    // and takes 64 more. After a failed load no fragment is current, so a later Read tries the
    // load again.
    if (position >= m_nLength ||
        (m_nCurrentFragment >= 0 &&
         position < m_nCurrentBase + m_arrayFragment[m_nCurrentFragment]->size) ||
        SeekToFragment(position) != 0) {
      break;
    }
  }
  return total;
}

unsigned SFragmentFile::Write(const void*, unsigned) { return 0; }

// Both offset openers reach inner, but only the base takes ownership of it.
SFragmentFileOpener::SFragmentFileOpener(SFileOpener* inner)
    : SOffsetFileOpener(u"", u'/', inner, true), m_openerData(u"", u'/', inner, false) {}

SFileInterface* SFragmentFileOpener::OpenFile(const char16_t* path, unsigned) {
  // Fragment files are read-only: the index is never opened for writing,
  // which could empty it.
  SFileInterface* index = SOffsetFileOpener::OpenFile(path, modeRead | shareRead);
  if (index == nullptr) {
    return nullptr;
  }
  const SString directory = SString(path).GetFileDirectoryPart();
  SOffsetFileOpener* dataOpener = nullptr;
  if (!directory.IsEmpty() && directory.Compare(u"/") != 0 && directory.Compare(u"\\") != 0) {
    // Refers to m_openerData, a member, so this opener has to outlive the files it opens.
    dataOpener = new SOffsetFileOpener(directory, u'/', &m_openerData, false);
  }
  auto* file = new SFragmentFile;
  const int result = file->Open(index, dataOpener != nullptr ? dataOpener : &m_openerData);
  // Open has taken all it needs from the index into the fragment table.
  delete index;
  if (result != 0) {
    delete file;
    // Not adopted yet at this point, so it is deleted here, after the file that borrows it.
    delete dataOpener;
    return nullptr;
  }
  if (dataOpener != nullptr) {
    file->AdoptOpener(dataOpener);
  }
  if (m_nCacheLimit > 0) {
    file->SetCacheLimit(m_nCacheLimit);
  }
  return file;
}

}  // namespace SSystem
