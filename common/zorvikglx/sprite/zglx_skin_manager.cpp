// ZorvikGL::ZGLSkinManager: reading skins and the lookups of the widgets.
#include "common/zorvikglx/sprite/zglx_skin_manager.h"

#include <memory>

#include "common/codec/oxmir_archive_file.h"
#include "common/system/s_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_limits.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_system_path.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "linux/platform/pf_file.h"

namespace ZorvikGL {

// The manager is created and handed out as its ZGLObject part.
VKLObject* zglNewSkinManager() { return static_cast<ZGLObject*>(new ZGLSkinManager); }

namespace {

using SSystem::SXMLDocument;

// The first element child of node named tag, or null.
SXMLDocument* FindSkinElement(SXMLDocument* node, const char16_t* tag) {
  // The index is negative when no child matches, so it is tested before the cast to unsigned.
  const int index = node->FindChild(SXMLDocument::nodeElement, tag);
  return index >= 0 ? node->m_arrayChildren[static_cast<unsigned>(index)] : nullptr;
}

// The attribute's text, or null when the element has none.
const char16_t* SkinAttributeText(const SXMLDocument* element, const char16_t* name) {
  const SXMLDocument::AttributeValue* value = element->FindAttribute(name);
  return value != nullptr ? value->m_strText.GetString() : nullptr;
}

// Playback mode of a sound's "way".
int64_t SkinSoundMode(const SXMLDocument* element) {
  const char16_t* way = SkinAttributeText(element, u"way");
  if (way == nullptr) {
    return 0;
  }
  const SSystem::SString text(way);
  // "static" gives 1 and "auto" gives 2; any other text gives 0, the same as a missing attribute.
  return text == u"static" ? 1 : text == u"auto" ? 2 : 0;
}

// A sound of the skin: the player over its own view of the stored bytes,
// which it closes before the view goes.
class SkinSoundPlayer : public ZGLAudioPlayer {
 public:
  // Takes file over. Deleting the player also deletes the file, even when Create has failed, so
  // CreateResource has one thing to clean up.
  explicit SkinSoundPlayer(SSystem::SFileInterface* file) : m_pFile(file) {}
  SkinSoundPlayer(const SkinSoundPlayer&) = delete;
  SkinSoundPlayer& operator=(const SkinSoundPlayer&) = delete;
  ~SkinSoundPlayer() override {
    Close();
    delete m_pFile;
  }

 private:
  SSystem::SFileInterface* m_pFile;
};

// Stores a copy of element under id in table, replacing an earlier one.
void StoreElementCopy(SSystem::SStrSortObjectArray<SXMLDocument>& table, const char16_t* id,
                      const SXMLDocument& element) {
  // The table needs a copy of its own because the parsed document is a local of ReadSkinEntries
  // and is gone when reading ends. With a repeated id the later element wins.
  auto* copy = new SXMLDocument(element);
  unsigned position;
  const int index = table.Search(id, position);
  if (index >= 0) {
    SXMLDocument*& held = table.GetValueAt(static_cast<unsigned>(index));
    delete held;
    held = copy;
    return;
  }
  table.Insert(id, copy);
}

template <class T>
T* LookupSkinTable(SSystem::SStrSortObjectArray<T>& table, const char16_t* id) {
  // Ids and sources may come straight from missing attributes or callers, so null is answered here
  // before it reaches Find. The object returned still belongs to the table.
  if (id == nullptr) {
    return nullptr;
  }
  const int index = table.Find(id);
  return index >= 0 ? table.GetValueAt(static_cast<unsigned>(index)) : nullptr;
}

// Reads the next integer of a rectangle suffix into value; false (value
// untouched) when no number follows.
bool ReadRectNumber(SSystem::SStringParser& parser, int32_t& value) {
  if (parser.IsNextNumber() == SSystem::SStringParser::numberInvalid) {
    return false;
  }
  value = static_cast<int32_t>(parser.NextInteger());
  return true;
}

// Reads ":RECT(x,y,w,h" into rect, each number stored as soon as it is read.
// True only when the height was read.
bool ReadRectSuffix(SSystem::SStringParser& parser, ZGLImageRect& rect) {
  if (parser.HasToComeChar(u":") == 0 || parser.GetToken() != u"RECT" || parser.HasToComeChar(u"(") == 0) {
    return false;
  }
  // The fields are filled in order, so a suffix that breaks off leaves a mixed rectangle. With
  // ":RECT(8,4,16", x, y and w become 8, 4 and 16, h keeps what the caller put there, and the
  // result is false. The caller must then not use rect as a rectangle.
  int32_t* fields[] = {&rect.x, &rect.y, &rect.w, &rect.h};
  for (unsigned i = 0; i < 4; ++i) {
    if (i > 0 && parser.HasToComeChar(u",") == 0) {
      return false;
    }
    if (!ReadRectNumber(parser, *fields[i])) {
      return false;
    }
  }
  return true;
}

// rect clipped to (0, 0, size); false when nothing of it is left.
bool ClipRectToImage(ZGLImageRect& rect, ZGLSize size) {
  // The edges are computed in 64 bits because x + w can exceed the 32-bit range. For {-10, 5, 30,
  // 20} in an image of 100 x 20 the edges are 0, 5, 20 and 20, which gives {0, 5, 20, 15}. rect is
  // left unchanged when the result is false.
  const int64_t left = std::max<int64_t>(rect.x, 0);
  const int64_t top = std::max<int64_t>(rect.y, 0);
  const int64_t right = std::min<int64_t>(int64_t{rect.x} + rect.w, size.w);
  const int64_t bottom = std::min<int64_t>(int64_t{rect.y} + rect.h, size.h);
  if (right <= left || bottom <= top) {
    return false;
  }
  rect = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
          static_cast<int32_t>(bottom - top)};
  return true;
}

// The bytes of an open entry in a new buffer, or null when the entry is
// larger than an archive may decode or ends short.
SSystem::SSmartBuffer* ReadSkinEntryBytes(SSystem::SFileInterface* entry) {
  const uint64_t length = entry->GetLength();
  // The length is checked before it is narrowed to unsigned and before any memory is filled for
  // it.
  if (length > SSystem::kMaxArchiveDecodedBytes) {
    return nullptr;
  }
  std::unique_ptr<SSystem::SSmartBuffer> buffer(new SSystem::SSmartBuffer);
  if (buffer->ReadFromStream(entry, static_cast<unsigned>(length)) != length) {
    return nullptr;
  }
  // Reading left the position at the end; the buffer is handed out standing at its first byte.
  buffer->Seek(0, SSystem::SFileInterface::SeekBegin);
  return buffer.release();
}

}  // namespace

// Opens a skin's named file for reading; null when it cannot.
class ZGLSkinManager::EntrySource {
 public:
  EntrySource() = default;
  EntrySource(const EntrySource&) = delete;
  EntrySource& operator=(const EntrySource&) = delete;
  virtual ~EntrySource() = default;
  // The caller owns the returned file and deletes it.
  virtual SSystem::SFileInterface* Open(const char16_t* name) = 0;
};

// Opens names inside an open archive. It holds a reference, so the archive has to outlive it;
// ReadSkinArchive declares the archive first for that reason.
class ZGLSkinManager::ArchiveEntries : public EntrySource {
 public:
  explicit ArchiveEntries(OXMIR::ZGLArchiveFile& archive) : m_archive(archive) {}
  SSystem::SFileInterface* Open(const char16_t* name) override {
    return m_archive.OpenFile(name, SSystem::modeRead | SSystem::shareRead);
  }

 private:
  OXMIR::ZGLArchiveFile& m_archive;
};

// Files of a folder skin. A name confined to the folder is opened relative
// to the held folder and, unless outside sources are allowed, may not
// resolve out of it through a symbolic link; any other name (reached only
// when allowed) goes to the default environment, a relative one placed
// under the folder.
class ZGLSkinManager::FolderEntries : public EntrySource {
 public:
  FolderEntries(int directory, const char16_t* path, bool allowOutside)
      : m_hDirectory(directory), m_strPath(path), m_bAllowOutside(allowOutside) {}
  // The directory handle passed to the constructor belongs to this object from then on, so
  // ReadSkinFolder has no close of its own on any of its return paths.
  ~FolderEntries() override { ZPlatform::CloseFile(m_hDirectory); }

  SSystem::SFileInterface* Open(const char16_t* name) override {
    constexpr unsigned kFlags = SSystem::modeRead | SSystem::shareRead;
    if (!SSystem::SOffsetFileOpener::IsConfinedPath(name)) {
      SSystem::SSystemPath system;
      // Places a relative name such as "../shared/a.png" under the skin's path. A name with a
      // leading slash or backslash, or one that Convert refuses, is passed on as it stands.
      const bool local = name[0] != u'/' && name[0] != u'\\' && system.Convert(name);
      const SSystem::SString placed = local ? m_strPath.CombinePath(name, u'/') : SSystem::SString(name);
      return SSystem::SFileInterface::OpenDefaultFile(placed, kFlags);
    }
    SSystem::SSystemPath system;
    system.ConvertChecked(name);
    // The name is resolved against the held directory handle and not against the path text, so the
    // files keep coming from the folder that was opened even if its path is renamed while the skin
    // is read.
    const int handle = m_bAllowOutside
                           ? ZPlatform::OpenFileIn(m_hDirectory, system.GetText(), ZPlatform::FILE_ACCESS_READ)
                           : ZPlatform::OpenFileBeneath(m_hDirectory, system.GetText(), ZPlatform::FILE_ACCESS_READ);
    if (handle == ZPlatform::kClosedFile) {
      return nullptr;
    }
    return SSystem::SFile::NewFromHandle(handle, m_strPath.CombinePath(name, u'/'), kFlags);
  }

 private:
  int m_hDirectory;
  SSystem::SString m_strPath;
  bool m_bAllowOutside;
};

ZGLSize ZGLImageRegion::GetSize() const {
  // pRect decides, not the contents of rect: ResolveImageSource can leave numbers in rect while
  // pRect is null, and those do not count as a drawn size.
  if (pRect != nullptr) {
    return {pRect->w, pRect->h};
  }
  return pImage != nullptr ? pImage->GetSize() : ZGLSize{0, 0};
}

ZGL_IMPLEMENT_CLASS_OF(ZGLSkinManager, zglNewSkinManager)
VKL_IMPLEMENT_RUNTIME_CLASS_EX(ZGLSkinManager, "ZorvikGL::ZGLSkinManager", &ZGLResourceManager::m_RuntimeClass,
                               ZGLObject::RegisterNewObjectFunc("ZorvikGL::ZGLSkinManager", &zglNewSkinManager,
                                                                &ZGLSkinManager::m_RuntimeClass))

// Out of line: the owned tables delete documents, a type their users need not see.
ZGLSkinManager::ZGLSkinManager() = default;

// Runs while m_lock and the skin tables still exist. The base destructor then finds the resource
// table already empty.
ZGLSkinManager::~ZGLSkinManager() { RemoveSkinResource(); }

int ZGLSkinManager::SetResource(const char16_t* id, SSystem::SObject* object) {
  // The lock has to be recursive: RemoveSkinResource calls RemoveAllResources, which locks again,
  // while already holding it.
  SSystem::SCriticalSection::Scope scope(m_lock);
  return ZGLResourceManager::SetResource(id, object);
}

int ZGLSkinManager::RemoveResource(const char16_t* id) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  return ZGLResourceManager::RemoveResource(id);
}

void ZGLSkinManager::RemoveAllResources() {
  SSystem::SCriticalSection::Scope scope(m_lock);
  ZGLResourceManager::RemoveAllResources();
}

void ZGLSkinManager::CleanupResource() {
  SSystem::SCriticalSection::Scope scope(m_lock);
  ZGLResourceManager::CleanupResource();
}

// Takes no lock itself, as GetResource does. The result is null both for an unknown id and for a
// resource of another class.
ZGLImageObject* ZGLSkinManager::GetImage(const char16_t* id) { return vkl_cast<ZGLImageObject>(GetResource(id)); }

ZGLAudioPlayer* ZGLSkinManager::GetAudioPlayer(const char16_t* id) {
  return vkl_cast<ZGLAudioPlayer>(GetResource(id));
}

SSystem::SObject* ZGLSkinManager::GetResource(const char16_t* id) {
  if (id == nullptr) {
    return nullptr;
  }
  // The lock is held from the lookup until the new object is stored, so two threads asking for the
  // same id cannot both make it. The object returned stays the table's and lives until it is
  // replaced or removed.
  SSystem::SCriticalSection::Scope scope(m_lock);
  if (SSystem::SObject* made = ZGLResourceManager::GetResource(id)) {
    return made;
  }
  SXMLDocument* element = LookupSkinTable(m_tableResourceElements, id);
  if (element == nullptr) {
    return nullptr;
  }
  const SSystem::SString source = element->GetAttrString(u"src");
  // The element leads to the bytes through its "src" text, the key under which ReadResourceElement
  // stored them. Two ids with the same source therefore read the same buffer.
  SSystem::SSmartBuffer* data = LookupSkinTable(m_tableResourceData, source.GetString());
  if (data == nullptr) {
    return nullptr;
  }
  // An earlier decode, perhaps for another id, may have left the shared buffer's position
  // anywhere, so it is rewound each time.
  data->Seek(0, SSystem::SFileInterface::SeekBegin);
  SSystem::SObject* object = CreateResource(element, data);
  // A failure is not remembered: the next request for this id tries to make the resource again.
  if (object != nullptr) {
    ZGLResourceManager::SetResource(id, object);
  }
  return object;
}

SSystem::SObject* ZGLSkinManager::CreateResource(SXMLDocument* element, SSystem::SFileInterface* stream) {
  if (element == nullptr || stream == nullptr) {
    return nullptr;
  }
  if (element->m_strTag == u"sound") {
    // The player may read on after this call: it gets its own view of the
    // bytes, which it keeps for as long as it lives.
    SSystem::SFileInterface* own = stream->Duplicate();
    if (own == nullptr) {
      return nullptr;
    }
    // The view is set to the stream's current position, so the sound starts where the caller left
    // the stream and not necessarily at byte 0.
    own->Seek(static_cast<int64_t>(stream->GetPosition()), SSystem::SFileInterface::SeekBegin);
    auto* player = new SkinSoundPlayer(own);
    if (player->Create(own, false, SkinSoundMode(element)) != 0) {
      delete player;
      return nullptr;
    }
    return player;
  }
  if (element->m_strTag == u"image") {
    auto* image = new ZGLImage;
    // The decoder writes into image->m_pImage, so an image object has to be set before decoding
    // starts.
    image->SetImageObject(new ZGLMultiImage, true);
    if (ZGLImageDecoderManager::DecodeByAnyDecoder(image->m_pImage, stream, 0) != 0) {
      delete image;
      return nullptr;
    }
    return image;
  }
  return nullptr;
}

// This and the next two lookups take no lock. They rely on no skin being read or removed
// meanwhile, and what they return is valid until the entry is replaced or the skin is dropped.
SXMLDocument* ZGLSkinManager::GetDeclaredStyle(const char16_t* id) { return LookupSkinTable(m_tableStyles, id); }

SXMLDocument* ZGLSkinManager::GetPageElement(const char16_t* id) { return LookupSkinTable(m_tablePages, id); }

SSystem::SSmartBuffer* ZGLSkinManager::GetResourceData(const char16_t* source) {
  return LookupSkinTable(m_tableResourceData, source);
}

void ZGLSkinManager::RemoveSkinResource() {
  // One lock spans all five tables. Were it released after the first, GetResource on another
  // thread could remake an image from the elements and bytes that are about to go.
  SSystem::SCriticalSection::Scope scope(m_lock);
  RemoveAllResources();
  m_tableResourceElements.RemoveAll();
  m_tableResourceData.RemoveAll();
  m_tableStyles.RemoveAll();
  m_tablePages.RemoveAll();
}

// Tries path as a folder first, then as an archive file. When path is null or neither can be
// opened, it returns before anything is dropped, so the current skin stays. Once a folder or file
// is open, the old skin goes even if reading the new one fails.
int ZGLSkinManager::ReadSkinFile(const char16_t* path, bool staticResources) {
  if (path == nullptr) {
    return 1;
  }
  SSystem::SSystemPath system;
  if (system.Convert(path)) {
    const int directory = ZPlatform::OpenDirectory(system.GetText());
    if (directory != ZPlatform::kClosedFile) {
      // The directory handle passes to ReadSkinFolder, which closes it whether or not the skin can
      // be read.
      return ReadSkinFolder(directory, path, staticResources);
    }
  }
  std::unique_ptr<SSystem::SFileInterface> file(
      SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead));
  if (file == nullptr) {
    return 1;
  }
  return ReadSkinFile(file.get(), staticResources);
}

int ZGLSkinManager::ReadSkinFile(SSystem::SFileInterface* file, bool staticResources) {
  // The old skin is dropped even when file is null, so this overload can serve to clear the
  // manager, though it then returns 1.
  RemoveSkinResource();
  if (file == nullptr) {
    return 1;
  }
  if (file->IsSeekable()) {
    return ReadSkinArchive(file, staticResources);
  }
  // A stream is read into memory, up to what an archive may hold decoded.
  constexpr auto kMostBytes = static_cast<unsigned>(SSystem::kMaxArchiveDecodedBytes);
  SSystem::SSmartBuffer copy;
  // Asking for one byte more than the limit tells a stream of exactly kMostBytes, which is
  // accepted, from a longer one, which is refused, without reading the rest.
  if (copy.ReadFromStream(file, kMostBytes + 1) > kMostBytes) {
    return 1;
  }
  copy.Seek(0, SSystem::SFileInterface::SeekBegin);
  return ReadSkinArchive(&copy, staticResources);
}

int ZGLSkinManager::ReadSkinArchive(SSystem::SFileInterface* file, bool staticResources) {
  OXMIR::ZGLArchiveFile archive;
  if (archive.Open(file, false, SSystem::modeRead, nullptr) != 0) {
    return 1;
  }
  ArchiveEntries entries(archive);
  return ReadSkinEntries(entries, staticResources);
}

int ZGLSkinManager::ReadSkinFolder(int directory, const char16_t* path, bool staticResources) {
  RemoveSkinResource();
  FolderEntries entries(directory, path, m_bAllowOutsideSources);
  return ReadSkinEntries(entries, staticResources);
}

// Does the reading common to archives and folders; both callers have dropped the old skin by now.
// A result of 1 comes from "system.inf" or its root alone. A resource that fails is passed over,
// and a skin without a "resource" element still gives 0.
int ZGLSkinManager::ReadSkinEntries(EntrySource& entries, bool staticResources) {
  std::unique_ptr<SSystem::SFileInterface> info(entries.Open(u"system.inf"));
  if (info == nullptr) {
    return 1;
  }
  SXMLDocument document;
  if (document.ReadDocument(info.get(), nullptr) != 0) {
    return 1;
  }
  // The document is fully parsed, so "system.inf" is closed before the resource files are opened.
  info.reset();
  SXMLDocument* skin = FindSkinElement(&document, u"skin");
  if (skin == nullptr) {
    return 1;
  }
  if (SXMLDocument* resources = FindSkinElement(skin, u"resource")) {
    for (unsigned i = 0; i < resources->m_arrayChildren.GetLength(); ++i) {
      SXMLDocument* element = resources->m_arrayChildren[i];
      if (element != nullptr && element->m_nKind == SXMLDocument::nodeElement) {
        ReadResourceElement(entries, element, staticResources);
      }
    }
  }
  StoreElements(skin);
  return 0;
}

bool ZGLSkinManager::IsAllowedSource(const char16_t* source) const {
  // This check has to come before Open: FolderEntries sends an unconfined name to the default
  // environment without asking again, and ArchiveEntries tests nothing itself.
  return m_bAllowOutsideSources || SSystem::SOffsetFileOpener::IsConfinedPath(source);
}

void ZGLSkinManager::ReadResourceElement(EntrySource& entries, SXMLDocument* element, bool staticResources) {
  const char16_t* id = SkinAttributeText(element, u"id");
  const char16_t* source = SkinAttributeText(element, u"src");
  if (id == nullptr || source == nullptr) {
    return;
  }
  if (!IsAllowedSource(source)) {
    SSystem::SArray<char> text;
    SSystem::Trace("ZGLSkinManager: resource source \"%s\" leaves the skin; skipped\n",
                   SSystem::SString(source).ConvertToMultiByte(text));
    return;
  }
  std::unique_ptr<SSystem::SFileInterface> entry(entries.Open(source));
  if (entry == nullptr) {
    return;
  }
  // With static resources nothing is kept for later: the object is made from the open entry, and
  // neither element nor bytes are stored. SetResource does its own locking.
  if (staticResources) {
    if (SSystem::SObject* object = CreateResource(element, entry.get())) {
      SetResource(id, object);
    }
    return;
  }
  SSystem::SCriticalSection::Scope scope(m_lock);
  // Bytes are stored once per source text. If ids "a" and "b" both name "btn.png", the second
  // finds the buffer and adds just its element.
  if (LookupSkinTable(m_tableResourceData, source) == nullptr) {
    SSystem::SSmartBuffer* bytes = ReadSkinEntryBytes(entry.get());
    if (bytes == nullptr) {
      return;
    }
    m_tableResourceData.Insert(source, bytes);
  }
  // Stored after the bytes, so an element added here has its data in the table; an entry that
  // could not be read leaves no element behind.
  StoreElementCopy(m_tableResourceElements, id, *element);
}

// Keeps copies of styles and pages by id; elements without an id are skipped. Styles are taken
// from the first "declare_style" element, pages from the direct children of skin. "page" and
// "window" share one table, so a later window replaces a page with the same id.
void ZGLSkinManager::StoreElements(SXMLDocument* skin) {
  if (SXMLDocument* declared = FindSkinElement(skin, u"declare_style")) {
    for (unsigned i = 0; i < declared->m_arrayChildren.GetLength(); ++i) {
      SXMLDocument* style = declared->m_arrayChildren[i];
      if (style == nullptr || style->m_nKind != SXMLDocument::nodeElement || !(style->m_strTag == u"style")) {
        continue;
      }
      if (const char16_t* id = SkinAttributeText(style, u"id")) {
        StoreElementCopy(m_tableStyles, id, *style);
      }
    }
  }
  for (unsigned i = 0; i < skin->m_arrayChildren.GetLength(); ++i) {
    SXMLDocument* page = skin->m_arrayChildren[i];
    if (page == nullptr || page->m_nKind != SXMLDocument::nodeElement ||
        !(page->m_strTag == u"page" || page->m_strTag == u"window")) {
      continue;
    }
    if (const char16_t* id = SkinAttributeText(page, u"id")) {
      StoreElementCopy(m_tablePages, id, *page);
    }
  }
}

int ZGLSkinManager::ResolveImageSource(ZGLImageRegion& region, const char16_t* text) {
  // Starts from an empty region, so a null text or an unknown id leaves no image or rectangle from
  // an earlier call.
  region = ZGLImageRegion();
  if (text == nullptr) {
    return 1;
  }
  SSystem::SStringParser parser(text);
  const SSystem::SString id = parser.GetToken();
  region.pImage = GetImage(id.GetString());
  if (region.pImage == nullptr) {
    return 1;
  }
  ZGLImageInfo info;
  const bool known = region.pImage->GetImageInfo(&info) == 0;
  if (known) {
    // These are starting values for the suffix reader. pRect is still null here, so by themselves
    // they do not make a rectangle.
    region.rect.w = info.width;
    region.rect.h = info.height;
  }
  // No suffix, a broken one or an empty size still counts as success: pRect stays null and the
  // region stands for the whole image.
  if (parser.IsAtEnd() || !ReadRectSuffix(parser, region.rect) || region.rect.w <= 0 || region.rect.h <= 0) {
    return 0;
  }
  // A rectangle reaching outside the image would make widgets read beyond
  // its pixels: only the part inside is used, and none when nothing is.
  if (known && !ClipRectToImage(region.rect, {info.width, info.height})) {
    return 0;
  }
  // Set last, once rect is complete and clipped. It points into region itself, which is why
  // ZGLImageRegion redirects it when copied.
  region.pRect = &region.rect;
  return 0;
}

int ZGLSkinManager::ResolveImagePart(ZGLSpriteFrame::PartEntry& part, const char16_t* text) {
  ZGLImageRegion region;
  const int result = ResolveImageSource(region, text);
  part.pImage = region.pImage;
  part.bUseRect = region.pRect != nullptr;
  const ZGLSize size = region.GetSize();
  // region.rect is taken only along with pRect, as a broken suffix may have left it half filled.
  // Otherwise the part gets the image's full size, or zeros and a null image when the id was not
  // found.
  part.rect = region.pRect != nullptr ? region.rect : ZGLImageRect{0, 0, size.w, size.h};
  return result;
}

// Page building lives with the formed sprites; this store builds nothing.

}  // namespace ZorvikGL
