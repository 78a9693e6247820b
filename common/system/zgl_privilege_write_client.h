// ZorvikGL::ZGLPrivilegeWriteClient: writes files through a separate
// writer process that may run with more rights than the application (the
// helper zorvik-privwrite, started as administrator by a program such as
// pkexec when the command line says so). The client speaks to it over a
// socket pair on the helper's standard input and output; the helper
// confines every path beneath the root folder it was given.
#pragma once

#include <cstdint>

#include "common/system/s_file_interface.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

class ZORVIK_API ZGLPrivilegeWriteClient : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLPrivilegeWriteClient, VKLObject)

 public:
  // How long Start waits for the handshake by default: room for an
  // authentication prompt.
  static constexpr int kDefaultHandshakeMilliseconds = 120000;

  // A file written through the helper; it cannot be read.
  class ZORVIK_API File : public SSystem::SFileInterface {
    VKL_DECLARE_RUNTIME_CLASS(File, SSystem::SFileInterface)

   public:
    File(ZGLPrivilegeWriteClient* client, uint32_t handle) : m_pClient(client), m_nHandle(handle) {}
    // Closes the helper's file.
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    unsigned Read(void* buffer, unsigned size) override;
    // The bytes the helper wrote; 0 without a connection.
    unsigned Write(const void* data, unsigned size) override;
    // A file object without a file of its own on the same client.
    SSystem::SFileInterface* Duplicate() override;
    bool IsSeekable() override;
    uint64_t GetLength() override;
    uint64_t Seek(int64_t offset, int origin) override;
    uint64_t GetPosition() override;
    int SetEndOfFile() override;

   private:
    ZGLPrivilegeWriteClient* m_pClient;  // borrowed
    uint32_t m_nHandle;                  // 0: none
  };

  // The helper's paths seen as an opener: files open for writing only,
  // remove and rename (a rename replaces the target at once) go to the
  // helper; it lists and finds nothing.
  class ZORVIK_API Opener : public SSystem::SFileOpener {
    VKL_DECLARE_RUNTIME_CLASS(Opener, SSystem::SFileOpener)

   public:
    explicit Opener(ZGLPrivilegeWriteClient* client) : m_pClient(client) {}
    SSystem::SFileInterface* OpenFile(const char16_t* path, unsigned flags) override;
    bool IsExistingFile(const char16_t* path) override;
    int QueryFileState(const char16_t* path, SSystem::FILE_STATE* state) override;
    void ListFiles(SSystem::SObjectArray<SSystem::SString>& names, const char16_t* directory) override;
    void ListDirectories(SSystem::SObjectArray<SSystem::SString>& names, const char16_t* directory) override;
    int RemoveFile(const char16_t* path) override;
    int RenameFile(const char16_t* oldPath, const char16_t* newPath) override;

   private:
    ZGLPrivilegeWriteClient* m_pClient;  // borrowed
  };

  ZGLPrivilegeWriteClient() = default;
  // Close.
  ~ZGLPrivilegeWriteClient() override;
  ZGLPrivilegeWriteClient(const ZGLPrivilegeWriteClient&) = delete;
  ZGLPrivilegeWriteClient& operator=(const ZGLPrivilegeWriteClient&) = delete;

  // Starts commandLine (its program a quoted text or the first word, the
  // rest its arguments; no shell) and waits for its handshake. 0 when
  // connected; 1 when already connected, when nothing started, or when
  // the helper ended or did not answer in time (it is ended then).
  int Start(const char16_t* commandLine);
  // A new file (owned by the caller) created for writing at path, its
  // folders made; null without a connection or when the helper refuses.
  File* OpenFile(const char16_t* path, unsigned flags);
  // 0 when the helper removed path.
  int RemoveFile(const char16_t* path);
  // 0 when the helper moved oldPath to newPath (replacing it).
  int RenameFile(const char16_t* oldPath, const char16_t* newPath);
  // Asks the helper to end and waits up to 3 s (then ends it).
  void Close();

  bool IsConnected() const { return m_nChannel >= 0; }
  void SetHandshakeTimeout(int milliseconds) { m_nHandshakeMilliseconds = milliseconds; }
  // Kept for callers of the window-message protocol; nothing uses it here.
  void SetReplyMessage(uint32_t message) { m_nReplyMessage = message; }
  int GetProcessId() const { return m_nProcessId; }

 private:
  friend class File;
  // Sends the request payload and receives the reply's payload; false on a
  // broken connection (which closes the client).
  bool Exchange(const void* request, size_t size, void* reply, size_t replySize, int milliseconds = -1);
  // The reply status of a request that carries one path (two for
  // rename); 1 without a connection.
  int PathRequest(uint8_t operation, const char16_t* path, const char16_t* second);

  int m_nProcessId = 0;
  int m_nChannel = -1;
  int m_nHandshakeMilliseconds = kDefaultHandshakeMilliseconds;
  uint32_t m_nReplyMessage = 0;
};

}  // namespace ZorvikGL
