// The callbacks that the stream classes share with the classes built on
// them: "InputStream" and "OutputStream" register them, "RandomAccessFile"
// registers the same rows over its own file, and the derived classes inherit
// them. Every row is registered with DefineNamedNativeMethods, so a callback
// names its member in its texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/palimor/pl_native_class.h"

namespace SSystem {
class SFileInterface;
class SInputStream;
class SOutputStream;
}

namespace Palimor {

class PLNativeObject;

namespace StreamNatives {

// A table of rows with its length.
struct Rows {
  const PLNativeMethod* rows;
  size_t count;
};

// The five "read" overloads (pointer, array buffer, one byte, byte array,
// byte array range), in that order.
Rows InputReadRows();
// "readBoolean" to "readDouble", then "readUTF".
Rows InputTypedReadRows();
// The five "write" overloads (pointer, array buffer, one byte, byte array,
// byte array range), in that order.
Rows OutputWriteRows();
// "writeBoolean" to "writeUTF".
Rows OutputTypedWriteRows();
// "printf": formats in the stream's charset and answers `this`.
PLObject* Printf(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count);

// The file behind `this`, or null after raising "this が " className
// " ではありません".
SSystem::SFileInterface* ThisFile(PLContext* context, PLObject* self, const char16_t* className);

// The stream behind `this` for members that only read (write): its file,
// or a plain engine stream such as a cipher filter; null after raising
// "this が " className " ではありません".
SSystem::SInputStream* ThisReader(PLContext* context, PLObject* self, const char16_t* className);
SSystem::SOutputStream* ThisWriter(PLContext* context, PLObject* self, const char16_t* className);
// The engine object a script value stands for: the object its owning holder
// holds (a filter that is no SSystem::SObject included) or the engine object
// it refers to; null for anything else. Nothing is raised.
VKLObject* ScriptEngineObject(PLObject* value);
// The same as an engine stream of the direction, or null.
SSystem::SInputStream* ScriptInputStream(PLObject* value);
SSystem::SOutputStream* ScriptOutputStream(PLObject* value);

// "close": `this`'s engine object let go of (a buffered file writes what
// it holds, then closes what it owns); raises the this-text of className
// when `this` is no native object.
PLObject* CloseStream(PLContext* context, PLObject* self, const char16_t* className);

// Transfers between a stream and script memory, with the range checks and
// texts of the "read" and "write" members: from input when it is given,
// else to output.
PLObject* TransferBuffer(PLContext* context, SSystem::SInputStream* input, SSystem::SOutputStream* output,
                         PLObject* const* args, int count);
PLObject* TransferByteArray(PLContext* context, SSystem::SInputStream* input, SSystem::SOutputStream* output,
                            PLObject* const* args, int count, bool ranged);

// Opens path through the default environment, the URL opener and the disk
// (an environment that refuses a write stops the chain), as the stream
// constructors and "RandomAccessFile" do; null when nothing opens it.
SSystem::SFileInterface* OpenStreamFile(const char16_t* path, unsigned flags);
// The constructors' opening: path checked against the machine's policy for
// reading or writing (traced under operation), then open(path) for a
// non-empty path; null after raising the open failure when either refuses.
SSystem::SFileInterface* OpenPermittedFile(PLContext* context, const SSystem::SString& path, bool write,
                                           const char* operation,
                                           const std::function<SSystem::SFileInterface*(const char16_t*)>& open);
// Gives native a new buffered file over file (which it owns when owned)
// reading and writing text in charset.
void AttachBufferedFile(PLNativeObject* native, SSystem::SFileInterface* file, bool owned, int charset);
// The charset code a stream takes for the encoding name: the known code,
// else UTF-8.
int StreamCharset(const SSystem::SString& name);
// The text " ファイルを開けませんでした" after the path, raised as
// "FileNotFoundException"; null.
PLObject* RaiseOpenFailure(PLContext* context, const SSystem::SString& path);

}  // namespace StreamNatives
}  // namespace Palimor
