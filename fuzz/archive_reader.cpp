// Arbitrary bytes as an archive file: every directory level is walked both
// ways (by path through the opener slots, and by descending), and every
// entry opened by path, decoded whole and streamed. Nothing may read outside
// the input, allocate beyond the caps, or deliver more than an entry's size.
// The first byte picks the options: bit 0 streams entries opened with
// DescendFile, bit 1 lowers the read-at-once size so that entries above
// 4 KiB stream anyway.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/codec/oxmir_archive_file.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string.h"
#include "fuzz/fuzz_check.h"

namespace {

using OXMIR::ZGLArchiveFile;
using SSystem::SFileInterface;

constexpr unsigned kMaxDepth = 6;
constexpr unsigned kMaxEntries = 32;
constexpr uint64_t kDecodeLimit = 1 << 20;

// Names the broken expectation before aborting.
uint64_t Drain(SFileInterface& file) {
  uint8_t buffer[4096];
  uint64_t total = 0;
  while (unsigned got = file.Read(buffer, sizeof(buffer))) {
    FUZZ_CHECK(got <= sizeof(buffer));
    total += got;
  }
  return total;
}

void OpenByPath(ZGLArchiveFile& archive, const SSystem::SString& path) {
  std::unique_ptr<SFileInterface> file(archive.OpenFile(path, SSystem::modeRead));
  if (file != nullptr) {
    const uint64_t length = file->GetLength();
    FUZZ_CHECK(Drain(*file) == length);  // a file opened by path holds its whole entry
  }
  SSystem::FILE_STATE state;
  archive.QueryFileState(path, &state);
  archive.IsExistingFile(path);
}

void Walk(ZGLArchiveFile& archive, const SSystem::SString& path, unsigned depth, bool streaming) {
  SSystem::SObjectArray<SSystem::SString> names;
  archive.ListFiles(names, path);
  archive.ListDirectories(names, path);
  ZGLArchiveFile::Directory* directory = archive.GetCurrentDirectory();
  if (directory == nullptr) {
    return;
  }
  const unsigned count = directory->GetEntryCount();
  for (unsigned i = 0; i < count && i < kMaxEntries; ++i) {
    // The table stays while the archive is open: copy the name, as the
    // walk below caches other levels.
    const ZGLArchiveFile::ENTRY_REF& entry = archive.GetCurrentDirectory()->GetEntry(i);
    const SSystem::SString name(entry.pszName, static_cast<int>(entry.nNameBytes - 1));
    const uint64_t size = entry.pInfo->nBytes;
    SSystem::SString child(path);
    if (!child.IsEmpty()) {
      child.Append(u'/');
    }
    child.Append(name);
    OpenByPath(archive, child);
    if (archive.DescendFile(name, u"fuzz", streaming) == 0) {
      // Of equal names the first is the one found.
      const uint64_t opened = archive.GetCurrentEntry()->pInfo->nBytes;
      FUZZ_CHECK(opened == size || archive.GetCurrentDirectory()->Find(name) != &entry);
      FUZZ_CHECK(archive.GetLength() == opened);
      FUZZ_CHECK(Drain(archive) <= opened);
      archive.AscendFile();
    }
    if (depth < kMaxDepth && archive.DescendDirectory(name, nullptr) == 0) {
      Walk(archive, child, depth + 1, streaming);
      FUZZ_CHECK(archive.AscendDirectory() == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) {
    return 0;
  }
  std::vector<uint8_t> bytes(data + 1, data + size);
  auto* file = new SSystem::SMemoryReferenceFile(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZGLArchiveFile archive;
  archive.SetDecodeLimit(kDecodeLimit);
  if ((data[0] & 2) != 0) {
    archive.SetReadAtOnceLimit(4096);
  }
  if (archive.Open(file, true, SSystem::modeRead, nullptr) != 0) {
    return 0;
  }
  archive.SetEntryKey(u"fuzz");
  Walk(archive, SSystem::SString(), 0, (data[0] & 1) != 0);
  std::unique_ptr<SFileInterface> copy(archive.Duplicate());
  if (copy != nullptr) {
    Drain(*copy);
  }
  archive.Close();
  return 0;
}
