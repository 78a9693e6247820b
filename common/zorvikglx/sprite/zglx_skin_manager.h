// ZorvikGL::ZGLSkinManager: the store of a skin, an archive (or a folder)
// whose "system.inf" document declares images and sounds, named styles and pages.
// The images and sounds are resources of the manager (made while the skin is
// read, or from the stored entry bytes on first use); the styles and pages
// are kept as element copies for the widgets' style readers and the page
// builder.
//
// Resource sources are names inside the skin's own archive or folder:
// absolute paths, ".." components, URL schemes and, in a folder, symbolic
// links leading out of it are refused (the resource is then
// skipped as one that cannot be opened) unless the caller allows them.
//
// Locking: the resource operations run under the manager's own recursive
// critical section, so images can be fetched on one thread while pages are
// built on another; reading a skin is not to overlap page building.
#pragma once

#include "common/system/s_critical_section.h"
#include "common/system/s_str_sort_array.h"
#include "common/zorvikglx/sprite/zglx_image_region.h"
#include "common/zorvikglx/sprite/zglx_resource_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_frame.h"

namespace OXMIR {
class ZGLArchiveFile;
}  // namespace OXMIR

namespace SSystem {
class SFileInterface;
class SSmartBuffer;
class SXMLDocument;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLSprite;
class ZGLSpriteButton;
class ZGLSpriteFormed;

class ZORVIK_API ZGLSkinManager : public ZGLResourceManager {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSkinManager, ZGLResourceManager)

 public:
  ZGLSkinManager();
  ZGLSkinManager(const ZGLSkinManager&) = delete;
  ZGLSkinManager& operator=(const ZGLSkinManager&) = delete;
  ~ZGLSkinManager() override;

  // --- The resource table, under the manager's lock.
  int SetResource(const char16_t* id, SSystem::SObject* object) override;
  int RemoveResource(const char16_t* id) override;
  void RemoveAllResources() override;
  void CleanupResource() override;
  // Through GetResource, so a stored resource is made on first use.
  ZGLImageObject* GetImage(const char16_t* id) override;
  ZGLAudioPlayer* GetAudioPlayer(const char16_t* id) override;

  // --- Reading a skin.
  // Reads the skin at path: a folder on disk holding "system.inf" and the
  // resource files, else a skin archive opened through the default
  // environment (URL opener, disk). 1 when it cannot be opened.
  virtual int ReadSkinFile(const char16_t* path, bool staticResources);
  // Drops the current skin, then reads file as a skin archive. With
  // staticResources every resource is made now; otherwise its entry's
  // bytes are kept (one buffer per source, however many ids use it) and
  // the resource is made on first use. 1 for a broken archive, a missing or
  // unreadable "system.inf" or a missing "skin" root; resources that cannot
  // be opened or made are skipped.
  virtual int ReadSkinFile(SSystem::SFileInterface* file, bool staticResources);
  // Removes every resource and empties the element and data tables.
  virtual void RemoveSkinResource();

  // --- Page building from the "page" and "window" descriptions.
  // A new formed sprite showing page id; null for an unknown id, a
  // buffered page without its size, a window without a usable background,
  // or a page that names itself (directly or through others) or nests
  // deeper than kMaxSpriteNestingDepth.
  virtual ZGLSpriteFormed* CreateFormedPage(const char16_t* id);
  // The same into formed, whose children are replaced; 0 or 1.
  virtual int BuildFormedPage(ZGLSpriteFormed* formed, const char16_t* id);
  // The children go; the buffer, background and position of the page.
  virtual int SetupPage(ZGLSpriteFormed* formed, SSystem::SXMLDocument* page);
  // A button of a declared style, sized to its normal image; null for an
  // unknown style.
  virtual ZGLSpriteButton* CreateStyledButton(const char16_t* styleId);
  // Every element child as its kind's sprite at priority 256 + 16 x its
  // index among all the page's children; unknown kinds and items without
  // their sizes are skipped. 0.
  virtual int CreatePageItems(ZGLSpriteFormed* formed, SSystem::SXMLDocument* page);
  virtual ZGLSprite* CreateRectangleItem(SSystem::SXMLDocument* item);
  virtual ZGLSprite* CreateImageItem(SSystem::SXMLDocument* item);
  virtual ZGLSprite* CreateStaticFrameItem(SSystem::SXMLDocument* item);
  virtual ZGLSprite* CreateStaticTextItem(SSystem::SXMLDocument* item);
  virtual ZGLSprite* CreateSmartTextItem(SSystem::SXMLDocument* item);
  virtual ZGLSprite* CreateEditTextItem(SSystem::SXMLDocument* item);
  virtual ZGLSprite* CreateProgressBarItem(SSystem::SXMLDocument* item);
  virtual ZGLSprite* CreateButtonItem(SSystem::SXMLDocument* item);
  virtual ZGLSprite* CreateScrollBarItem(SSystem::SXMLDocument* item);

  // --- Lookups.
  // A new resource of element ("image" or "sound") read from stream, or
  // null when it cannot be made or the element names another kind.
  virtual SSystem::SObject* CreateResource(SSystem::SXMLDocument* element, SSystem::SFileInterface* stream);
  // The declared style (page or window element) of id, or null; it stays
  // the manager's.
  virtual SSystem::SXMLDocument* GetDeclaredStyle(const char16_t* id);
  virtual SSystem::SXMLDocument* GetPageElement(const char16_t* id);

  // Under the lock: a made resource, else one made now from its stored
  // entry bytes (and kept), else null.
  SSystem::SObject* GetResource(const char16_t* id) override;

  // An image source: a resource id, optionally followed by
  // ":RECT(x,y,width,height)". 0 with region set when the image exists
  // (the rectangle, clipped to the image, is used only when it is complete
  // and not empty); 1 when no image has that id.
  int ResolveImageSource(ZGLImageRegion& region, const char16_t* text);
  // The same into one part of a frame: the part's rectangle is the
  // region's (the whole image's size without one).
  int ResolveImagePart(ZGLSpriteFrame::PartEntry& part, const char16_t* text);

  // Whether resource sources may be absolute, leave their folder or carry
  // a URL scheme (off by default).
  void SetAllowOutsideSources(bool allow) { m_bAllowOutsideSources = allow; }
  // The stored bytes of a source, or null (for tests and tools).
  SSystem::SSmartBuffer* GetResourceData(const char16_t* source);
  unsigned GetResourceDataCount() const { return m_tableResourceData.GetLength(); }

 private:
  // Where a skin's named files are opened: its archive or its folder.
  class EntrySource;
  class ArchiveEntries;
  class FolderEntries;

  struct ItemStyles;
  ItemStyles GetItemStyles(SSystem::SXMLDocument* item);
  ZGLSprite* CreatePageItem(SSystem::SXMLDocument* item);
  // Position, priority, id, group and tab-stop flags, the scroll bar and
  // the commands of the item, added to formed as an owned child.
  void PlacePageItem(ZGLSpriteFormed* formed, ZGLSprite* sprite, SSystem::SXMLDocument* item, int priority);
  int ReadSkinArchive(SSystem::SFileInterface* file, bool staticResources);
  int ReadSkinFolder(int directory, const char16_t* path, bool staticResources);
  int ReadSkinEntries(EntrySource& entries, bool staticResources);
  // One child of the "resource" element.
  void ReadResourceElement(EntrySource& entries, SSystem::SXMLDocument* element, bool staticResources);
  void StoreElements(SSystem::SXMLDocument* skin);
  bool IsAllowedSource(const char16_t* source) const;

  SSystem::SCriticalSection m_lock;
  SSystem::SStrSortObjectArray<SSystem::SXMLDocument> m_tableResourceElements;
  SSystem::SStrSortObjectArray<SSystem::SSmartBuffer> m_tableResourceData;
  SSystem::SStrSortObjectArray<SSystem::SXMLDocument> m_tableStyles;
  SSystem::SStrSortObjectArray<SSystem::SXMLDocument> m_tablePages;
  bool m_bAllowOutsideSources = false;
};

}  // namespace ZorvikGL
