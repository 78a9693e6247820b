// ZorvikGL::ZGLImageDecoderManager: the process-wide list of image decoders,
// chosen by extension or MIME type, or tried in turn on an open file.
#pragma once

#include "common/system/zorvik_api.h"

namespace SSystem {
class SFileInterface;
template <class T>
class SObjectArray;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLImageDecoderInterface;
class ZGLImageObject;

class ZORVIK_API ZGLImageDecoderManager {
 public:
  // Owned decoders in search order; null until RegisterDefaultDecoders.
  static SSystem::SObjectArray<ZGLImageDecoderInterface>* m_arrayImageDecoder;

  // The places of the built-in decoders, in search order. A decoder built by
  // a later part of the engine fills its place by SetDefaultDecoder before
  // the program's entry; an empty place is left out.
  enum DefaultSlot { slotExtended, slotAVI, slotOXQ, slotBMP, slotTGA, slotPSD, countDefaultSlots };
  // A new decoder, or null when it cannot serve (the extended codecs without
  // their library).
  using NewDecoderFunc = ZGLImageDecoderInterface* (*)();
  static void SetDefaultDecoder(DefaultSlot slot, NewDecoderFunc create);

  // The extended codecs (PNG, JPEG, GIF through a general image library)
  // take the first place of both registries when enabled (the default).
  // Tests switch them off to see the engine's own codecs alone; it counts
  // at the next registration.
  static void EnableExtendedCodecs(bool enable);
  static bool AreExtendedCodecsEnabled();

  // Fills the list once; does nothing while it exists.
  static void RegisterDefaultDecoders();
  // Deletes every decoder and the list (graphics shut-down; no decoding may
  // run meanwhile).
  static void DeleteDecoders();

  // The first decoder that takes the extension (without the dot) or the MIME
  // type, or null.
  static ZGLImageDecoderInterface* FindByFileExtension(const char16_t* extension);
  static ZGLImageDecoderInterface* FindByMIMEType(const char16_t* mimeType);
  // Tries every decoder from the file's position, rewinding after each
  // failure (an unseekable file is read into memory first). 0 on the first
  // success, else 1.
  static int DecodeByAnyDecoder(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames);
  // The MIME type's decoder first (the file rewound to 0 after it fails),
  // then every decoder. 0 or 1.
  static int DecodeImageFile(ZGLImageObject* image, SSystem::SFileInterface* file, const char16_t* mimeType);
};

}  // namespace ZorvikGL
