// QYSZorvik2::WindowObject: recording, saving and restoring the window.
#include "common/script_vm/qys_window_object.h"

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_record_stream.h"
#include "common/script_vm/qys_render_context_object.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image.h"

namespace QYSZorvik2 {

VKL_IMPLEMENT_RUNTIME_CLASS(WindowObject, "QYSZorvik2::WindowObject", Object)

namespace {

constexpr uint32_t kCreationRecordBytes = 64;
constexpr uint32_t kExteriorRecordBytes = 28;

ZorvikGL::ZGLAbstractWindow* WindowAt(StandardVM* machine, uint32_t handle) {
  Object* object = BindingCall::LookupObject(machine, handle);
  return object != nullptr ? vkl_cast<ZorvikGL::ZGLAbstractWindow>(object) : nullptr;
}

ZorvikGL::ZGLImage* ImageAt(StandardVM* machine, uint32_t handle) {
  Object* object = BindingCall::LookupObject(machine, handle);
  return object != nullptr ? vkl_cast<ZorvikGL::ZGLImage>(object) : nullptr;
}

bool WriteCreationRecord(SSystem::SFileInterface* file, const WindowObject::CreationRecord& record) {
  const int32_t words[8] = {record.mode,         record.level,     record.width,
                            record.height,       record.bitsPerPixel, record.frequency,
                            record.windowFlags,  0};
  for (int32_t word : words) {
    if (!WriteRecordWord(file, static_cast<uint32_t>(word))) {
      return false;
    }
  }
  const uint8_t tail[8] = {record.physicalMode, record.zBuffer, 0, 0, 0, 0, 0, 0};
  return WriteRecordWord64(file, record.optionalFlags) && WriteRecordWord(file, record.parent) &&
         WriteRecordWord(file, static_cast<uint32_t>(record.layoutFlags)) &&
         WriteRecordWord(file, static_cast<uint32_t>(record.layoutX)) &&
         WriteRecordWord(file, static_cast<uint32_t>(record.layoutY)) && WriteRecordBytes(file, tail, sizeof tail);
}

bool ReadCreationRecord(SSystem::SFileInterface* file, WindowObject::CreationRecord& record) {
  uint32_t words[8];
  for (uint32_t& word : words) {
    if (!ReadRecordWord(file, word)) {
      return false;
    }
  }
  uint32_t layout[4];
  uint8_t tail[8];
  if (!ReadRecordWord64(file, record.optionalFlags) || !ReadRecordWord(file, layout[0]) ||
      !ReadRecordWord(file, layout[1]) || !ReadRecordWord(file, layout[2]) || !ReadRecordWord(file, layout[3]) ||
      !ReadRecordBytes(file, tail, sizeof tail)) {
    return false;
  }
  const int32_t mode = static_cast<int32_t>(words[0]);
  if (mode < WindowObject::MODE_NONE || mode > WindowObject::MODE_WINDOW) {
    return false;
  }
  record.mode = mode;
  record.level = static_cast<int32_t>(words[1]);
  record.width = static_cast<int32_t>(words[2]);
  record.height = static_cast<int32_t>(words[3]);
  record.bitsPerPixel = static_cast<int32_t>(words[4]);
  record.frequency = static_cast<int32_t>(words[5]);
  record.windowFlags = static_cast<int32_t>(words[6]);
  record.parent = layout[0];
  record.layoutFlags = static_cast<int32_t>(layout[1]);
  record.layoutX = static_cast<int32_t>(layout[2]);
  record.layoutY = static_cast<int32_t>(layout[3]);
  record.physicalMode = tail[0];
  record.zBuffer = tail[1];
  return true;
}

// A saved text within the window texts' cap and what the file holds.
bool ReadWindowText(SSystem::SFileInterface* file, SSystem::SString& text) {
  uint32_t units;
  return ReadRecordWord(file, units) && units <= SSystem::kMaxScriptWindowTextUnits &&
         RecordCanHold(file, uint64_t{units} * 2) && ReadRecordTextUnits(file, units, text);
}

bool WriteExteriorRecord(SSystem::SFileInterface* file, const WindowObject::ExteriorRecord& record) {
  bool written = WriteRecordWord(file, static_cast<uint32_t>(record.flags)) && WriteRecordWord(file, record.colour);
  for (uint32_t image : record.images) {
    written = written && WriteRecordWord(file, image);
  }
  return written;
}

bool ReadExteriorRecord(SSystem::SFileInterface* file, WindowObject::ExteriorRecord& record) {
  uint32_t flags = 0;
  bool read = ReadRecordWord(file, flags) && ReadRecordWord(file, record.colour);
  for (uint32_t& image : record.images) {
    read = read && ReadRecordWord(file, image);
  }
  record.flags = static_cast<int32_t>(flags);
  return read;
}

}  // namespace

WindowObject::WindowObject()
    : m_pPaintCaller(new ZGLPaintCaller),
      m_pDirectPaintCaller(new ZGLPaintCaller),
      m_pMouseCaller(new ZGLMouseCaller),
      m_pDirectMouseCaller(new ZGLMouseCaller) {}

WindowObject::~WindowObject() {
  CloseRecorded();
  // The generic window's own close finds nothing open any more, so no
  // notification reaches the callers once they are gone.
  delete m_pPaintCaller;
  delete m_pDirectPaintCaller;
  delete m_pMouseCaller;
  delete m_pDirectMouseCaller;
}

const char* WindowObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* WindowObject::GetScriptClassName() { return u"ZorvikGL::Window"; }

void WindowObject::BindMachine(StandardVM* machine) {
  if (machine == nullptr) {
    return;
  }
  if (m_pMachine == nullptr) {
    m_pMachine = machine;
  }
  if (m_hWrapper != 0 || m_pMachine != machine) {
    return;
  }
  auto* wrapper = new RenderContextObject(nullptr, u"ZorvikGL::Window::RenderContext");
  const uint64_t reference = machine->RegisterObject(wrapper, StandardVM::KIND_SHARED);
  if (reference == 0) {
    delete wrapper;
    return;
  }
  m_hWrapper = static_cast<uint32_t>(reference >> 32);
}

void WindowObject::OnRelease(StandardVM* machine, Context* context) {
  CloseRecorded();
  ReleaseWrapper(machine != nullptr ? machine : m_pMachine, context);
}

void WindowObject::ReleaseWrapper(StandardVM* machine, Context* context) {
  const uint32_t wrapper = m_hWrapper;
  m_hWrapper = 0;
  if (wrapper != 0 && machine != nullptr) {
    machine->DeleteObject(uint64_t{wrapper} << 32, context);
  }
}

uint32_t WindowObject::HandleOf(VKLObject* object) {
  if (object == nullptr) {
    return 0;
  }
  auto* scriptObject = static_cast<Object*>(object->DynamicCast(&Object::m_RuntimeClass));
  return scriptObject != nullptr ? scriptObject->handle : 0;
}

// ---- recording ----

void WindowObject::AttachInterfaces() {
  ZGLWindow::SetPaintInterface(m_pPaintCaller);
  ZGLWindow::SetDirectPaintInterface(m_pDirectPaintCaller);
  ZGLWindow::SetMouseInterface(m_pMouseCaller);
  ZGLWindow::SetDirectMouseInterface(m_pDirectMouseCaller);
  ZGLWindow::SetTimerInterface(this);
  ZGLWindow::SetKeyInterface(this);
  ZGLWindow::SetCharInputInterface(this);
  ZGLWindow::SetCommandInterface(this);
}

// The interfaces point at this object before the window exists, so the
// notifications of its creation (the first activation) reach the scripts.
int WindowObject::CreateDisplay(const char16_t* name, int level, int width, int height, int bitsPerPixel,
                                int frequency) {
  AttachInterfaces();
  const int result = ZGLWindow::CreateDisplay(name, level, width, height, bitsPerPixel, frequency);
  if (result != 0) {
    return result;
  }
  m_strName = name != nullptr ? name : u"";
  m_record.mode = MODE_DISPLAY;
  m_record.level = level;
  m_record.width = width;
  m_record.height = height;
  m_record.bitsPerPixel = bitsPerPixel;
  m_record.frequency = frequency;
  m_record.optionalFlags = GetOptionalFlags();
  ZGLWindow::EnableChangePhysicalMode(m_record.physicalMode != 0);
  ZGLWindow::EnableZBuffer(m_record.zBuffer != 0);
  if (!m_strStereo.IsEmpty()) {
    ZGLWindow::SetStereoDisplayMode(m_strStereo.GetString(),
                                    uint64_t{m_stereoParameters[1]} << 32 | m_stereoParameters[0]);
  }
  return 0;
}

int WindowObject::CreateWindow(const char16_t* name, int width, int height, uint64_t flags,
                               ZorvikGL::ZGLAbstractWindow* parent) {
  AttachInterfaces();
  const int result = ZGLWindow::CreateWindow(name, width, height, flags, parent);
  if (result != 0) {
    return result;
  }
  m_strName = name != nullptr ? name : u"";
  m_record.mode = MODE_WINDOW;
  m_record.width = width;
  m_record.height = height;
  m_record.windowFlags = static_cast<int32_t>(flags);
  m_record.optionalFlags = GetOptionalFlags();
  m_record.parent = HandleOf(parent);
  m_record.layoutFlags = 0;
  ZGLWindow::EnableZBuffer(m_record.zBuffer != 0);
  return 0;
}

int WindowObject::CloseRecorded() {
  const int result = ZGLWindow::CloseDisplay();
  m_record.mode = MODE_NONE;
  m_exterior = ExteriorRecord();
  return result;
}

int WindowObject::CloseDisplay() { return CloseRecorded(); }

int WindowObject::CloseWindow() { return CloseRecorded(); }

uint64_t WindowObject::SetOptionalFlags(uint64_t flags) {
  m_record.optionalFlags = flags;
  return ZGLWindow::SetOptionalFlags(flags);
}

int WindowObject::ChangeCooperationLevel(int level) {
  const int result = ZGLWindow::ChangeCooperationLevel(level);
  if (result == 0) {
    m_record.level = level;
  }
  return result;
}

int WindowObject::ChangeDisplaySize(int width, int height, int bitsPerPixel, int frequency) {
  const int result = ZGLWindow::ChangeDisplaySize(width, height, bitsPerPixel, frequency);
  if (result == 0) {
    m_record.width = width;
    m_record.height = height;
    m_record.bitsPerPixel = bitsPerPixel;
    m_record.frequency = frequency;
  }
  return result;
}

int WindowObject::EnableChangePhysicalMode(bool enable) {
  m_record.physicalMode = enable ? 1 : 0;
  return ZGLWindow::EnableChangePhysicalMode(enable);
}

int WindowObject::EnableZBuffer(bool enable) {
  m_record.zBuffer = enable ? 1 : 0;
  return ZGLWindow::EnableZBuffer(enable);
}

int WindowObject::SetStereoDisplayMode(const char16_t* method, uint64_t parameter) {
  m_strStereo = method != nullptr ? method : u"";
  m_stereoParameters[0] = static_cast<uint32_t>(parameter);
  m_stereoParameters[1] = static_cast<uint32_t>(parameter >> 32);
  return ZGLWindow::SetStereoDisplayMode(method, parameter);
}

int WindowObject::SetExteriorBackgroundFrame(int flags, uint32_t rgb, ZorvikGL::ZGLImage* tile,
                                             ZorvikGL::ZGLImage* left, ZorvikGL::ZGLImage* right,
                                             ZorvikGL::ZGLImage* upper, ZorvikGL::ZGLImage* under) {
  m_exterior.flags = flags;
  m_exterior.colour = rgb;
  ZorvikGL::ZGLImage* images[5] = {tile, left, right, upper, under};
  for (int i = 0; i < 5; ++i) {
    m_exterior.images[i] = HandleOf(images[i]);
  }
  return ZGLWindow::SetExteriorBackgroundFrame(flags, rgb, tile, left, right, upper, under);
}

int WindowObject::SetWindowLayout(uint64_t layout, int x, int y) {
  m_record.layoutFlags = static_cast<int32_t>(layout);
  m_record.layoutX = x;
  m_record.layoutY = y;
  return ZGLWindow::SetWindowLayout(layout, x, y);
}

// ---- saved state ----

int WindowObject::SaveObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  bool written = WriteCreationRecord(file, m_record) && WriteRecordText(file, m_strName) &&
                 WriteRecordText(file, m_strStereo) && WriteRecordWord(file, m_stereoParameters[0]) &&
                 WriteRecordWord(file, m_stereoParameters[1]) && WriteExteriorRecord(file, m_exterior);
  for (uint64_t address : m_interfaces) {
    written = written && WriteRecordWord64(file, address);
  }
  return written ? 0 : 1;
}

int WindowObject::LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context*) {
  CreationRecord record;
  SSystem::SString name;
  SSystem::SString stereo;
  uint32_t parameters[2];
  ExteriorRecord exterior;
  uint64_t interfaces[INTERFACE_COUNT];
  bool read = RecordCanHold(file, kCreationRecordBytes + kExteriorRecordBytes) &&
              ReadCreationRecord(file, record) && ReadWindowText(file, name) && ReadWindowText(file, stereo) &&
              ReadRecordWord(file, parameters[0]) && ReadRecordWord(file, parameters[1]) &&
              ReadExteriorRecord(file, exterior);
  for (uint64_t& address : interfaces) {
    read = read && ReadRecordWord64(file, address);
  }
  if (!read) {
    return 1;
  }
  m_record = record;
  m_strName = name;
  m_strStereo = stereo;
  m_stereoParameters[0] = parameters[0];
  m_stereoParameters[1] = parameters[1];
  m_exterior = exterior;
  for (int i = 0; i < INTERFACE_COUNT; ++i) {
    m_interfaces[i] = interfaces[i];
  }
  m_pMachine = machine;
  return 0;
}

// The operations go through the recording overrides, so they record again.
// The paint and mouse callers stay without owner until the script attaches
// their interfaces again.
int WindowObject::ResolveAfterLoad(StandardVM* machine, Context*) {
  if (m_pMachine == nullptr) {
    m_pMachine = machine;
  }
  const CreationRecord record = m_record;
  const ExteriorRecord exterior = m_exterior;
  const SSystem::SString name = m_strName;
  m_record.mode = MODE_NONE;
  if (record.mode == MODE_DISPLAY) {
    EnableChangePhysicalMode(record.physicalMode != 0);
    SetOptionalFlags(record.optionalFlags);
    CreateDisplay(name.GetString(), record.level, record.width, record.height, record.bitsPerPixel,
                  record.frequency);
    SetOptionalFlags(record.optionalFlags);
  } else if (record.mode == MODE_WINDOW) {
    SetOptionalFlags(record.optionalFlags);
    CreateWindow(name.GetString(), record.width, record.height, static_cast<uint32_t>(record.windowFlags),
                 WindowAt(machine, record.parent));
    SetWindowLayout(static_cast<uint32_t>(record.layoutFlags), record.layoutX, record.layoutY);
  } else {
    return 0;
  }
  EnableZBuffer(record.zBuffer != 0);
  if (!m_strStereo.IsEmpty()) {
    SetStereoDisplayMode(m_strStereo.GetString(), uint64_t{m_stereoParameters[1]} << 32 | m_stereoParameters[0]);
  }
  ZorvikGL::ZGLImage* images[5];
  for (int i = 0; i < 5; ++i) {
    images[i] = ImageAt(machine, exterior.images[i]);
  }
  SetExteriorBackgroundFrame(exterior.flags, exterior.colour, images[0], images[1], images[2], images[3],
                             images[4]);
  return 0;
}

}  // namespace QYSZorvik2

QYSZorvik2::Object* qys_new_object_ZorvikGL_Window() { return new QYSZorvik2::WindowObject; }
