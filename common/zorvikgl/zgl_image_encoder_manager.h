// ZorvikGL::ZGLImageEncoderManager: the process-wide list of image encoders,
// chosen by MIME type.
#pragma once

#include "common/system/zorvik_api.h"

namespace SSystem {
class SFileInterface;
class SString;
template <class T>
class SObjectArray;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLImageEncoderInterface;
class ZGLImageObject;
struct ZGLImageEncodeParam;

class ZORVIK_API ZGLImageEncoderManager {
 public:
  // Owned encoders in search order; null until RegisterDefaultEncoders.
  static SSystem::SObjectArray<ZGLImageEncoderInterface>* m_arrayImageEncoder;

  // The places of the built-in encoders, in search order (see
  // ZGLImageDecoderManager::SetDefaultDecoder).
  enum DefaultSlot { slotOXQ, slotBMP, slotTGA, slotExtended, countDefaultSlots };
  using NewEncoderFunc = ZGLImageEncoderInterface* (*)();
  static void SetDefaultEncoder(DefaultSlot slot, NewEncoderFunc create);

  // Fills the list once; does nothing while it exists.
  static void RegisterDefaultEncoders();
  static void DeleteEncoders();

  // The first encoder that writes the extension (without the dot), with its
  // MIME type stored; null when none does.
  static ZGLImageEncoderInterface* FindByFileExtension(const char16_t* extension, SSystem::SString& mimeType);
  // Encodes with the first encoder that takes the MIME type (null:
  // "image/x-oxq"). An unseekable target gets the bytes only after the
  // encoder succeeded. The encoder's result, or 1 when none takes the type.
  static int EncodeImage(SSystem::SFileInterface* file, ZGLImageObject* image, const char16_t* mimeType,
                         const ZGLImageEncodeParam* param);
};

}  // namespace ZorvikGL
