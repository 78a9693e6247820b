// The script classes over the engine's media coder streams:
// "AudioInputStream" (ZorvikGL::ZGLAudioInputStream), "AudioOutputStream"
// (ZGLAudioOutputStream), "VideoInputStream" (ZGLVideoInputStream) and
// "VideoOutputStream" (ZGLVideoOutputStream). They have no constructor:
// hosts hand scripts such objects made by NewMediaStreamObject. Sound
// formats are "SoundPlayer.Format" objects, auxiliary information
// "MediaOptionalInfo" objects, frame formats "Image.BufferInfo" structures
// and frames "Image" objects. Sample counts are cut to what the script's
// pointer holds of whole sample frames of the stream's format.
#pragma once

#include "common/palimor/classes/pl_generic_native_object_class.h"

namespace SSystem {
class SObject;
}

namespace Palimor {

class ZORVIK_API PLAudioInputStreamClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLAudioInputStreamClass, RGenericNativeObjectClass)

 public:
  PLAudioInputStreamClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // An empty native object as the template, then the methods.
  void DefineMembers(PLContext* context) override;
  // ZorvikGL::ZGLAudioInputStream objects may stand for one.
  bool AcceptsEngineObject(VKLObject* object) override;
};

class ZORVIK_API PLAudioOutputStreamClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLAudioOutputStreamClass, RGenericNativeObjectClass)

 public:
  PLAudioOutputStreamClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // An empty native object as the template, then the methods.
  void DefineMembers(PLContext* context) override;
  // ZorvikGL::ZGLAudioOutputStream objects may stand for one.
  bool AcceptsEngineObject(VKLObject* object) override;
};

class ZORVIK_API PLVideoInputStreamClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLVideoInputStreamClass, RGenericNativeObjectClass)

 public:
  PLVideoInputStreamClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // An empty native object as the template, then the methods.
  void DefineMembers(PLContext* context) override;
  // ZorvikGL::ZGLVideoInputStream objects may stand for one.
  bool AcceptsEngineObject(VKLObject* object) override;
};

class ZORVIK_API PLVideoOutputStreamClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLVideoOutputStreamClass, RGenericNativeObjectClass)

 public:
  PLVideoOutputStreamClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // An empty native object as the template, then the methods.
  void DefineMembers(PLContext* context) override;
  // ZorvikGL::ZGLVideoOutputStream objects may stand for one.
  bool AcceptsEngineObject(VKLObject* object) override;
};

// A new script object of the stream class className ("AudioInputStream",
// "AudioOutputStream", "VideoInputStream" or "VideoOutputStream") over
// stream: owned (deleted with the last script object that shares it) or
// borrowed (a weak reference: the script object fails its checks once the
// host deletes the stream). Null when the class is not registered or does
// not take stream; an owned stream is then deleted.
ZORVIK_API PLObject* NewMediaStreamObject(PLContext* context, const char16_t* className, SSystem::SObject* stream,
                                          bool owned);

PLClass* MakeAudioInputStreamClass(PLClass* classClass, const char16_t* name);
PLClass* MakeAudioOutputStreamClass(PLClass* classClass, const char16_t* name);
PLClass* MakeVideoInputStreamClass(PLClass* classClass, const char16_t* name);
PLClass* MakeVideoOutputStreamClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
