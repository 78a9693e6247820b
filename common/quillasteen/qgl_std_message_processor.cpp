/*
 * Looks up message windows by id, making each on first request from a configuration the host
 * stored under that id, and keeps it until it is released. Mode switches and click sources sit in
 * two index tables filled through one bounded helper and read through another, so a missing slot
 * acts as "off" or "not clicked". Configurations must be set before the first request for their
 * window, since a window already in the table is returned as it is. Face images and trace text go
 * through the kernel and come to nothing without one.
 */
#include "common/quillasteen/qgl_std_message_processor.h"

#include "common/quillasteen/qgl_graphics_processor.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/system/s_file_interface.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_object.h"

namespace QuillasteenGL {

ZGL_IMPLEMENT_DYNCREATE(QGLStdMessageProcessor, "QuillasteenGL::QGLStdMessageProcessor", QGLMessageProcessor,
                        qglNewStdMessageProcessor)
VKL_IMPLEMENT_RUNTIME_CLASS(QGLStdMessageProcessor::ModeSwitch, "QuillasteenGL::QGLStdMessageProcessor::ModeSwitch",
                            SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(QGLStdMessageProcessor::ClickSource,
                            "QuillasteenGL::QGLStdMessageProcessor::ClickSource", SSystem::SObject)

uint32_t QGLStdMessageProcessor::StdMessageConfig::GetAutoWaitTime(uint32_t letters) const {
  // With autoSpeed 128, 20 letters give (25 x 128 x 100) >> 8 = 1250, plus 500 = 1750 ms. The 5
  // and the 500 keep a wait even for an empty line.
  return (((letters + 5u) * static_cast<uint32_t>(autoSpeed) * 100u) >> 8) + 500u;
}

QGLStdMessageProcessor::QGLStdMessageProcessor() = default;

// Members are destroyed in reverse order of declaration, so the windows go last, after the mode
// switches and click sources.
QGLStdMessageProcessor::~QGLStdMessageProcessor() = default;

template <class T>
T* QGLStdMessageProcessor::SlotAt(const std::vector<std::unique_ptr<T>>& slots, int index) {
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  if (index < 0 || static_cast<size_t>(index) >= slots.size()) {
    return nullptr;
  }
  return slots[static_cast<size_t>(index)].get();
}

QGLMessageProcessor::UIMessage* QGLStdMessageProcessor::GetMessageWindow(const char16_t* id) {
  return FindMessageWindow(id);
}

bool QGLStdMessageProcessor::IsClicked(int source) {
  ClickSource* click = SlotAt(m_clickSources, source);
  return click != nullptr && click->IsClicked();
}

void QGLStdMessageProcessor::ResetClick(int source) {
  if (ClickSource* click = SlotAt(m_clickSources, source)) {
    click->Reset(0);
  }
}

void QGLStdMessageProcessor::SetModeOn(int mode, bool on) {
  if (ModeSwitch* modeSwitch = SlotAt(m_modes, mode)) {
    modeSwitch->SetOn(on);
  }
}

bool QGLStdMessageProcessor::IsModeOn(int mode) {
  ModeSwitch* modeSwitch = SlotAt(m_modes, mode);
  return modeSwitch != nullptr && modeSwitch->IsOn();
}

void QGLStdMessageProcessor::EnableMode(int mode, bool enabled) {
  if (ModeSwitch* modeSwitch = SlotAt(m_modes, mode)) {
    modeSwitch->Enable(enabled);
  }
}

// A null id shares the key of the empty one, so both give the same default window.
QGLStdMessageProcessor::StdMessage* QGLStdMessageProcessor::FindMessageWindow(const char16_t* id) {
  const SSystem::SString key(id != nullptr ? id : u"");
  auto found = m_windows.find(key);
  if (found != m_windows.end()) {
    return found->second.get();
  }
  StdMessage* window = CreateMessageWindow(id);
  // A failed creation leaves no entry, so an id whose configuration is set later can still be
  // found. The table owns the window; callers only borrow the pointer.
  if (window != nullptr) {
    m_windows[key].reset(window);
  }
  return window;
}

// Deletes the window, so pointers to it from earlier lookups dangle. The next lookup builds a new
// one from the current configuration.
void QGLStdMessageProcessor::ReleaseMessageWindow(const char16_t* id) {
  m_windows.erase(SSystem::SString(id != nullptr ? id : u""));
}

void QGLStdMessageProcessor::ReleaseAllMessageWindows() { m_windows.clear(); }

// Doesn't enter the window in the table: the caller owns the result.
QGLStdMessageProcessor::StdMessage* QGLStdMessageProcessor::CreateMessageWindow(const char16_t* id) {
  if (id == nullptr || *id == u'\0') {
    return new StdMessage(this, m_defaultConfig);
  }
  auto found = m_configs.find(SSystem::SString(id));
  return found != m_configs.end() ? new StdMessage(this, *found->second) : nullptr;
}

QGLStdMessageProcessor::StdSelector* QGLStdMessageProcessor::CreateSelector() {
  return new StdSelector(m_selectorConfig);
}

template <class T>
void QGLStdMessageProcessor::PutSlot(std::vector<std::unique_ptr<T>>& slots, int index, std::unique_ptr<T> object) {
  if (index < 0 || index >= kMaxMessageModeSlots) {
    return;
  }
  // Index 5 on an empty table makes six slots, 0 to 4 null, which SlotAt reports as absent.
  if (slots.size() <= static_cast<size_t>(index)) {
    slots.resize(static_cast<size_t>(index) + 1);
  }
  // Deletes the slot's previous object; a null object empties the slot.
  slots[static_cast<size_t>(index)] = std::move(object);
}

void QGLStdMessageProcessor::SetModeSwitch(int mode, std::unique_ptr<ModeSwitch> modeSwitch) {
  PutSlot(m_modes, mode, std::move(modeSwitch));
}

void QGLStdMessageProcessor::SetClickSource(int source, std::unique_ptr<ClickSource> clickSource) {
  PutSlot(m_clickSources, source, std::move(clickSource));
}

void QGLStdMessageProcessor::SetMessageConfig(const char16_t* id, const StdMessageConfig& config) {
  if (id == nullptr || *id == u'\0') {
    m_defaultConfig = config;
    return;
  }
  // Stores a plain StdMessageConfig, so a derived class's overrides are not kept.
  m_configs[SSystem::SString(id)] = std::make_unique<StdMessageConfig>(config);
}

std::unique_ptr<ZorvikGL::ZGLImage> QGLStdMessageProcessor::OpenFaceImage(const SSystem::SString& path) {
  QGLModuleManager* manager = m_pKernel != nullptr ? m_pKernel->GetModuleManager() : nullptr;
  if (manager == nullptr) {
    return nullptr;
  }
  std::unique_ptr<SSystem::SFileInterface> file{manager->OpenModuleFile(path.GetString())};
  return file != nullptr ? QGLGraphicsProcessor::DecodeImage(file.get(), path) : nullptr;
}

void QGLStdMessageProcessor::TraceText(const SSystem::SString& text) {
  if (m_pKernel != nullptr) {
    m_pKernel->Trace(text.GetString());
  }
}

}  // namespace QuillasteenGL
