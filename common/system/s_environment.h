// SSystem::SEnvironment: the concrete application environment. Its opener
// table, save-directory opener and write permission decide where a path
// opens; its settings carry the script machine's options. An environment
// document fills them:
//
//   <script dynamic_env="...">          (or <veldrin>)
//     <save_dir path="$(APPDATA)\app" accept_other_dir="false"/>
//     <file path="..." id="..." fragment="false"> <file path=".." crc="hex" size=".." sha256=".."/> </file>
//     <archive id="data" path="data.arc" key="..." default_dir="" fragment="false"
//              fragment_cache="-1" encrypt32="false" load_dynamic="false"/>
//     <display caption="..."/>
//     <vm jit_compiler="true" jit_boundary="false" max_heap_block=".." heap_size="KiB"
//         init_stack_size="KiB" x86="mmx sse sse2"/>
//     <update version=".." url=".." cmd="... %(url) %(version)" auto_check=".."/>
//     <requirement memory="MiB" cpu_features="saturation float simd64 simd128"/>
//   </script>
//
// Its second base is the progress interface of long operations, answered by
// an embedded progress dialog.
#pragma once

#include "common/system/s_environment_interface.h"
#include "common/system/s_offset_file_opener.h"
#include "common/system/s_progressive_dialog.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"

namespace OXMIR {
class ZGLArchiveFile;
}

namespace SSystem {

class SParserErrorInterface;

class ZORVIK_API SEnvironment : public SEnvironmentInterface, public SProgressiveUserInterface {
  VKL_DECLARE_RUNTIME_CLASS(SEnvironment, SEnvironmentInterface, SProgressiveUserInterface)

 public:
  using SEnvironmentInterface::operator new;
  using SEnvironmentInterface::operator delete;

  // One file or archive to fetch into a local path.
  struct TransferEntry {
    static void* operator new(size_t size) { return AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }

    bool bInformation = false;  // source, CRC and size come from an information document
    bool bUpdatable = false;    // consult the information document every time
    bool bEncrypt32 = false;    // the local copy is enciphered, keyed by the machine identifier
    bool bNeedsCheck = false;
    bool bDone = false;
    bool bArchive = false;      // mounted as an archive after the transfer
    bool bDynamic = false;      // belongs to the dynamic environment
    SString strId;
    SString strInformationURL;
    SString strSource;
    SString strLocalPath;
    SString strKey;
    SString strDisplayName;
    uint32_t nCRC = 0;
    uint64_t nSize = 0;
    SString strSHA256;  // expected SHA-256 (64 hexadecimal digits), empty when none is known
    SString strDefaultDirectory;
  };

  // What CountPendingTransfers found to fetch.
  struct TRANSFER_SUMMARY {
    uint32_t nDownloads = 0;
    uint32_t nCopies = 0;
    uint64_t nDownloadBytes = 0;
    uint64_t nCopyBytes = 0;
  };

  // Information documents come from the network: a larger one is refused.
  static constexpr uint32_t kMaxInformationBytes = 1 << 20;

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

  // The progress interface: Open shows the embedded dialog without an owner
  // window; the others are the dialog's.
  int Open() override;
  void Close() override;
  int SetCaption(const char16_t* text) override;
  int SetMessage(const char16_t* text) override;
  int SetStatus(uint32_t position, uint32_t range) override;
  bool IsCanceled() override;
  int MessageBox(const char16_t* text, const char16_t* caption, int style) override;
  const char* GetClassName() const override;

  // "CURRENT", "SYSTEM", "SYSDRV", "APPDATA" and "DOCUMENTS"; others stay.
  virtual void InitializePathVariables();
  // Reads file into the environment document (errors to errors) and applies
  // it whatever the read gave; 0 when the read reported no error.
  virtual int LoadEnvironment(SFileInterface& file, SParserErrorInterface* errors);
  // Adds what document says to the present state; nothing without a
  // "script" or "veldrin" root. Ends with a save directory (the working
  // directory when none was named) whose folders exist.
  virtual void ApplyEnvironment(SXMLDocument& document);
  virtual void ReadSaveDirElement(SXMLDocument& element);
  virtual void ReadFileElement(SXMLDocument& element);
  // An opener of the files below path (a fragment-file opener over it when
  // fragment), or null.
  virtual SFileOpener* CreateOffsetOpener(const char16_t* path, bool fragment);
  virtual void ReadArchiveElement(SXMLDocument& element);
  // The archive at path, read through the default environment (else the URL
  // opener), as fragments and enciphered as asked; null after a trace
  // naming the path (never its user information) when it does not open.
  virtual OXMIR::ZGLArchiveFile* OpenArchive(const char16_t* path, const char16_t* key,
                                             bool fragment, int fragmentCache, bool encrypt32);
  virtual void ReadDisplayElement(SXMLDocument& element);
  virtual void ReadVMElement(SXMLDocument& element);
  virtual void ReadUpdateElement(SXMLDocument& element);
  virtual void ReadRequirementElement(SXMLDocument& element);
  // The elements of no tag above; nothing here.
  virtual void ReadOtherElement(SXMLDocument& element);
  // Each "$(name)" of a known variable becomes its value (values are not
  // expanded again); unknown ones stay as written.
  virtual void ExpandPathVariables(SString& text);
  virtual void SetPathVariable(const char16_t* name, const char16_t* value);
  // "script\text\<id>", else "veldrin\text\<id>", else defaultText;
  // returns out.
  virtual SString& GetEnvironmentText(SString& out, const char16_t* id, const char16_t* defaultText);
  // Too little free physical memory or processor features that compiled
  // script code lacks ask the user (OK / Cancel) with the document's text
  // or the built-in one; 1 when the user chose not to launch, else 0.
  virtual int CheckRequirements();
  // A pending archive transfer; null when an opener or a pending entry has
  // the (non-empty) id already.
  virtual TransferEntry* AddArchiveFromInfo(const char16_t* id, const char16_t* displayName,
                                            const char16_t* localPath, const char16_t* informationURL,
                                            const char16_t* key, bool updatable, bool encrypt32);
  // The same with a given source (its path variables expanded), CRC and size.
  virtual TransferEntry* AddArchiveFromFile(const char16_t* id, const char16_t* displayName,
                                            const char16_t* localPath, const char16_t* source,
                                            const char16_t* key, uint32_t crc, uint64_t size,
                                            bool encrypt32);
  // Fetches what the pending transfers need (after asking, unless
  // withoutConfirmation), mounts the archives and empties the list. 0 done
  // or nothing to do, 1 failure or cancel, 2 the user declined (the
  // archives present are mounted all the same). progress null: this one.
  virtual int ConfirmDownload(bool withoutConfirmation, SProgressiveUserInterface* progress);
  // Moves the dynamic archive of id into the pending transfers, unless an
  // opener has that id already.
  virtual void LoadDynamicArchive(const char16_t* id);
  // Offers the packages of the update's version list that apply to this
  // version and starts the update command; 2 when it started (or the user
  // declined an update that must be taken), the application must end; else 0.
  virtual int ConfirmUpdateApp(SProgressiveUserInterface* progress);

  // Back to the built state; the application name, base directory and
  // progress dialog stay.
  void ResetEnvironment();
  // The opener of the fragmented archives of directory, made on first use.
  SOffsetFileOpener* GetFragmentDirectoryOpener(const char16_t* directory);
  // Creates every level of path ("scheme://" paths through their opener);
  // the result of the last creation, 1 for null.
  static int CreateDirectories(const char16_t* path);
  // Reads "downloaded.xml" of the save directory into the downloaded-file
  // document; nonzero without a save directory or that file.
  int LoadDownloadedList();
  // The first record of the downloaded list for localPath, or null.
  SXMLDocument* FindDownloadedRecord(const char16_t* localPath);
  // The number of pending entries to fetch (summary, when given, by kind),
  // or -1 after an error shown or a cancel.
  int CountPendingTransfers(TRANSFER_SUMMARY* summary, SProgressiveUserInterface* progress);
  // The entry's source, CRC, size and digest (from its record or its
  // information document), its record brought up to date; 0, or 1 after
  // an error shown.
  int ResolveTransferSource(TransferEntry& entry, SProgressiveUserInterface* progress);
  // Whether the local file must be fetched; a full check (not quick)
  // computes the digests of a file whose record differs.
  bool IsTransferNeeded(TransferEntry& entry, bool quick, SProgressiveUserInterface* progress);
  // Fetches every pending entry not known to be up to date, each into a
  // temporary file beside its local path that replaces it only once its
  // size, CRC and digest are right. 0, or 1 after an error shown or a
  // cancel (the previous local files stay as they were).
  int TransferFiles(SProgressiveUserInterface* progress);
  // Mounts the pending archives and records the dynamic ones in the
  // dynamic environment document.
  void RegisterTransferredArchives();

  bool HasTransferEntries() const { return m_transfers.GetLength() != 0; }
  const SObjectArray<TransferEntry>& GetPendingTransfers() const { return m_transfers; }
  const SObjectArray<TransferEntry>& GetDynamicEntries() const { return m_dynamicEntries; }
  const SXMLDocument& GetDownloadedList() const { return m_downloaded; }
  const SString& GetDynamicEnvironmentPath() const { return m_strDynamicPath; }
  SXMLDocument* GetDynamicEnvironmentElement() const { return m_pDynamicElement; }
  uint32_t GetRequiredMemory() const { return m_nRequiredMemory; }
  uint32_t GetRequiredFeatures() const { return m_nRequiredFeatures; }
  bool HasUpdate() const { return m_bUpdate; }
  bool IsUpdateAutoCheck() const { return m_bUpdateAutoCheck; }
  bool IsUpdateWithoutConfirmation() const { return m_bUpdateNoConfirm; }
  bool IsUpdateRequired() const { return m_bUpdateRequired; }
  int64_t GetApplicationVersion() const { return m_nAppVersion; }
  const SString& GetUpdateURL() const { return m_strUpdateURL; }
  const SString& GetUpdateCommand() const { return m_strUpdateCommand; }

 protected:
  // The environment document (filled by the document reader).
  SXMLDocument m_document;

 private:
  struct OPENER_RECORD;

  // Shows the text id (else builtIn in the engine's language) with "%(0)"
  // as argument; 0 when the answer is OK.
  int ConfirmRequirement(const char16_t* id, const char16_t* builtIn, const char16_t* argument);
  // The entry of a dynamic archive of id, made when missing.
  TransferEntry* ProvideDynamicEntry(const char16_t* id);
  bool IsTakenId(const char16_t* id);
  TransferEntry* AppendTransfer(const char16_t* id, const char16_t* displayName,
                                const char16_t* localPath, const char16_t* key, bool encrypt32);
  void ReadDynamicEnvironment();
  struct TRANSFER_PLACE;
  // Where the local path of a transfer is written and read: the save
  // directory for a relative path, else the URL opener. false when a
  // relative path would leave the save directory.
  bool PlaceTransfer(TRANSFER_PLACE& place, const SString& localPath);
  // The dynamic environment document where transfers write it, or null.
  SFileInterface* OpenDynamicEnvironment();
  // Reads the information document of entry into its source, CRC, size
  // and digest; false when it does not give them.
  bool ReadTransferInformation(TransferEntry& entry);
  // One entry into place; 0, or 1 with error set (empty: the failure of
  // its kind), or 2 when cancelled.
  int TransferEntryFile(TransferEntry& entry, const TRANSFER_PLACE& place, unsigned index,
                        unsigned count, SProgressiveUserInterface& progress, SString& error);
  // Records place in the install log of the settings (written through
  // writer), when there is one.
  void AddToInstallLog(const TRANSFER_PLACE& place, SFileOpener& writer);
  // Whether the canonical path program lies in a folder the transfers
  // write: the save directory or the folder of any local path.
  bool IsInTransferFolder(const char* program);
  // Starts the update command (split, then each argument filled); 2 when
  // it started, 0 when it did not or its program is not to be trusted.
  int LaunchUpdateCommand();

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
  SObjectArray<SOffsetFileOpener> m_fragmentOpeners;
  uint32_t m_nRequiredMemory = 0;    // MiB, 0 none
  uint32_t m_nRequiredFeatures = 0;  // processor feature bits, 0 none
  bool m_bUpdate = false;
  bool m_bUpdateAutoCheck = false;
  bool m_bUpdateNoConfirm = false;
  bool m_bUpdateRequired = false;
  int64_t m_nAppVersion = 0;
  SString m_strUpdateURL;
  SString m_strUpdateCommand;
  SProgressiveDialog m_dlgProgress;
  SXMLDocument m_downloaded;
  SObjectArray<TransferEntry> m_transfers;
  SString m_strDynamicPath;
  SXMLDocument m_dynamicDocument;
  SXMLDocument* m_pDynamicElement = nullptr;  // in m_dynamicDocument
  SObjectArray<TransferEntry> m_dynamicEntries;
};

}  // namespace SSystem
