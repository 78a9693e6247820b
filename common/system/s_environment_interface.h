// The application environment as the rest of the engine sees it: where files
// are opened from, the application name, the script machine's options and a
// base directory. One environment at a time is the process-wide default.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/vkl_object.h"

namespace SSystem {

class SString;
class SFileInterface;
class SFileOpener;
struct FILE_STATE;

class ZORVIK_API SEnvironmentInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SEnvironmentInterface, VKLObject)

 public:
  virtual bool GetEnvironmentString(SString& strValue, const char16_t* pszValuePath) = 0;
  virtual void GetApplicationName(SString& strAppName) = 0;
  virtual void SetApplicationName(const char16_t* pszAppName) = 0;
  virtual bool IsEnabledZorvik2JITCompiler() = 0;
  virtual void EnableZorvik2JITCompiler(bool enable) = 0;
  virtual bool IsEnabledZorvik2JITBoundary() = 0;
  virtual void EnableZorvik2JITBoundary(bool enable) = 0;
  virtual uint64_t GetZorvik2JITFeatures() = 0;
  virtual uint32_t GetMaxHeapBlock() = 0;
  virtual void SetMaxHeapBlock(uint32_t size) = 0;
  virtual uint32_t GetHeapSize() = 0;
  virtual void SetHeapSize(uint32_t size) = 0;
  virtual uint32_t GetInitStackSize() = 0;
  virtual void SetInitStackSize(uint32_t size) = 0;
  // Owned by the caller, or null.
  virtual SFileInterface* OpenFile(const char16_t* path, unsigned flags) = 0;
  virtual bool IsExistingFile(const char16_t* path) = 0;
  // 0 found, nonzero not found.
  virtual int QueryFileState(const char16_t* path, FILE_STATE* state) = 0;
  // The names that match pattern ("dir\*.ext") in every opener, each as
  // "dir\name" (bare names when the pattern has no directory). Result 0.
  virtual int ListArchiveFiles(SObjectArray<SString>& files, const char16_t* pattern);
  virtual int GetOpenerCount() = 0;
  // Index of the first opener named name, or -1.
  virtual int FindOpener(const char16_t* name) = 0;
  // Borrowed; null for a bad index.
  virtual SFileOpener* GetOpener(int index) = 0;
  // False for a bad index or an empty name.
  virtual bool GetOpenerName(SString& name, int index) = 0;
  // Takes ownership of opener.
  virtual void AddOpener(SFileOpener* opener, const char16_t* name, const char16_t* directory) = 0;
  virtual void RemoveOpener(const char16_t* name) = 0;
  virtual void EnableOpener(const char16_t* name, bool enable) = 0;
  virtual bool CanOpenAllFileForWriting() = 0;
  virtual void AcceptAllFileForWriting(bool accept) = 0;
  // The save-directory opener (borrowed), or null.
  virtual SFileOpener* GetCurrentOpener() = 0;
  // Takes ownership of opener (null allowed) and deletes the previous one.
  virtual void SetCurrentOpener(SFileOpener* opener) = 0;
  virtual const SString& GetBaseDirectory() = 0;
  virtual void SetBaseDirectory(const char16_t* directory) = 0;
  // out = the base directory combined with path; returns out.
  virtual SString& MakeFullPath(SString& out, const char16_t* path) = 0;

  // The default environment (borrowed), null while there is none. Read it
  // through a DefaultLease wherever the environment is then called: the
  // environment that stops being the default waits for every lease.
  static std::atomic<SEnvironmentInterface*> m_pDefault;

  // Makes environment the default when there is none; true when it did.
  static bool SetDefault(SEnvironmentInterface* environment);
  // Stops environment from being the default (when it is) and returns once
  // no lease holds it any more.
  static void ClearDefault(SEnvironmentInterface* environment);

  // Holds the default environment of the moment for the lease's lifetime.
  class ZORVIK_API DefaultLease {
   public:
    DefaultLease();
    ~DefaultLease();
    DefaultLease(const DefaultLease&) = delete;
    DefaultLease& operator=(const DefaultLease&) = delete;
    SEnvironmentInterface* Get() const { return m_pEnvironment; }

   private:
    SEnvironmentInterface* m_pEnvironment;
    unsigned m_nGeneration;
  };
};

}  // namespace SSystem
