/*
 * Looks up commands by name and evaluates their attributes on behalf of a thread. The constructor
 * copies the linked list of records into a name table and a parallel vector, so commands must be
 * registered before a processor is made. The evaluation helpers all go through the kernel with the
 * thread's instance and fall back to a default, null or the plain text while no kernel is set.
 */
#include "common/quillasteen/qgl_epic_processor.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_object_holder.h"
#include "common/palimor/pl_script.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/zorvikgl/zgl_audio_player.h"

namespace QuillasteenGL {

VKL_IMPLEMENT_RUNTIME_CLASS(QGLEpicProcessor, "QuillasteenGL::QGLEpicProcessor", QGLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(QGLEpicFuncProcessor, "QuillasteenGL::QGLEpicFuncProcessor", QGLEpicProcessor)

std::unique_ptr<ZorvikGL::ZGLAudioPlayer> QGLEpicProcessor::OpenModuleAudio(const char16_t* path, int64_t mode) {
  // A missing kernel, a missing manager and a file that does not open all end in the same null.
  QGLModuleManager* manager = m_pKernel != nullptr ? m_pKernel->GetModuleManager() : nullptr;
  SSystem::SFileInterface* file = manager != nullptr ? manager->OpenModuleFile(path) : nullptr;
  if (file == nullptr) {
    return nullptr;
  }
  // Held by a unique_ptr from the start, so a player whose Create fails is freed on return.
  auto player = std::make_unique<ZorvikGL::ZGLAudioPlayer>();
  if (player->Create(file, true, mode) != 0) {
    return nullptr;
  }
  return player;
}

QGLEpicFuncProcessor::QGLEpicFuncProcessor(EPIC_FUNC_ENTRY* head, const char16_t* name) : m_strName(name) {
  // Both containers are filled in one order, so a name's number in m_names is also its index in
  // m_entries; FindFunction relies on this. Registration pushes at the head, so the last record
  // registered gets number 0.
  for (EPIC_FUNC_ENTRY* entry = head; entry != nullptr; entry = entry->next) {
    m_names.Add(new SSystem::SString(entry->name));
    m_entries.push_back(entry);
  }
}

QGL_EPIC_FUNC QGLEpicFuncProcessor::FindFunction(const char16_t* name) {
  if (name == nullptr) {
    return nullptr;
  }
  unsigned position = m_names.FindPosition(name);
  if (position >= m_names.GetLength()) {
    return nullptr;
  }
  // Turns the sorted position into the number given on adding. In the core table "break" is the
  // eighth of 22 records, so it has number 14 wherever it is sorted.
  unsigned number = m_names.GetIndexAt(position);
  // The position alone does not prove a match, so the name found there is compared before its
  // record is used.
  if (number >= m_names.GetLength() || m_names.GetString(number).Compare(name) != 0 || number >= m_entries.size()) {
    return nullptr;
  }
  return m_entries[number]->function;
}

const char16_t* QGLEpicFuncProcessor::Attribute(const QGLCode* code, const char16_t* name) {
  const SSystem::SXMLDocument::AttributeValue* value = code->FindAttribute(name);
  return value != nullptr ? value->m_strText.GetString() : nullptr;
}

Palimor::PLObject* QGLEpicFuncProcessor::EvaluateExpression(QGLThread* thread, const char16_t* text) {
  // The caller owns the reference; the helpers below give it to a holder at once.
  return m_pKernel != nullptr ? m_pKernel->EvaluateExpression(text, thread->GetInstance()) : nullptr;
}

int64_t QGLEpicFuncProcessor::EvaluateInteger(QGLThread* thread, const char16_t* text, int64_t defaultValue) {
  // Tested here as well as in EvaluateExpression, because the holder needs the kernel's context.
  if (m_pKernel == nullptr) {
    return defaultValue;
  }
  Palimor::PLObjectHolder value(EvaluateExpression(thread, text), m_pKernel->GetContext());
  int64_t number = 0;
  // A value without an integer form gives the default, not 0.
  return value.Get() != nullptr && value.Get()->GetInteger(number) ? number : defaultValue;
}

bool QGLEpicFuncProcessor::EvaluateBoolean(QGLThread* thread, const char16_t* text, bool defaultValue) {
  if (m_pKernel == nullptr) {
    return defaultValue;
  }
  Palimor::PLObjectHolder value(EvaluateExpression(thread, text), m_pKernel->GetContext());
  // The default stands in only for a missing value; a value that is false stays false even when
  // the default is true.
  return value.Get() != nullptr ? value.Get()->IsTrue() : defaultValue;
}

bool QGLEpicFuncProcessor::EvaluateCondition(QGLThread* thread, QGLCode* code, const char16_t* text,
                                             bool defaultValue) {
  if (m_pKernel == nullptr) {
    return defaultValue;
  }
  Palimor::PLScript* script = m_pKernel->ProvideScript(code, text);
  // Only the value goes to the holder for release. The script stays with the element for the next
  // evaluation.
  Palimor::PLObjectHolder value(m_pKernel->EvaluateScript(script, thread->GetInstance()), m_pKernel->GetContext());
  return value.Get() != nullptr ? value.Get()->IsTrue() : defaultValue;
}

SSystem::SString QGLEpicFuncProcessor::ExpandText(QGLThread* thread, const char16_t* text) {
  if (text == nullptr) {
    return SSystem::SString();
  }
  // Without a kernel the text comes back unexpanded.
  if (m_pKernel == nullptr) {
    return SSystem::SString(text);
  }
  return m_pKernel->ExpandText(text, thread->GetInstance());
}

bool QGLEpicFuncProcessor::PassesGuard(QGLThread* thread, QGLCode* code) {
  const char16_t* condition = Attribute(code, u"cond");
  // A condition that yields no value fails the guard, whereas a missing attribute passes it.
  return condition == nullptr || EvaluateCondition(thread, code, condition, false);
}

}  // namespace QuillasteenGL
