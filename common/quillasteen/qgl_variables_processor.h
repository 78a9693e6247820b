// QuillasteenGL::QGLVariablesProcessor: the processor "variables". It joins
// a message script to two Palimor objects its host owns: the game flags,
// saved with the game, and the shared flags, kept across games. Inside the
// shared flags it keeps the deed table (how often labels and named events
// were passed, 64-bit integers by name) and the read table (per module
// title, the Base64 text of a bit array of the lines and choices seen).
//
// Read marks change in-memory records; a changed record is written back into
// its read-table member as the Base64 of its whole bytes when the processor
// saves its state, when it is detached, and on FlushReadRecords, so marks
// reach whatever stores the shared flags.
//
// Commands: "label", "add_deed", "init_sflag", "set_sflag", "add_sflag".
// Everything runs on the thread that steps the kernel.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/palimor/pl_object_holder.h"
#include "common/quillasteen/qgl_epic_processor.h"

namespace QuillasteenGL {

extern EPIC_FUNC_ENTRY* g_pVariablesEpicFuncs;

class ZORVIK_API QGLVariablesProcessor : public QGLEpicFuncProcessor {
  VKL_DECLARE_RUNTIME_CLASS(QGLVariablesProcessor, QGLEpicFuncProcessor)

 public:
  struct ReadRecord {
    std::vector<uint8_t> bits;  // bit i: byte i / 8, mask 0x80 >> (i % 8)
    uint32_t bitCount = 0;
    Palimor::PLObjectHolder value;  // the read table's member
    bool changed = false;
  };

  QGLVariablesProcessor();
  ~QGLVariablesProcessor() override;

  // The context every flag read and write runs in (owned). Without one,
  // Configure makes one on the kernel's machine.
  void SetContext(Palimor::PLContext* context);
  Palimor::PLContext* GetContext() const { return m_pContext; }
  // Flag objects set by the host directly (a reference taken over each).
  void SetGameFlags(Palimor::PLObject* flags);
  void SetSharedFlags(Palimor::PLObject* flags);
  Palimor::PLObject* GetGameFlags() const { return m_gameFlags.Get(); }
  Palimor::PLObject* GetSharedFlags() const { return m_sharedFlags.Get(); }
  Palimor::PLObject* GetReadTable() const { return m_readTable.Get(); }
  Palimor::PLObject* GetDeedTable() const { return m_deedTable.Get(); }

  void Configure(SSystem::SXMLDocument* config) override;
  void Initialize() override;
  void Detach() override;
  int SaveState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  int LoadState(SSystem::SXMLDocument* element, QGLKernel* kernel) override;
  int ApplyState(QGLKernel*) override { return 0; }

  // The deed's new count (saturating at INT64_MAX); 0 without a deed table.
  int64_t IncrementDeed(const char16_t* name);
  bool IsRead(const char16_t* name, uint32_t index) const;
  void MarkRead(const char16_t* name, uint32_t index);
  // The record of that name, or null.
  const ReadRecord* FindReadRecord(const char16_t* name) const;
  // Binds the tables inside the shared flags (made as "HashMap" when
  // missing); BindSharedRead also loads the read records.
  void BindSharedRead();
  void BindSharedDeed();
  void LoadReadRecords();
  // Writes every changed record back into the read table.
  void FlushReadRecords();

  // The shared flag's value (a new reference, null when missing).
  Palimor::PLObject* GetSharedFlag(const char16_t* name);
  void SetSharedFlag(const char16_t* name, Palimor::PLObject* value);

 private:
  // Binds the member name of the shared flags, made as a "HashMap" when
  // missing, into table.
  void BindTable(Palimor::PLObjectHolder& table, const SSystem::SString& name);
  // The member of object as an integer, 0 when missing or not a number.
  int64_t IntegerMember(Palimor::PLObject* object, const char16_t* name);
  // object's member name, stored as an empty string first when missing (a
  // new reference).
  Palimor::PLObject* ProvideStringMember(Palimor::PLObject* object, const char16_t* name);
  void ReleaseAll();

  Palimor::PLContext* m_pContext = nullptr;
  Palimor::PLObjectHolder m_gameFlags;
  Palimor::PLObjectHolder m_sharedFlags;
  Palimor::PLObjectHolder m_readTable;
  Palimor::PLObjectHolder m_deedTable;
  SSystem::SString m_strReadName;
  SSystem::SString m_strDeedName;
  std::map<std::u16string, std::unique_ptr<ReadRecord>> m_records;
};

}  // namespace QuillasteenGL
