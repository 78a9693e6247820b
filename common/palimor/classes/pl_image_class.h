// Palimor::PLImageClass: the script class "Image", a native object over an
// engine ZGLImageObject (held directly or through an owning holder): frames,
// sequence and palette, image information, pixel locking, buffers,
// references and atlases, loading and saving through the image codecs, and
// the pixel operations of the engine's image-buffer functions
// (pl_image_pixels.cpp). Its nested structures "Image.BufferInfo" (the
// engine's ZGLImageInfo) and "Image.BuildAtlasParam" describe images and
// atlases.
//
// The pointer "lockBuffer" hands out views the image's own memory. That
// memory is detached from every such view (length 0) when the image is
// unlocked, when its buffer is released or rebuilt, and when the image goes,
// so a pointer kept too long reads nothing and never reaches freed memory.
#pragma once

#include <cstdint>

#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/palimor/classes/pl_handed_out_addresses.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_structured_pointer_class.h"

namespace ZorvikGL {
class ZGLImageObject;
struct ZGLImageRect;
}

namespace Palimor {

class ZORVIK_API PLImageClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLImageClass, RGenericNativeObjectClass)

 public:
  PLImageClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // The nested structures, the constants, "<init>", then the methods and
  // class functions in their order.
  void DefineMembers(PLContext* context) override;
  // Engine images may stand for an Image.
  bool AcceptsEngineObject(VKLObject* object) override;

  // A new Image of the context's class "Image" owning image (deleted with
  // the script object's last holder); null when image is null or the class
  // is missing (image is then deleted).
  static PLObject* NewImageObject(PLContext* context, ZorvikGL::ZGLImageObject* image);
  // The image a script value stands for (dereferenced, an owning holder
  // unwrapped), or null; nothing is raised.
  static ZorvikGL::ZGLImageObject* GetImageObjectArg(PLObject* value);
  // The check of `this`: its image, or null after raising
  // "this が Image ではありません".
  static ZorvikGL::ZGLImageObject* GetImage(PLContext* context, PLObject* self);
  // The rectangle "x", "y", "w", "h" of any object, read by member name
  // (the low 32 bits of each; 0 for a member it lacks).
  static ZorvikGL::ZGLImageRect ReadRectMembers(PLContext* context, PLObject* object);
  // Detaches every view "lockBuffer" made over image's memory (the views
  // then read as empty).
  static void DetachLockedViews(ZorvikGL::ZGLImageObject* image);

  // The images whose addresses this machine's scripts were given.
  PLHandedOutAddresses& GetHandedOutImages() { return m_handedOut; }

  class ZORVIK_API BufferInfoClass : public PLStructuredPointerClass {
    VKL_DECLARE_RUNTIME_CLASS(BufferInfoClass, PLStructuredPointerClass)

   public:
    BufferInfoClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };

  class ZORVIK_API BuildAtlasParamClass : public PLStructuredPointerClass {
    VKL_DECLARE_RUNTIME_CLASS(BuildAtlasParamClass, PLStructuredPointerClass)

   public:
    BuildAtlasParamClass(PLClass* classClass, const char16_t* name) : PLStructuredPointerClass(classClass, name) {}
    void DefineMembers(PLContext* context) override;
  };

 private:
  PLHandedOutAddresses m_handedOut;
};

// A method that takes a stream: registered when streamClass (null: none
// needed) is.
struct PLStreamMethod {
  const char16_t* streamClass;
  PLNativeMethod method;
};
// The rows whose stream classes are registered, then each fallback whose
// name the class has no function for yet (so scripts can hand any native
// object over a file while the stream classes are missing).
void DefineStreamMethods(PLContext* context, PLClass* type, const PLStreamMethod* rows, size_t count,
                         const PLNativeMethod* fallbacks, size_t fallbackCount);

// The atlas class functions ("buildAtlas", "estimateAtlasSize") and the
// pixel operations with "makeToneFilter", registered at their places in
// the class's order (pl_image_pixels.cpp).
void DefineImageAtlasFunctions(PLContext* context, PLClass* type);
void DefineImagePixelMethods(PLContext* context, PLClass* type);

inline constexpr const char16_t* kImageDescription =
    u"　Image クラスは画像データを保持します。\n"
    u"　KeltoZKT4 の ZGLImage と同等です。\n"
    u"　Image.BufferInfo 構造体は ZGLImageInfo 構造体に相当します。";

PLClass* MakeImageClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
