// SSystem::SEnvironment: the content transfer. Files and archives named by
// the environment document are fetched (HTTP sources) or copied (others)
// into their local paths, verified by size, CRC-32 and, when known,
// SHA-256, recorded in "downloaded.xml", and the archives among them
// mounted.
//
// A local file is only ever replaced by a verified copy: each transfer
// writes a temporary file beside it, which takes its place once its size
// and digests are right; a failed, short, long or cancelled transfer
// removes only the temporary file.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "common/codec/oxmir_archive_file.h"
#include "common/codec/oxmir_cipher32_file.h"
#include "common/system/s_environment.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_language_text.h"
#include "common/system/s_machine_identifier.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_url_opener.h"
#include "common/system/zcl_crc32.h"
#include "common/system/zcl_sha256.h"
#include "common/system/zgl_privilege_write_client.h"
#include "common/system/zgl_setup_file_manager.h"
#include "linux/platform/pf_process.h"

namespace SSystem {

// Pairs an opener with a path that means something only to that opener, so the two fields must
// change together. PlaceTransfer fills it, and TransferFiles swaps both when it writes through the
// privileged client.
struct SEnvironment::TRANSFER_PLACE {
  SFileOpener* opener = nullptr;  // borrowed
  SString path;                   // the local path in opener
};

namespace {

// Sets the read size of the transfer loops and the size of one slot in TransferDigest, which
// relies on no read being larger than this.
constexpr unsigned kTransferBlock = 65536;
constexpr unsigned kTransferRead = modeRead | shareRead;
constexpr unsigned kTransferWrite = modeCreate | modeWrite | modeCreateDirectory;
// Beside the local path while it is written, and the previous file while
// the new one takes its place.
const char16_t kTransferPartSuffix[] = u".part";
// Holds the previous file between the two renames at the end of TransferEntryFile, so that it can
// be moved back when the second one fails.
const char16_t kTransferOldSuffix[] = u".old";

// Built-in texts: English, then the default (Japanese).
const char16_t kConfirmDownload[] =
    u"\x1B[en]Should download %(0) files (%(1)MB)\0"
    u"%(0) 個のファイルをローカルストレージにダウンロードする必要があります (%(1)MB)\0";
// Shown when both downloads and copies are pending. ConfirmDownload puts the number of files in
// place of %(0) and the whole megabytes in place of %(1).
const char16_t kConfirmDownloadAndCopy[] =
    u"\x1B[en]Should download or copy %(0) files (%(1)MB)\0"
    u"%(0) 個のファイルをローカルストレージにダウンロード及びコピーする必要があります (%(1)MB)\0";
const char16_t kConfirmInitCopy[] =
    u"\x1B[en]Should copy %(0) files (%(1)MB)\0"
    u"%(0) 個のファイルをローカルストレージにコピーする必要があります (%(1)MB)\0";

const char16_t kCheckingCaption[] = u"ファイルをチェックしています…";
const char16_t kDownloadingCaption[] = u"ファイルをダウンロードしています…";
// The two numbered captions end in an open bracket that TransferEntryFile completes. The third of
// twelve entries gives "[3/12]".
const char16_t kDownloadingNumbered[] = u"ファイルをダウンロードしています… [";
const char16_t kCopyingNumbered[] = u"ファイルをコピーしています… [";
const char16_t kInformationFailed[] = u"ファイル情報をインターネットから取得出来ませんでした";
const char16_t kCreateFailed[] = u"書き出し先ファイルを作成出来ませんでした";
const char16_t kDownloadFailed[] = u"ファイルのダウンロードが失敗しました";
const char16_t kCopyFailed[] = u"ファイルのコピーが失敗しました";
const char16_t kWriteFailed[] = u"ファイルの書き込みに失敗しました";

// Decimal digits have the same codes in char and char16_t, so widening them one by one gives the
// right text.
SString TransferNumber(uint64_t value) {
  const std::string digits = std::to_string(value);
  return SString(std::u16string(digits.begin(), digits.end()).c_str());
}

// Decides whether a source counts as a download or a copy, in the summary, the captions and the
// error texts. A source with no known scheme gives a negative index and counts as a copy.
bool IsNetworkSource(const SString& source) {
  const int index = g_defURLOpener.FindScheme(source.GetString());
  return index >= 0 &&
         (g_defURLOpener.GetScheme(static_cast<unsigned>(index)).flags & SVirtualURLOpener::SCHEME_NETWORK) != 0;
}

bool IsTransferSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// A path from the network that must stay below the directory it is joined
// to: not empty, no scheme or drive (no colon), not rooted, no ".."
// component.
bool IsRelativeTransferPath(const SString& path) {
  // The empty test has to come first, because path[0] is read right after it.
  if (path.IsEmpty() || IsTransferSeparator(path[0]) || path.Find(u':') >= 0) {
    return false;
  }
  // Walks the path one component at a time. "a/../b" is refused at its second component, while
  // "a..b/c" passes because the dots are only part of a longer name. Both kinds of slash end a
  // component, so "a\..\b" is refused as well.
  const char16_t* at = path.GetString();
  while (*at != 0) {
    const char16_t* end = at;
    while (*end != 0 && !IsTransferSeparator(*end)) {
      ++end;
    }
    if (end - at == 2 && at[0] == u'.' && at[1] == u'.') {
      return false;
    }
    // Steps over the separator, or stays on the terminator so that the outer loop ends. An empty
    // component, as in "a//b", is passed over.
    at = *end != 0 ? end + 1 : end;
  }
  return true;
}

// The CRC-32 and, when one is expected, the SHA-256 of plain bytes, read
// into the blocks it hands out. The SHA-256 runs on a thread of its own up
// to kSlots blocks behind, so that it overlaps reading and writing the
// next ones (or inline when no thread can be made).
class TransferDigest {
 public:
  // With a SHA-256 to compute, the buffer is a ring of 8 blocks of 65536 bytes, 524288 in all.
  // Without one the CRC-32 is taken at once and a single block is enough.
  explicit TransferDigest(bool withSHA256)
      : m_withSHA256(withSHA256), m_blocks(new uint8_t[(withSHA256 ? kSlots : 1) * kTransferBlock]) {
    if (!m_withSHA256) {
      return;
    }
    try {
      // The thread starts in the constructor's body, when the mutex, the counters and the buffer
      // it uses have already been built.
      m_hasher = std::thread([this] { Hash(); });
    } catch (const std::system_error&) {
      // From here on m_hasher is not joinable, which the other methods take as the sign to use the
      // first block alone and to leave the counters at zero.
      m_inline = true;
    }
  }
  ~TransferDigest() {
    if (!m_hasher.joinable()) {
      return;
    }
    {
      // The flag is set under the mutex so that the hasher cannot miss it between testing its
      // condition and going to sleep. Blocks already handed over are still hashed before the
      // thread ends, so the join may wait for up to eight of them.
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_changed.notify_all();
    m_hasher.join();
  }
  TransferDigest(const TransferDigest&) = delete;
  TransferDigest& operator=(const TransferDigest&) = delete;

  // The block to read the next kTransferBlock bytes into (waits while the
  // hasher holds every one).
  uint8_t* NextBlock() {
    if (!m_hasher.joinable()) {
      return m_blocks.get();
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // Slot(m_submitted) is free only while fewer than 8 blocks are pending. With 9 submitted and 1
    // hashed the difference is 8, and the next slot, 9 % 8 = 1, is the one the hasher is working
    // on, so the reader has to wait.
    m_changed.wait(lock, [this] { return m_submitted - m_hashed < kSlots; });
    return Slot(m_submitted);
  }
  // Takes the size bytes read into the last NextBlock.
  void Update(unsigned size) {
    // m_submitted is read here without the lock, which works because the thread that calls Update
    // is the only one that changes it. NextBlock, the read and Update must therefore stay on one
    // thread and in that order.
    const uint8_t* block = m_hasher.joinable() ? Slot(m_submitted) : m_blocks.get();
    // The CRC-32 is brought up to date before the block is handed over, since the slot may be
    // filled again once the hasher is done with it.
    m_crc.UpdateCRC32(block, size);
    if (m_inline) {
      m_sha256.Update(block, size);
    }
    if (!m_hasher.joinable()) {
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      // The size is stored before m_submitted grows, under the same lock, so the hasher sees a
      // block together with its length. The last block of a file is usually shorter than the
      // others.
      m_sizes[m_submitted % kSlots] = size;
      ++m_submitted;
    }
    m_changed.notify_all();
  }
  // Whether the bytes fed are the entry's contents (its length is the
  // caller's to check).
  bool Matches(const SEnvironment::TransferEntry& entry) {
    // The CRC-32 is compared first because it needs no waiting. On a mismatch the destructor still
    // lets the hasher finish its pending blocks.
    if (m_crc.GetCRC32() != entry.nCRC) {
      return false;
    }
    if (!m_withSHA256) {
      return true;
    }
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // The hasher owns m_sha256 while blocks are pending, so the digest may be finished only
      // after the counters meet. In the inline case both are zero and the wait ends at once.
      m_changed.wait(lock, [this] { return m_hashed == m_submitted; });
    }
    // Finishing closes the hash, so Matches is to be called once, after the last Update.
    m_sha256.Final();
    SString digest;
    m_sha256.GetDigestString(digest);
    // Letter case is ignored because the expected digest is hexadecimal text from a document,
    // which may be written in capitals.
    return digest.CompareNoCase(entry.strSHA256) == 0;
  }

 private:
  static constexpr unsigned kSlots = 8;

  // Block numbers grow without end and are folded onto the ring here: block 10 lies in slot 2, at
  // byte 131072.
  uint8_t* Slot(uint64_t index) const { return m_blocks.get() + (index % kSlots) * kTransferBlock; }

  // The hasher's loop, run with the mutex held except while it hashes.
  void Hash() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [this] { return m_stopping || m_hashed < m_submitted; });
      // Reached with nothing pending only when m_stopping is set, as the wait lets no other case
      // through. Testing the counters instead of the flag is what empties the queue before the
      // thread ends.
      if (m_hashed == m_submitted) {
        return;
      }
      const uint64_t index = m_hashed;
      // The lock is dropped while hashing so that the reader can go on filling other slots. The
      // slot and its size stay unchanged meanwhile, because NextBlock does not hand the slot out
      // again until m_hashed has moved past it.
      lock.unlock();
      m_sha256.Update(Slot(index), m_sizes[index % kSlots]);
      lock.lock();
      ++m_hashed;
      // Wakes NextBlock, which waits for a free slot, and Matches, which waits for the last block.
      m_changed.notify_all();
    }
  }

  const bool m_withSHA256;
  bool m_inline = false;
  std::unique_ptr<uint8_t[]> m_blocks;
  ZorvikCL::CRC32Context m_crc;
  ZorvikCL::SHA256Context m_sha256;  // the hasher's while blocks are pending
  std::mutex m_mutex;
  std::condition_variable m_changed;
  unsigned m_sizes[kSlots] = {};
  uint64_t m_submitted = 0;  // blocks handed over
  uint64_t m_hashed = 0;     // blocks the hasher is done with
  bool m_stopping = false;
  std::thread m_hasher;
};

// Whether record (of the downloaded list) holds the entry's CRC, size and
// digest.
bool RecordMatches(SXMLDocument& record, const SEnvironment::TransferEntry& entry) {
  // A missing crc or size is a mismatch of its own, so a record without them cannot pass for an
  // entry whose values happen to be 0. The digests must agree too: an entry that has one does not
  // match a record that lacks it.
  return record.FindAttribute(u"crc") != nullptr &&
         static_cast<uint32_t>(record.GetAttrHexInteger(u"crc", 0)) == entry.nCRC &&
         record.FindAttribute(u"size") != nullptr &&
         static_cast<uint64_t>(record.GetAttrInteger(u"size", 0)) == entry.nSize &&
         record.GetAttrString(u"sha256").CompareNoCase(entry.strSHA256) == 0;
}

void WriteRecord(SXMLDocument& record, const SEnvironment::TransferEntry& entry) {
  record.SetAttrString(u"url", entry.strSource.GetString());
  record.SetAttrHexInteger(u"crc", entry.nCRC);
  record.SetAttrString(u"size", TransferNumber(entry.nSize).GetString());
  // A digest left over from earlier contents would make RecordMatches fail for an entry that has
  // none, so it is taken out.
  if (!entry.strSHA256.IsEmpty()) {
    record.SetAttrString(u"sha256", entry.strSHA256.GetString());
  } else if (record.FindAttribute(u"sha256") != nullptr) {
    record.RemoveAttribute(u"sha256");
  }
}

SString DisplayNameOf(const SEnvironment::TransferEntry& entry) {
  if (!entry.strDisplayName.IsEmpty()) {
    return entry.strDisplayName;
  }
  // Without a display name, the part after the last backslash is shown: "data\voice.bin" gives
  // "voice.bin".
  return entry.strLocalPath.Middle(entry.strLocalPath.GetFileNamePosition(u'\\'));
}

// The document written whole through opener at path (replacing the file
// only once written); 0 when it was.
int WriteTransferDocument(SXMLDocument& document, SFileOpener& opener, const char16_t* path) {
  std::unique_ptr<SFileInterface> file(opener.OpenFile(path, kTransferWrite | modeReplace));
  if (file == nullptr) {
    return 1;
  }
  return document.WriteDocument(static_cast<SOutputStream*>(file.get()));
}

// A plain prefix is not enough: "/opt/game2/run" begins with "/opt/game" but lies outside it, so
// the next character must be a slash unless the folder itself ends in one, as "/" does. The
// folder's own path does not count as inside.
bool IsInsideTransferFolder(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder.back() == '/' || path[folder.size()] == '/');
}

}  // namespace

// Chooses where a local path lives. Rooted paths, paths with a colon, and paths given while there
// is no save directory go to the default opener unchanged. The others are confined to the save
// directory by ConfinePath. On false the place must not be used.
bool SEnvironment::PlaceTransfer(TRANSFER_PLACE& place, const SString& localPath) {
  const char16_t first = localPath.IsEmpty() ? 0 : localPath[0];
  if (m_pCurrentOpener == nullptr || IsTransferSeparator(first) || localPath.Find(u':') >= 0) {
    place.opener = &g_defURLOpener;
    place.path = localPath;
    return !localPath.IsEmpty();
  }
  place.opener = m_pCurrentOpener;
  return ConfinePath(place.path, localPath.GetString());
}

SFileInterface* SEnvironment::OpenDynamicEnvironment() {
  TRANSFER_PLACE place;
  if (!PlaceTransfer(place, m_strDynamicPath)) {
    return nullptr;
  }
  return place.opener->OpenFile(place.path.GetString(), kTransferRead);
}

// Returns the first record with this path, borrowed from m_downloaded, or null. The path has to be
// spelled as in the entry, since it is the key under which ResolveTransferSource stores the
// record.
SXMLDocument* SEnvironment::FindDownloadedRecord(const char16_t* localPath) {
  const int root = m_downloaded.FindChild(SXMLDocument::nodeElement, u"downloaded");
  if (root < 0) {
    return nullptr;
  }
  SXMLDocument& downloaded = *m_downloaded.m_arrayChildren[static_cast<unsigned>(root)];
  for (unsigned i = 0; i < downloaded.m_arrayChildren.GetLength(); ++i) {
    SXMLDocument* record = downloaded.m_arrayChildren[i];
    if (record != nullptr && record->m_nKind == SXMLDocument::nodeElement && record->m_strTag == u"file" &&
        record->GetAttrString(u"path") == localPath) {
      return record;
    }
  }
  return nullptr;
}

// Fills in the source, size and digests from the entry's information document. The entry is
// changed only after the document has passed its checks, so a false result leaves it as it was.
bool SEnvironment::ReadTransferInformation(TransferEntry& entry) {
  std::unique_ptr<SFileInterface> file(
      SFileInterface::OpenDefaultFile(entry.strInformationURL.GetString(), kTransferRead));
  if (file == nullptr) {
    return false;
  }
  SXMLDocument document;
  // The limit keeps a huge answer from being read into memory, since the document comes from the
  // network.
  if (document.ReadDocumentUpTo(static_cast<SInputStream*>(file.get()), kMaxInformationBytes, nullptr) != 0) {
    return false;
  }
  const int index = document.FindChild(SXMLDocument::nodeElement, u"file");
  if (index < 0) {
    return false;
  }
  SXMLDocument& element = *document.m_arrayChildren[static_cast<unsigned>(index)];
  // The server names a file beside its information document, never a
  // place of its choosing.
  const SString path = element.GetAttrString(u"path");
  // The default of -1 makes a missing size fail the test below, whereas a size of 0 is accepted as
  // an empty file.
  const int64_t size = element.GetAttrInteger(u"size", -1);
  if (!IsRelativeTransferPath(path) || size < 0) {
    Trace("refused the file information of %s\n", entry.strDisplayName.GetMultiByte());
    return false;
  }
  // Whichever separator comes last ends the directory. For information at "data/v2/info.xml" and
  // the path "voice.bin" the source becomes "data/v2/voice.bin".
  const int slash = std::max(entry.strInformationURL.FindLast(u'/'), entry.strInformationURL.FindLast(u'\\'));
  entry.strSource = entry.strInformationURL.Left(static_cast<unsigned>(slash + 1)) + path;
  entry.nCRC = static_cast<uint32_t>(element.GetAttrHexInteger(u"crc", 0));
  entry.nSize = static_cast<uint64_t>(size);
  entry.strSHA256 = element.GetAttrString(u"sha256");
  return true;
}

// Settles where the entry comes from and what its contents must be, then brings the downloaded
// list in line. It must run before IsTransferNeeded, which relies on the size, the digests and
// bNeedsCheck. Returns 0, or 1 after telling the user that the information could not be had.
int SEnvironment::ResolveTransferSource(TransferEntry& entry, SProgressiveUserInterface* progress) {
  SProgressiveUserInterface& user = progress != nullptr ? *progress : *this;
  if (entry.bInformation && entry.strSource.IsEmpty()) {
    SXMLDocument* record = FindDownloadedRecord(entry.strLocalPath.GetString());
    // An entry that is not updatable keeps the source and digests recorded earlier, which spares a
    // request. An updatable one reads its information document again, so that new contents are
    // noticed. A record without a url falls through to the document as well.
    if (!entry.bUpdatable && record != nullptr) {
      entry.strSource = record->GetAttrString(u"url");
      entry.nCRC = static_cast<uint32_t>(record->GetAttrHexInteger(u"crc", 0));
      entry.nSize = static_cast<uint64_t>(record->GetAttrInteger(u"size", 0));
      entry.strSHA256 = record->GetAttrString(u"sha256");
    }
    if (entry.strSource.IsEmpty() && !ReadTransferInformation(entry)) {
      entry.strSource.Empty();
      user.MessageBox(kInformationFailed, m_strAppName.GetString(), MB_KIND_OK);
      return 1;
    }
  }
  // The lookup is repeated here because entries with a fixed source did not pass through the block
  // above.
  SXMLDocument* record = FindDownloadedRecord(entry.strLocalPath.GetString());
  if (record == nullptr) {
    // The list may be new and empty, in which case its root element is made first.
    int root = m_downloaded.FindChild(SXMLDocument::nodeElement, u"downloaded");
    if (root < 0) {
      SXMLDocument* downloaded = m_downloaded.NewDocument();
      downloaded->m_nKind = SXMLDocument::nodeElement;
      downloaded->m_strTag = u"downloaded";
      m_downloaded.m_arrayChildren.Add(downloaded);
      root = static_cast<int>(m_downloaded.m_arrayChildren.GetLength() - 1);
    }
    SXMLDocument& downloaded = *m_downloaded.m_arrayChildren[static_cast<unsigned>(root)];
    record = downloaded.NewDocument();
    record->m_nKind = SXMLDocument::nodeElement;
    record->m_strTag = u"file";
    record->SetAttrString(u"path", entry.strLocalPath.GetString());
    downloaded.m_arrayChildren.Add(record);
  }
  if (RecordMatches(*record, entry)) {
    return 0;
  }
  // The record is overwritten next, so a second call for this entry finds a match. The flag is
  // what still remembers that the local file was not compared with these values. It stays set
  // until the file has been read through or written anew.
  entry.bNeedsCheck = true;
  WriteRecord(*record, entry);
  return 0;
}

// Tells whether the local file has to be fetched again, going from cheap tests to costly ones:
// existence, length, then contents. With quick it stops at the length and the recorded CRC-32 and
// leaves bDone alone. After a cancel it returns false without setting bDone, so the caller must
// ask IsCanceled before believing the result.
bool SEnvironment::IsTransferNeeded(TransferEntry& entry, bool quick, SProgressiveUserInterface* progress) {
  TRANSFER_PLACE place;
  if (!PlaceTransfer(place, entry.strLocalPath)) {
    return true;
  }
  std::unique_ptr<SFileInterface> file(place.opener->OpenFile(place.path.GetString(), kTransferRead));
  if (file == nullptr) {
    return true;
  }
  if (progress != nullptr) {
    progress->SetMessage((DisplayNameOf(entry) + u" ...").GetString());
  }
  if (entry.bEncrypt32) {
    SString machine;
    GetMachineIdentifier(machine);
    auto* plain = new OXMIR::ZGLDecrypt32File;
    // An enciphered file is read through a decrypting wrapper keyed to this machine, so that
    // length and digests are those of the plain contents. One that does not open, for instance
    // because it was written on another machine, is fetched again.
    if (plain->Open(file.release(), true, machine.GetString()) != 0) {
      delete plain;
      return true;
    }
    file.reset(plain);
  }
  const uint64_t length = file->GetLength();
  if (length != entry.nSize) {
    return true;
  }
  if (quick) {
    SXMLDocument* record = FindDownloadedRecord(entry.strLocalPath.GetString());
    return record == nullptr || static_cast<uint32_t>(record->GetAttrHexInteger(u"crc", 0)) != entry.nCRC;
  }
  // The record already agreed with the entry, so a matching length is taken as enough and the
  // contents are not read.
  if (!entry.bNeedsCheck) {
    entry.bDone = true;
    return false;
  }
  TransferDigest digest(!entry.strSHA256.IsEmpty());
  uint64_t done = 0;
  for (;;) {
    const unsigned got = file->Read(digest.NextBlock(), kTransferBlock);
    if (got == 0) {
      break;
    }
    digest.Update(got);
    done += got;
    if (progress != nullptr) {
      // Progress is given in whole megabytes: 3145728 bytes done shows as 3.
      progress->SetStatus(static_cast<uint32_t>(done >> 20), static_cast<uint32_t>(length >> 20));
      if (progress->IsCanceled()) {
        return false;
      }
    }
  }
  // Comparing done with length catches a read that stopped early, which would otherwise look like
  // the end of the file.
  if (done != length || !digest.Matches(entry)) {
    return true;
  }
  entry.bNeedsCheck = false;
  entry.bDone = true;
  return false;
}

// Counts the entries still to be fetched, marking those already in place as done. Returns -1 when
// a source cannot be resolved or the user cancels, and then leaves summary untouched.
int SEnvironment::CountPendingTransfers(TRANSFER_SUMMARY* summary, SProgressiveUserInterface* progress) {
  SProgressiveUserInterface& user = progress != nullptr ? *progress : *this;
  user.SetCaption(kCheckingCaption);
  user.SetMessage(u"");
  user.SetStatus(0, 1);
  TRANSFER_SUMMARY counted;
  for (unsigned i = 0; i < m_transfers.GetLength(); ++i) {
    TransferEntry* entry = m_transfers[i];
    if (entry == nullptr || entry->bDone) {
      continue;
    }
    user.SetMessage(DisplayNameOf(*entry).GetString());
    if (ResolveTransferSource(*entry, &user) != 0) {
      return -1;
    }
    const bool needed = IsTransferNeeded(*entry, false, &user);
    if (user.IsCanceled()) {
      return -1;
    }
    if (!needed) {
      continue;
    }
    if (IsNetworkSource(entry->strSource)) {
      ++counted.nDownloads;
      counted.nDownloadBytes += entry->nSize;
    } else {
      ++counted.nCopies;
      counted.nCopyBytes += entry->nSize;
    }
  }
  if (summary != nullptr) {
    *summary = counted;
  }
  return static_cast<int>(counted.nDownloads + counted.nCopies);
}

// Returns 0 when the file is in place, 1 on failure and 2 when cancelled. An empty error on
// failure lets TransferFiles choose between the download and the copy text.
int SEnvironment::TransferEntryFile(TransferEntry& entry, const TRANSFER_PLACE& place, unsigned index,
                                    unsigned count, SProgressiveUserInterface& user, SString& error) {
  const bool download = IsNetworkSource(entry.strSource);
  const SString part = place.path + kTransferPartSuffix;
  // Removes the temporary file (once closed) on every way out that does
  // not rename it.
  struct PartRemover {
    // Locals are destroyed in reverse order, so source and target, declared later, are closed
    // before this runs. The part path is declared earlier and outlives the pointer kept here. Keep
    // that order when adding locals.
    ~PartRemover() {
      if (opener != nullptr) {
        opener->RemoveFile(path);
      }
    }
    SFileOpener* opener;
    const char16_t* path;
  } remover{nullptr, part.GetString()};
  std::unique_ptr<SFileInterface> target(place.opener->OpenFile(part.GetString(), kTransferWrite));
  if (target == nullptr) {
    Trace("failed to create file '%s'\n", entry.strLocalPath.GetMultiByte());
    error = kCreateFailed;
    return 1;
  }
  // Armed only now, so that a temporary file this call could not create is not removed.
  remover.opener = place.opener;

  std::unique_ptr<SFileInterface> source(SFileInterface::OpenDefaultFile(entry.strSource.GetString(), kTransferRead));
  if (source == nullptr) {
    return 1;
  }
  user.SetCaption((SString(download ? kDownloadingNumbered : kCopyingNumbered) + TransferNumber(index + 1) + u"/" +
                   TransferNumber(count) + u"]")
                      .GetString());
  const SString shown = DisplayNameOf(entry);
  user.SetMessage((shown + u"... ").GetString());
  OXMIR::ZGLEncrypt32FileWriter* enciphered = nullptr;
  if (entry.bEncrypt32) {
    SString machine;
    GetMachineIdentifier(machine);
    enciphered = new OXMIR::ZGLEncrypt32FileWriter;
    // The writer takes over the plain file and target then owns the writer, so an early return
    // closes both through target.
    const int opened = enciphered->Open(target.release(), true, machine.GetString());
    target.reset(enciphered);
    if (opened != 0) {
      error = kWriteFailed;
      return 1;
    }
  }

  TransferDigest digest(!entry.strSHA256.IsEmpty());
  const uint64_t totalKilobytes = entry.nSize >> 10;
  uint64_t done = 0;
  uint64_t shownKilobytes = 0;
  for (;;) {
    uint8_t* block = digest.NextBlock();
    const unsigned got = source->Read(block, kTransferBlock);
    if (got == 0) {
      break;
    }
    // A source that sends more than the entry's size is wrong already.
    if (got > entry.nSize - done) {
      return 1;
    }
    if (target->Write(block, got) != got) {
      error = kWriteFailed;
      return 1;
    }
    digest.Update(got);
    // The check above keeps done from passing entry.nSize, so the subtraction there cannot wrap.
    // With a size of 100000 and 65536 done, 34464 bytes are left, and a larger read fails before
    // it is written.
    done += got;
    user.SetStatus(static_cast<uint32_t>(done >> 10), static_cast<uint32_t>(totalKilobytes));
    if (user.IsCanceled()) {
      return 2;
    }
    // The message is rebuilt only when the kilobyte figure changes, which saves work when a source
    // delivers a few bytes at a time.
    if ((done >> 10) != shownKilobytes) {
      shownKilobytes = done >> 10;
      user.SetMessage(
          (shown + u"... " + TransferNumber(shownKilobytes) + u"/" + TransferNumber(totalKilobytes) + u"[kb]")
              .GetString());
    }
  }
  source.reset();
  // The enciphering writer must be closed by hand to learn whether its last bytes were written.
  // The reset after it destroys the writer, so enciphered must not be used beyond that point. Both
  // come before the renames, which need the file complete and closed.
  const bool closed = enciphered != nullptr ? enciphered->Close() == 0 : true;
  target.reset();
  if (!closed) {
    error = kWriteFailed;
    return 1;
  }
  // A source that ended early is caught by the size. The digests cover the plain bytes, before any
  // enciphering.
  if (done != entry.nSize || !digest.Matches(entry)) {
    return 1;
  }
  // The previous file steps aside until the new one has its place.
  const SString old = place.path + kTransferOldSuffix;
  const bool hadPrevious = place.opener->IsExistingFile(place.path.GetString());
  if (hadPrevious) {
    // Clears away an old copy left by an interrupted run, so that the name is free for the rename.
    place.opener->RemoveFile(old.GetString());
    if (place.opener->RenameFile(place.path.GetString(), old.GetString()) != 0) {
      error = kWriteFailed;
      return 1;
    }
  }
  if (place.opener->RenameFile(part.GetString(), place.path.GetString()) != 0) {
    if (hadPrevious) {
      // Puts the previous file back under its name. The new copy is still under its temporary name
      // and is removed by remover on return.
      place.opener->RenameFile(old.GetString(), place.path.GetString());
    }
    error = kWriteFailed;
    return 1;
  }
  // The temporary name no longer exists after the rename, so there is nothing left to remove.
  remover.opener = nullptr;
  if (hadPrevious) {
    place.opener->RemoveFile(old.GetString());
  }
  // Its size and digests were checked as it was written: no need to read
  // it again when the transfers are counted once more.
  entry.bNeedsCheck = false;
  // Makes later counts and another TransferFiles pass skip this entry.
  entry.bDone = true;
  return 0;
}

// Tells whether program lies in a folder that transfers write to: the save directory's base, or
// the directory of a listed or dynamic entry. Paths are compared as text against canonical
// folders, so program must be a canonical path with forward slashes.
bool SEnvironment::IsInTransferFolder(const char* program) {
  bool inside = false;
  const auto add = [&inside, program](SFileOpener* opener, const SString& path) {
    SString full;
    if (opener != nullptr && opener->GetFullPath(full, path.GetString()) == 0) {
      full.Replace(u'\\', u'/');
      inside |= IsInsideTransferFolder(program, ZPlatform::CanonicalPath(full.GetMultiByte()));
    }
  };
  if (m_pCurrentOpener != nullptr && m_pCurrentOpener->IsKindOf(&SOffsetFileOpener::m_RuntimeClass)) {
    SString base;
    static_cast<SOffsetFileOpener*>(m_pCurrentOpener)->GetBasePath(base);
    add(&g_defURLOpener, base);
  }
  const auto addEntries = [&](const SObjectArray<TransferEntry>& entries) {
    for (unsigned i = 0; i < entries.GetLength(); ++i) {
      TRANSFER_PLACE place;
      if (entries[i] != nullptr && PlaceTransfer(place, entries[i]->strLocalPath)) {
        add(place.opener, place.path.GetFileDirectoryPart(u'\\'));
      }
    }
  };
  addEntries(m_transfers);
  addEntries(m_dynamicEntries);
  return inside;
}

// Adds the written file to the install log when one is configured. This is best effort: a log that
// cannot be loaded or saved does not fail the transfer.
void SEnvironment::AddToInstallLog(const TRANSFER_PLACE& place, SFileOpener& writer) {
  SString logPath;
  if (!GetEnvironmentString(logPath, u"veldrin\\install\\log_file")) {
    return;
  }
  ZorvikGL::ZGLSetupFileManager log;
  if (log.Load(logPath.GetString()) != 0) {
    return;
  }
  SString full;
  place.opener->GetFullPath(full, place.path.GetString());
  log.AddFile(full.GetString());
  // Tries to save up to eight times, 100 ms apart, so it gives up after about 700 ms of waiting.
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (attempt != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (WriteTransferDocument(log.m_document, writer, log.m_strLogPath.GetString()) == 0) {
      return;
    }
  }
}

// Transfers the entries not yet done, in order, and stops at the first failure or cancel with 1.
// Entries finished before that keep bDone, so a later call goes on from there.
int SEnvironment::TransferFiles(SProgressiveUserInterface* progress) {
  SProgressiveUserInterface& user = progress != nullptr ? *progress : *this;
  user.SetCaption(kDownloadingCaption);
  user.SetMessage(u"");
  user.SetStatus(0, 1);
  // With a privileged writer configured and started, every local file is
  // written through it (by full path); else as this user.
  ZorvikGL::ZGLPrivilegeWriteClient client;
  ZorvikGL::ZGLPrivilegeWriteClient::Opener privileged(&client);
  SString command;
  const bool viaClient =
      GetEnvironmentString(command, u"veldrin\\update\\serv_cmd_line") && client.Start(command.GetString()) == 0;
  const unsigned count = m_transfers.GetLength();
  for (unsigned i = 0; i < count; ++i) {
    TransferEntry* entry = m_transfers[i];
    if (entry == nullptr || entry->bDone) {
      continue;
    }
    SString error;
    TRANSFER_PLACE place;
    int result = 1;
    if (!PlaceTransfer(place, entry->strLocalPath)) {
      Trace("failed to create file '%s'\n", entry->strLocalPath.GetMultiByte());
      error = kCreateFailed;
    } else {
      if (viaClient) {
        SString full;
        // The full path has to be asked of the original opener before it is replaced, because the
        // privileged writer knows nothing of the save directory.
        place.opener->GetFullPath(full, place.path.GetString());
        place.opener = &privileged;
        place.path = full;
      }
      // The number shown is the place in the whole list, done entries included: the third of five
      // shows as 3/5 even when the first two were skipped.
      result = TransferEntryFile(*entry, place, i, count, user, error);
    }
    // A cancel is the user's own choice, so no message box follows.
    if (result == 2) {
      return 1;
    }
    if (result != 0) {
      if (error.IsEmpty()) {
        error = IsNetworkSource(entry->strSource) ? kDownloadFailed : kCopyFailed;
      }
      user.MessageBox(error.GetString(), m_strAppName.GetString(), MB_KIND_OK);
      return 1;
    }
    AddToInstallLog(place, viaClient ? static_cast<SFileOpener&>(privileged) : g_defURLOpener);
  }
  return 0;
}

// Mounts the archives and notes the dynamic ones in the dynamic document. It also runs when the
// user declined the transfer, and archives that open from their local path are then still mounted.
void SEnvironment::RegisterTransferredArchives() {
  for (unsigned i = 0; i < m_transfers.GetLength(); ++i) {
    const TransferEntry* entry = m_transfers[i];
    if (entry == nullptr || !entry->bArchive) {
      continue;
    }
    if (OXMIR::ZGLArchiveFile* archive =
            OpenArchive(entry->strLocalPath.GetString(), entry->strKey.GetString(), false, -1, entry->bEncrypt32)) {
      AddOpener(archive, entry->strId.GetString(), entry->strDefaultDirectory.GetString());
    }
    if (!entry->bDynamic || m_pDynamicElement == nullptr) {
      continue;
    }
    // An id that is already in the document keeps its element as it stands, so repeated loads do
    // not add duplicates.
    bool recorded = false;
    for (unsigned j = 0; j < m_pDynamicElement->m_arrayChildren.GetLength() && !recorded; ++j) {
      const SXMLDocument* child = m_pDynamicElement->m_arrayChildren[j];
      recorded = child != nullptr && child->m_nKind == SXMLDocument::nodeElement && child->m_strTag == u"archive" &&
                 child->GetAttrString(u"id") == entry->strId;
    }
    if (recorded) {
      continue;
    }
    SXMLDocument* archive = m_pDynamicElement->NewDocument();
    archive->m_nKind = SXMLDocument::nodeElement;
    archive->m_strTag = u"archive";
    archive->SetAttrString(u"id", entry->strId.GetString());
    archive->SetAttrString(u"path", entry->strLocalPath.GetString());
    archive->SetAttrString(u"key", entry->strKey.GetString());
    archive->SetAttrString(u"display_name", entry->strDisplayName.GetString());
    if (entry->bUpdatable) {
      archive->SetAttrString(u"updatable", u"true");
    }
    if (entry->bEncrypt32) {
      archive->SetAttrString(u"encrypt32", u"true");
    }
    // An entry with an information document stores that address, not the source resolved from it,
    // so the next run can ask for current values. The others store source, size and digests in a
    // file element.
    if (entry->bInformation) {
      archive->SetAttrString(u"download", entry->strInformationURL.GetString());
    } else {
      SXMLDocument* file = archive->NewDocument();
      file->m_nKind = SXMLDocument::nodeElement;
      file->m_strTag = u"file";
      file->SetAttrString(u"path", entry->strSource.GetString());
      file->SetAttrHexInteger(u"crc", entry->nCRC);
      file->SetAttrString(u"size", TransferNumber(entry->nSize).GetString());
      if (!entry->strSHA256.IsEmpty()) {
        file->SetAttrString(u"sha256", entry->strSHA256.GetString());
      }
      archive->m_arrayChildren.Add(file);
    }
    m_pDynamicElement->m_arrayChildren.Add(archive);
  }
}

// Runs the whole transfer: count, ask, fetch, then count again until nothing is pending. Returns 0
// when finished or when there is nothing to do, 1 on failure or cancel, and 2 when the user
// declines. A return of 1 comes before the lists are saved and cleared, so the entries stay for
// another attempt.
int SEnvironment::ConfirmDownload(bool withoutConfirmation, SProgressiveUserInterface* progress) {
  SProgressiveUserInterface& user = progress != nullptr ? *progress : *this;
  if (!HasTransferEntries()) {
    return 0;
  }
  LoadDownloadedList();
  TRANSFER_SUMMARY summary;
  user.Open();
  int pending = CountPendingTransfers(&summary, &user);
  // The progress display is closed before the question is asked and opened again for the transfer.
  user.Close();
  if (pending < 0) {
    return 1;
  }
  int result = 0;
  while (pending > 0) {
    if (!withoutConfirmation) {
      const char16_t* id = u"ID_CONFIRM_DOWNLOAD";
      const char16_t* builtIn = kConfirmDownload;
      if (summary.nDownloads == 0) {
        id = u"ID_CONFIRM_INIT_COPY";
        builtIn = kConfirmInitCopy;
      } else if (summary.nCopies != 0) {
        id = u"ID_CONFIRM_DOWNLOAD_AND_COPY";
        builtIn = kConfirmDownloadAndCopy;
      }
      SString text;
      GetEnvironmentText(text, id, SelectLanguageText(builtIn));
      const SString files = TransferNumber(static_cast<uint64_t>(pending));
      // Whole megabytes, rounded down: 1500000 bytes are shown as 1, and 900000 as 0.
      const SString megabytes = TransferNumber((summary.nDownloadBytes + summary.nCopyBytes) >> 20);
      // The third pair turns a backslash followed by n, as a text from the environment may hold,
      // into a real line break.
      SString::REPLACE_PAIR pairs[] = {
          {u"%(0)", files.GetString()}, {u"%(1)", megabytes.GetString()}, {u"\\n", u"\n"}};
      SString::SortReplaceTable(pairs, 3);
      const SString shown = text.ReplaceByTable(pairs, 3);
      if (user.MessageBox(shown.GetString(), m_strAppName.GetString(), MB_KIND_OK_CANCEL) != MB_RESULT_OK) {
        result = 2;
        break;
      }
    }
    user.Open();
    const int transferred = TransferFiles(&user);
    if (transferred != 0) {
      user.Close();
      return transferred;
    }
    // Counts again rather than assuming success. Entries written just now are marked done and are
    // skipped without being read.
    pending = CountPendingTransfers(&summary, &user);
    user.Close();
    if (pending < 0) {
      return 1;
    }
  }
  RegisterTransferredArchives();
  if (m_pCurrentOpener != nullptr) {
    WriteTransferDocument(m_downloaded, *m_pCurrentOpener, u"downloaded.xml");
  }
  m_transfers.RemoveAll();
  TRANSFER_PLACE dynamicPlace;
  // The order of the tests matters: the dynamic document is written only after PlaceTransfer has
  // filled in the opener that is dereferenced. A failure is traced and does not change the result.
  if (m_pDynamicElement != nullptr && !m_strDynamicPath.IsEmpty() && m_pCurrentOpener != nullptr &&
      (!PlaceTransfer(dynamicPlace, m_strDynamicPath) ||
       WriteTransferDocument(m_dynamicDocument, *dynamicPlace.opener, dynamicPlace.path.GetString()) != 0)) {
    Trace("failed to save %s\n", m_strDynamicPath.GetMultiByte());
  }
  return result;
}

// Queues the dynamic archive named id for transfer. Nothing happens when id is null, an opener of
// that name exists or no dynamic element is loaded. It is mounted once ConfirmDownload reaches
// RegisterTransferredArchives.
void SEnvironment::LoadDynamicArchive(const char16_t* id) {
  if (id == nullptr || FindOpener(id) >= 0 || m_pDynamicElement == nullptr) {
    return;
  }
  for (unsigned i = 0; i < m_dynamicEntries.GetLength(); ++i) {
    const TransferEntry* dynamic = m_dynamicEntries[i];
    if (dynamic == nullptr || !(dynamic->strId == id)) {
      continue;
    }
    TransferEntry* entry =
        dynamic->bInformation
            ? AddArchiveFromInfo(id, dynamic->strDisplayName.GetString(), dynamic->strLocalPath.GetString(),
                                 dynamic->strInformationURL.GetString(), dynamic->strKey.GetString(),
                                 dynamic->bUpdatable, dynamic->bEncrypt32)
            : AddArchiveFromFile(id, dynamic->strDisplayName.GetString(), dynamic->strLocalPath.GetString(),
                                 dynamic->strSource.GetString(), dynamic->strKey.GetString(), dynamic->nCRC,
                                 dynamic->nSize, dynamic->bEncrypt32);
    if (entry != nullptr) {
      // These values are not parameters of the two add methods, so they are copied afterwards.
      // Without bDynamic the archive would be mounted but not noted in the dynamic document, and
      // without the digest only its size and CRC-32 would be checked.
      entry->bDynamic = true;
      entry->strSHA256 = dynamic->strSHA256;
      entry->strDefaultDirectory = dynamic->strDefaultDirectory;
    }
    return;
  }
}

}  // namespace SSystem
