// ZorvikGL::MessageLayout: lays message markup out into a message sprite's
// items, one node at a time. Letterers run outside the sprite lock; items
// are appended under it.
#pragma once

#include <cstdint>

#include "common/zorvikglx/sprite/zglx_sprite_message.h"

namespace ZorvikGL {

class MessageLayout {
 public:
  explicit MessageLayout(ZGLSpriteMessage& message) : m_message(message) {}

  // layoutContinue, or layoutFull when the box (or a cap) stopped it.
  int LayoutNode(const SSystem::SXMLDocument* node, unsigned depth);
  int LayoutChildren(const SSystem::SXMLDocument* node, unsigned depth);

 private:
  using Lock = ZGLSpriteMessage::MessageLock;

  // The layout state a "font", "style" or "phrase" element restores.
  struct SavedState {
    ZGLLetteringContext context;
    ZGLLetteringDecoration decoration;
    ZGLFontStyle font;
    SSystem::SString face;
  };
  SavedState Save() const;
  // Restores state, keeping the pen where it is now.
  void Restore(const SavedState& state);

  int LayoutText(const SSystem::SString& text);
  int LayoutFont(const SSystem::SXMLDocument* element, unsigned depth);
  int LayoutStyle(const SSystem::SXMLDocument* element, unsigned depth);
  int LayoutAligned(const SSystem::SXMLDocument* element, unsigned depth, int type);
  int LayoutPhrase(const SSystem::SXMLDocument* element, unsigned depth);
  int LayoutRuby(const SSystem::SXMLDocument* element, unsigned depth);
  int LayoutLink(const SSystem::SXMLDocument* element);
  int LayoutPicture(const SSystem::SXMLDocument* element);
  int LayoutSpeed(const SSystem::SXMLDocument* element, unsigned depth);
  // A line feed from the pen.
  void BreakLine();
  // An item for image (a new reference is taken) at the pen.
  void AddPicture(ZGLImageObject* image, int32_t pitch, int32_t offsetX, int32_t offsetY);
  // Lines of the items from index on, moved by type (0 left, 1 right, 2 centre).
  void AlignLines(size_t from, int type);
  // The item's image: placed in the atlas when one takes it.
  std::unique_ptr<ZGLImageObject> PlaceImage(ZGLImageObject* image);
  // False (with a trace line) when the message holds as many items as it may.
  bool HasItemRoom();
  void AdvanceClock(int64_t msec);
  void IncludeBound(const ZGLRect& rect);

  ZGLSpriteMessage& m_message;
};

}  // namespace ZorvikGL
