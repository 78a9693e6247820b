// SSystem::SEnvironment: the concrete application environment. Its opener
// table, save-directory opener and write permission decide where a path
// opens; its settings carry the script machine's options.
#pragma once

#include "common/system/s_environment_interface.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace SSystem {

class ZORVIK_API SEnvironment : public SEnvironmentInterface {
  VKL_DECLARE_RUNTIME_CLASS(SEnvironment, SEnvironmentInterface)

 public:
  SEnvironment();
  ~SEnvironment() override;
  SEnvironment(const SEnvironment&) = delete;
  SEnvironment& operator=(const SEnvironment&) = delete;

  bool GetEnvironmentString(SString& strValue, const char16_t* pszValuePath) override;
  void GetApplicationName(SString& strAppName) override;
  void SetApplicationName(const char16_t* pszAppName) override;
  bool IsEnabledZorvik2JITCompiler() override;
  void EnableZorvik2JITCompiler(bool enable) override;
  bool IsEnabledZorvik2JITBoundary() override;
  void EnableZorvik2JITBoundary(bool enable) override;
  uint64_t GetZorvik2JITFeatures() override;
  uint32_t GetMaxHeapBlock() override;
  void SetMaxHeapBlock(uint32_t size) override;
  uint32_t GetHeapSize() override;
  void SetHeapSize(uint32_t size) override;
  uint32_t GetInitStackSize() override;
  void SetInitStackSize(uint32_t size) override;
  SFileInterface* OpenFile(const char16_t* path, unsigned flags) override;
  bool IsExistingFile(const char16_t* path) override;
  int QueryFileState(const char16_t* path, FILE_STATE* state) override;
  int GetOpenerCount() override;
  int FindOpener(const char16_t* name) override;
  SFileOpener* GetOpener(int index) override;
  bool GetOpenerName(SString& name, int index) override;
  void AddOpener(SFileOpener* opener, const char16_t* name, const char16_t* directory) override;
  void RemoveOpener(const char16_t* name) override;
  void EnableOpener(const char16_t* name, bool enable) override;
  bool CanOpenAllFileForWriting() override;
  void AcceptAllFileForWriting(bool accept) override;
  SFileOpener* GetCurrentOpener() override;
  void SetCurrentOpener(SFileOpener* opener) override;
  const SString& GetBaseDirectory() override;
  void SetBaseDirectory(const char16_t* directory) override;
  SString& MakeFullPath(SString& out, const char16_t* path) override;

  // "CURRENT", "SYSTEM", "SYSDRV", "APPDATA" and "DOCUMENTS"; others stay.
  virtual void InitializePathVariables();
  // Each "$(name)" of a known variable becomes its value (values are not
  // expanded again); unknown ones stay as written.
  virtual void ExpandPathVariables(SString& text);
  virtual void SetPathVariable(const char16_t* name, const char16_t* value);

  // Back to the built state; the application name and base directory stay.
  void ResetEnvironment();

 protected:
  // The environment document (filled by the document reader).
  SXMLDocument m_document;

 private:
  struct OPENER_RECORD;

  // path confined to the save directory: no scheme or drive, no leading
  // separator, no "." or empty component; false for ".." or nothing left.
  static bool ConfinePath(SString& out, const char16_t* path);
  SFileInterface* OpenFromTable(const char16_t* path, unsigned flags);
  SFileInterface* OpenRootedAnywhere(const char16_t* path, unsigned flags);
  void ClearOpeners();
  // The search of IsExistingFile and QueryFileState: every opener record
  // (disabled ones too), then the save directory.
  template <class Found>
  bool FindInEveryOpener(const char16_t* path, Found found);

  SStrSortObjectArray<SString> m_pathVariables;
  SObjectArray<OPENER_RECORD> m_openers;
  SFileOpener* m_pCurrentOpener = nullptr;
  SString m_strAppName;
  SString m_strBaseDirectory;
  bool m_bJITCompiler = false;
  bool m_bJITBoundary = true;
  bool m_bAcceptAllFileForWriting = false;
  uint64_t m_nJITFeatures = ~0ull;
  uint32_t m_nMaxHeapBlock = 0x2000;
  uint32_t m_nHeapSize = 0xFF00;
  uint32_t m_nInitStackSize = 0x1000;
};

}  // namespace SSystem
