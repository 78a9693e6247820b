// ZorvikGL::ZGLSoundRecorderInterface: a sound recorder. It lists the
// recording devices by name, opens one by its position in that list with a
// PCM format, captures while started, and hands the captured bytes to Read
// at the caller's pace. Operations return 0 for success and 1 for failure
// unless stated otherwise.
//
// Device-name list (EnumerateDevices): the names in device order, each as
// UTF-16 text followed by a zero, one after another from the start of the
// caller's buffer. Writing stops at the buffer's end; a name counts only
// when its zero was written, and nothing follows the last zero.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace SSystem {
class SString;
template <class T>
class SObjectArray;
}  // namespace SSystem

namespace ZorvikGL {

struct ZGLSoundFormat;

class ZORVIK_API ZGLSoundRecorderInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSoundRecorderInterface, SSystem::SObject)

 public:
  // The length of the device-name buffers the system passes.
  static constexpr unsigned kDeviceNameBufferLength = 65536;

  ZGLSoundRecorderInterface() = default;
  ZGLSoundRecorderInterface(const ZGLSoundRecorderInterface&) = delete;
  ZGLSoundRecorderInterface& operator=(const ZGLSoundRecorderInterface&) = delete;

  // Writes the device-name list into pwNameBuf (length characters); returns
  // the number of names written whole.
  virtual unsigned EnumerateDevices(char16_t* pwNameBuf, unsigned length) = 0;
  // Opens the device at index of the list with the PCM format fmt (closing
  // what was open first).
  virtual int Open(int index, const ZGLSoundFormat* fmt) = 0;
  virtual int Close() = 0;
  // Sets how many bytes the recorder gathers at a time (0: a default).
  virtual int PrepareStream(unsigned bytes) = 0;
  // Moves up to bytes of captured sound, in the opened format, into
  // ptrSound: the count moved, 0 when nothing is there.
  virtual unsigned Read(void* ptrSound, unsigned bytes) = 0;
  virtual int Start(uint64_t argument) = 0;
  virtual int Stop() = 0;
  virtual int GetVolume(float* pVolumes, unsigned count) = 0;
  virtual int SetVolume(const float* pVolumes, unsigned count) = 0;
  virtual bool IsRecording() = 0;

  // Appends name (nameLength units, without zero) and its zero to the list
  // of length units of which used are written; used grows by what was
  // written. True when the name counts (its zero was written).
  static bool AppendDeviceName(char16_t* pwNameBuf, unsigned length, unsigned& used,
                               const char16_t* name, unsigned nameLength);
  // The device names, as EnumerateDevices lists them in a buffer of
  // kDeviceNameBufferLength characters.
  void GetDeviceNames(SSystem::SObjectArray<SSystem::SString>& names);
  // The position of the first device whose name equals name (the whole text,
  // ordinal), -1 when none does.
  int FindDevice(const char16_t* name);
  // The first count names of a device-name list.
  static void SplitDeviceNames(const char16_t* pwNameBuf, unsigned count,
                               SSystem::SObjectArray<SSystem::SString>& names);
};

}  // namespace ZorvikGL
