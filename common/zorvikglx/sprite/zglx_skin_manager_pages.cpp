// ZorvikGL::ZGLSkinManager: pages of widget sprites built from the skin's
// "page" and "window" descriptions, and buttons made from declared styles.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_button.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "common/zorvikglx/sprite/zglx_sprite_progress_bar.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_bar.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_listener.h"
#include "common/zorvikglx/sprite/zglx_sprite_smart_text_view.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"
#include "common/zorvikglx/sprite/zglx_widget_paint.h"

namespace ZorvikGL {

using SSystem::SXMLDocument;

namespace {

constexpr int kPageRendererKind = 2;
constexpr int kPageFirstPriority = 256;
constexpr int kPageItemStep = 16;
constexpr int kBackgroundPriority = 0x7fffffff;
constexpr int32_t kSmartTextHeight = 32766;
constexpr uint64_t kSameGroupFlag = 0x100;

void TracePageId(const char* format, const char16_t* id) {
  SSystem::SArray<char> bytes;
  SSystem::Trace(format, SSystem::SString(id).ConvertToMultiByte(bytes));
}

// The pages being built on this thread, outermost first: a page that names
// one of them, or nests too deep, is not built.
thread_local std::vector<SSystem::SString>* t_pPageStack = nullptr;

class PageBuildScope {
 public:
  explicit PageBuildScope(const char16_t* id) {
    if (t_pPageStack == nullptr) {
      t_pPageStack = &m_stack;
      m_bOwner = true;
    }
    for (const SSystem::SString& open : *t_pPageStack) {
      if (open == id) {
        TracePageId("ZGLSkinManager: page \"%s\" contains itself; it is not built\n", id);
        return;
      }
    }
    if (t_pPageStack->size() >= SSystem::kMaxSpriteNestingDepth) {
      TracePageId("ZGLSkinManager: page \"%s\" nests too deep; it is not built\n", id);
      return;
    }
    t_pPageStack->emplace_back(id);
    m_bEntered = true;
  }
  PageBuildScope(const PageBuildScope&) = delete;
  PageBuildScope& operator=(const PageBuildScope&) = delete;
  ~PageBuildScope() {
    if (m_bEntered) {
      t_pPageStack->pop_back();
    }
    if (m_bOwner) {
      t_pPageStack = nullptr;
    }
  }
  bool IsEntered() const { return m_bEntered; }

 private:
  std::vector<SSystem::SString> m_stack;
  bool m_bOwner = false;
  bool m_bEntered = false;
};

SXMLDocument* FirstChildElement(SXMLDocument* element, const char16_t* tag) {
  const int at = element != nullptr ? element->FindChild(SXMLDocument::nodeElement, tag) : -1;
  return at >= 0 ? element->m_arrayChildren[static_cast<unsigned>(at)] : nullptr;
}

int32_t ItemNumber(SXMLDocument* item, const char16_t* name, int64_t defaultValue) {
  return WidgetPaint::SaturateInt32(item->GetAttrNumber(name, defaultValue));
}

struct TextItemSize {
  int32_t width;
  int32_t height;
};

// A text item's style: read(element, isDeclared) takes the declared style
// and then the item's own over it, each where present. The size is the
// item's "width" and "height" (missing: the style's rectangle where
// sizedByStyle, else none) and becomes the rectangle's from its left/top;
// nothing for a size that is not positive.
template <class Read>
std::optional<TextItemSize> ReadTextItemStyle(SXMLDocument* item, SXMLDocument* declared, SXMLDocument* own,
                                              ZGLRect& rect, bool sizedByStyle, Read read) {
  if (declared != nullptr) {
    read(declared, true);
  }
  if (own != nullptr) {
    read(own, false);
  }
  const int32_t width = ItemNumber(item, u"width", sizedByStyle ? int64_t{rect.right} - rect.left + 1 : 0);
  const int32_t height = ItemNumber(item, u"height", sizedByStyle ? int64_t{rect.bottom} - rect.top + 1 : 0);
  if (width <= 0 || height <= 0) {
    return std::nullopt;
  }
  rect.right = WidgetPaint::SaturateInt32(int64_t{rect.left} + width - 1);
  rect.bottom = WidgetPaint::SaturateInt32(int64_t{rect.top} + height - 1);
  return TextItemSize{width, height};
}

// The sound of id, made part of the system volume line.
ZGLAudioPlayer* SystemSound(ZGLSkinManager* skin, const char16_t* id) {
  ZGLAudioPlayer* player = skin->GetAudioPlayer(id);
  if (player != nullptr) {
    player->m_nLineMask |= 1u << ZGLAudioPlayer::lineSystem;
    player->ApplyVolume();
  }
  return player;
}

}  // namespace

// The declared style the item names, then the item's own "style" child.
struct ZGLSkinManager::ItemStyles {
  SXMLDocument* declared;
  SXMLDocument* own;
};

ZGLSkinManager::ItemStyles ZGLSkinManager::GetItemStyles(SXMLDocument* item) {
  const SSystem::SString name = item->GetAttrString(u"style");
  return {name.IsEmpty() ? nullptr : GetDeclaredStyle(name), FirstChildElement(item, u"style")};
}

// --- Pages.

ZGLSpriteFormed* ZGLSkinManager::CreateFormedPage(const char16_t* id) {
  PageBuildScope scope(id != nullptr ? id : u"");
  SXMLDocument* page = id != nullptr ? GetPageElement(id) : nullptr;
  if (page == nullptr || !scope.IsEntered()) {
    return nullptr;
  }
  auto formed = std::make_unique<ZGLSpriteFormed>();
  if (SetupPage(formed.get(), page) != 0) {
    return nullptr;
  }
  CreatePageItems(formed.get(), page);
  return formed.release();
}

int ZGLSkinManager::BuildFormedPage(ZGLSpriteFormed* formed, const char16_t* id) {
  PageBuildScope scope(id != nullptr ? id : u"");
  SXMLDocument* page = id != nullptr ? GetPageElement(id) : nullptr;
  if (formed == nullptr || page == nullptr || !scope.IsEntered() || SetupPage(formed, page) != 0) {
    return 1;
  }
  CreatePageItems(formed, page);
  return 0;
}

int ZGLSkinManager::SetupPage(ZGLSpriteFormed* formed, SXMLDocument* page) {
  if (formed == nullptr || page == nullptr) {
    return 1;
  }
  formed->RemoveAllChildren();
  if (page->m_strTag == u"window") {
    ZGLImageRegion region;
    const SSystem::SString source = page->GetAttrString(u"bg");
    ZGLImageInfo info{};
    if (source.IsEmpty() || ResolveImageSource(region, source) != 0 || region.pImage->GetImageInfo(&info) != 0) {
      return 1;
    }
    const ZGLSize size = region.GetSize();
    if (formed->CreateBuffer(size.w, size.h, info.format, 32, 0, false, false, kPageRendererKind) != 0) {
      return 1;
    }
    auto* background = new ZGLSprite;
    background->SetID(u"ID_BG");
    background->ChangePriority(kBackgroundPriority);
    background->AttachAnimation(region.pImage, region.pRect);
    formed->AddOwnedChild(background);
  } else {
    if (page->GetAttrString(u"buffered", u"true") == u"true") {
      const int32_t width = ItemNumber(page, u"width", 0);
      const int32_t height = ItemNumber(page, u"height", 0);
      if (width <= 0 || height <= 0) {
        return 1;
      }
      if (formed->CreateBuffer(width, height, formatDefaultRGBA, 32, 0, false, false, kPageRendererKind) != 0) {
        return 1;
      }
    } else {
      formed->ReleaseBuffer();
    }
    formed->SetPosition(static_cast<double>(page->GetAttrNumber(u"x", 0)),
                        static_cast<double>(page->GetAttrNumber(u"y", 0)));
  }
  formed->SetSkinManager(this);
  return 0;
}

int ZGLSkinManager::CreatePageItems(ZGLSpriteFormed* formed, SXMLDocument* page) {
  if (formed == nullptr || page == nullptr) {
    return 0;
  }
  for (unsigned i = 0; i < page->m_arrayChildren.GetLength(); ++i) {
    SXMLDocument* item = page->m_arrayChildren[i];
    if (item == nullptr || item->m_nKind != SXMLDocument::nodeElement) {
      continue;
    }
    ZGLSprite* sprite = CreatePageItem(item);
    if (sprite == nullptr) {
      continue;
    }
    const int64_t priority = kPageFirstPriority + int64_t{kPageItemStep} * i;
    PlacePageItem(formed, sprite, item, static_cast<int>(std::min<int64_t>(priority, kBackgroundPriority - 1)));
  }
  return 0;
}

ZGLSprite* ZGLSkinManager::CreatePageItem(SXMLDocument* item) {
  using Creator = ZGLSprite* (ZGLSkinManager::*)(SXMLDocument*);
  static const struct {
    const char16_t* tag;
    Creator create;
  } kCreators[] = {
      {u"image", &ZGLSkinManager::CreateImageItem},
      {u"rectangle", &ZGLSkinManager::CreateRectangleItem},
      {u"static_frame", &ZGLSkinManager::CreateStaticFrameItem},
      {u"static_text", &ZGLSkinManager::CreateStaticTextItem},
      {u"smart_text", &ZGLSkinManager::CreateSmartTextItem},
      {u"edit_text", &ZGLSkinManager::CreateEditTextItem},
      {u"progress_bar", &ZGLSkinManager::CreateProgressBarItem},
      {u"button", &ZGLSkinManager::CreateButtonItem},
      {u"scroll_bar", &ZGLSkinManager::CreateScrollBarItem},
  };
  for (const auto& creator : kCreators) {
    if (item->m_strTag == creator.tag) {
      return (this->*creator.create)(item);
    }
  }
  return nullptr;
}

void ZGLSkinManager::PlacePageItem(ZGLSpriteFormed* formed, ZGLSprite* sprite, SXMLDocument* item, int priority) {
  const ZGLDoublePoint3& at = sprite->GetParameter().vDst;
  sprite->SetPosition(static_cast<double>(item->GetAttrNumber(u"x", static_cast<int64_t>(at.x))),
                      static_cast<double>(item->GetAttrNumber(u"y", static_cast<int64_t>(at.y))));
  sprite->ChangePriority(priority);
  sprite->SetID(item->GetAttrString(u"id"));
  if (item->GetAttrString(u"group", u"true") != u"true") {
    sprite->ModifyUIFlags(kSameGroupFlag, 0);
  }
  if (item->GetAttrString(u"tab_stop") == u"true") {
    sprite->ModifyUIFlags(ZGLSprite::uiFocusable, 0);
  }
  formed->AddOwnedChild(sprite);
  if ((sprite->GetUIFlags() & ZGLSprite::uiFocusable) != 0) {
    formed->ModifyUIFlags(ZGLSprite::uiFocusable, 0);
  }
  const SSystem::SString barPath = item->GetAttrString(u"scroll_bar");
  if (ZGLSprite* bar = barPath.IsEmpty() ? nullptr : formed->FindChildByPath(barPath)) {
    sprite->AttachScrollBar(bar, 0);
    auto* scrollBar = vkl_cast<ZGLSpriteScrollBar>(bar);
    auto* listener = vkl_cast<ZGLSpriteScrollListener>(static_cast<VKLObject*>(sprite));
    if (scrollBar != nullptr && listener != nullptr) {
      scrollBar->SetScrollListener(listener);
    }
  }
  if (SXMLDocument* command = FirstChildElement(item, u"command")) {
    for (unsigned i = 0; i < command->m_arrayChildren.GetLength(); ++i) {
      SXMLDocument* element = command->m_arrayChildren[i];
      if (element != nullptr && element->m_nKind == SXMLDocument::nodeElement) {
        sprite->InvokeCommand(element);
      }
    }
  }
}

// --- Item creators.

ZGLSprite* ZGLSkinManager::CreateImageItem(SXMLDocument* item) {
  auto* sprite = new ZGLSprite;
  ZGLImageRegion region;
  const SSystem::SString source = item->GetAttrString(u"rsrc");
  if (!source.IsEmpty() && ResolveImageSource(region, source) == 0) {
    sprite->AttachAnimation(region.pImage, region.pRect);
  }
  return sprite;
}

ZGLSprite* ZGLSkinManager::CreateRectangleItem(SXMLDocument* item) {
  ZGLSpriteRectangle::RectStyle style = {0, 0, 0};
  ZGLSpriteRectangle::ReadXML(style, item);
  auto* sprite = new ZGLSpriteRectangle;
  sprite->SetRectStyle(style);
  return sprite;
}

ZGLSprite* ZGLSkinManager::CreateStaticFrameItem(SXMLDocument* item) {
  const ItemStyles styles = GetItemStyles(item);
  ZGLSpriteFrame::Parts parts;
  ZGLSpriteFrame::ReadFrameParts(this, parts, styles.declared);
  ZGLSpriteFrame::ReadFrameParts(this, parts, styles.own);
  const int32_t width = ItemNumber(item, u"width", 0);
  const int32_t height = ItemNumber(item, u"height", 0);
  if (width <= 0 || height <= 0) {
    return nullptr;
  }
  auto* frame = new ZGLSpriteFrame;
  frame->SetParts(parts);
  frame->SetSize(width, height);
  return frame;
}

ZGLSprite* ZGLSkinManager::CreateStaticTextItem(SXMLDocument* item) {
  const ItemStyles styles = GetItemStyles(item);
  ZGLSpriteText::TextStyle style;
  SSystem::SString face;
  if (!ReadTextItemStyle(item, styles.declared, styles.own, style.context.rectWritable, true,
                         [&](SXMLDocument* element, bool) { style.ReadXML(face, element); })) {
    return nullptr;
  }
  auto* text = new ZGLSpriteText;
  text->SetTextStyle(style);
  text->SetText(item->GetAttrString(u"text"));
  return text;
}

ZGLSprite* ZGLSkinManager::CreateSmartTextItem(SXMLDocument* item) {
  const ItemStyles styles = GetItemStyles(item);
  ZGLSpriteMessage::MessageStyle style;
  SSystem::SString face;
  SSystem::SString rubyFace;
  ZGLRect& rect = style.text.context.rectWritable;
  const std::optional<TextItemSize> size =
      ReadTextItemStyle(item, styles.declared, styles.own, rect, false, [&](SXMLDocument* element, bool) {
        ZGLSpriteMessage::ReadMessageStyleXML(style, face, rubyFace, element);
      });
  if (!size) {
    return nullptr;
  }
  rect.bottom = WidgetPaint::SaturateInt32(int64_t{rect.top} + kSmartTextHeight);
  auto* view = new ZGLSpriteSmartTextView;
  view->SetBufferSize(size->width, size->height, true);
  view->SetMessageStyle(style);
  if (item->FindAttribute(u"text") != nullptr) {
    view->SetText(item->GetAttrString(u"text"));
  } else if (SXMLDocument* text = FirstChildElement(item, u"text")) {
    view->SetText(ZGLSpriteMessage::MarkupText(*text));
  }
  return view;
}

ZGLSprite* ZGLSkinManager::CreateEditTextItem(SXMLDocument* item) {
  const ItemStyles styles = GetItemStyles(item);
  ZGLSpriteEdit::EditStyle style;
  SSystem::SString face;
  SSystem::SString imeFace;
  const std::optional<TextItemSize> size = ReadTextItemStyle(
      item, styles.declared, styles.own, style.text.context.rectWritable, false,
      [&](SXMLDocument* element, bool isDeclared) {
        if (isDeclared && element->GetAttrString(u"type", u"edit_text2") == u"edit_text") {
          ZGLSpriteEdit::ReadEditTextStyle(style, face, imeFace, element);
        } else {
          ZGLSpriteEdit::ReadEditStyle(style, face, imeFace, element);
        }
      });
  if (!size) {
    return nullptr;
  }
  auto edit = std::make_unique<ZGLSpriteEdit>();
  if (edit->CreateBuffer(size->width, size->height, formatDefaultRGBA, 32, 0, false, false, kPageRendererKind) != 0) {
    return nullptr;
  }
  edit->SetEditStyle(style);
  edit->SetText(item->GetAttrString(u"text"));
  return edit.release();
}

ZGLSprite* ZGLSkinManager::CreateProgressBarItem(SXMLDocument* item) {
  const ItemStyles styles = GetItemStyles(item);
  ZGLSpriteProgressBar::ProgressStyle style;
  ZGLSpriteProgressBar::ReadProgressStyle(this, style, styles.declared);
  ZGLSpriteProgressBar::ReadProgressStyle(this, style, styles.own);
  auto* bar = new ZGLSpriteProgressBar;
  bar->SetProgressStyle(style);
  const int32_t width = ItemNumber(item, u"width", 0);
  bar->SetProgressSize(width, width);
  return bar;
}

ZGLSprite* ZGLSkinManager::CreateButtonItem(SXMLDocument* item) {
  const ItemStyles styles = GetItemStyles(item);
  ZGLSpriteButton::ButtonStyle style;
  SSystem::SString names[ZGLSpriteButton::statusCount];
  ZGLSpriteButton::ReadButtonStyleElement(this, style, names, styles.declared);
  ZGLSpriteButton::ReadButtonStyleElement(this, style, names, styles.own);
  auto* button = new ZGLSpriteButton;
  button->ApplyButtonStyle(style);
  button->SetButtonSize(ItemNumber(item, u"width", 0), ItemNumber(item, u"height", 0));
  button->SetText(item->GetAttrString(u"text"));
  button->SetSounds(SystemSound(this, item->GetAttrString(u"focus_se", u"IDSE_BUTTON_FOCUS")),
                    SystemSound(this, item->GetAttrString(u"pushed_se", u"IDSE_BUTTON_PUSHED")));
  return button;
}

ZGLSprite* ZGLSkinManager::CreateScrollBarItem(SXMLDocument* item) {
  const ItemStyles styles = GetItemStyles(item);
  ZGLSpriteScrollBar::ScrollBarStyle style;
  ZGLSpriteScrollBar::ReadScrollBarStyle(this, style, styles.declared);
  ZGLSpriteScrollBar::ReadScrollBarStyle(this, style, styles.own);
  auto* bar = new ZGLSpriteScrollBar;
  bar->SetScrollBarStyle(style);
  bar->SetScrollBarLength(ItemNumber(item, u"width", 0));
  return bar;
}

ZGLSpriteButton* ZGLSkinManager::CreateStyledButton(const char16_t* styleId) {
  SXMLDocument* declared = styleId != nullptr ? GetDeclaredStyle(styleId) : nullptr;
  if (declared == nullptr) {
    return nullptr;
  }
  ZGLSpriteButton::ButtonStyle style;
  SSystem::SString names[ZGLSpriteButton::statusCount];
  ZGLSpriteButton::ReadButtonStyleElement(this, style, names, declared);
  auto* button = new ZGLSpriteButton;
  button->ApplyButtonStyle(style);
  const ZGLSize size = style.images[ZGLSpriteButton::statusNormal].GetSize();
  button->SetButtonSize(size.w, size.h);
  button->SetSounds(SystemSound(this, u"IDSE_BUTTON_FOCUS"), SystemSound(this, u"IDSE_BUTTON_PUSHED"));
  return button;
}

}  // namespace ZorvikGL
