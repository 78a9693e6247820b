// ZorvikGL::ZGLVirtualInput: assignment tables, the filter document, the
// input filter, queues and joystick polling.
#include "common/zorvikglx/sprite/zglx_virtual_input.h"

#include <algorithm>

#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

namespace ZorvikGL {

using SSystem::SXMLDocument;

// Turns keyboard, mouse, command and joystick input into an event queue, a command queue and
// joystick state per slot. Window input arrives at the InputFilter listeners and meets the
// prefilter, which may send it to the target sprite; what is not consumed goes to PressInputEvent
// and ReleaseInputEvent, where the input map applies. Joystick changes enter through the same two
// methods from PollJoyStick, run by a window timer or by a state query that finds the last poll
// too old. The engine-wide lock guards tables, queues and counters. The window is given plain
// listener pointers, so it must be detached before this object goes.
ZGL_IMPLEMENT_DYNCREATE(ZGLVirtualInput, "ZorvikGL::ZGLVirtualInput", ZGLObject, zglNewVirtualInput)
ZGL_IMPLEMENT_DYNCREATE(ZGLVirtualInput::PollingTimer, "ZorvikGL::ZGLVirtualInput::PollingTimer", ZGLSpriteTimer,
                        zglNewVirtualInputPollingTimer)

namespace {

// A keyboard code holds the key in its low 16 bits and the modifiers in bits 16 to 23, so that one
// number can stand for a key with its modifiers.
constexpr uint64_t kVirtualKeyMask = 0xFFFF;
constexpr uint64_t kVirtualModifierMask = 0xFF0000;
constexpr uint64_t kPollIntervalMs = 5;
// An axis counts as a direction only beyond this value; exactly 0.5 is still neutral.
constexpr float kStickThreshold = 0.5f;
constexpr uint32_t kAllDevices = 0xFFFFFFFFu;
constexpr int kCaptureWaiting = 5;
constexpr int64_t kKeyArrowUp = 38;
constexpr int64_t kKeyArrowDown = 40;
constexpr int64_t kKeyArrowLeft = 37;
constexpr int64_t kKeyArrowRight = 39;

// Several names may share one code, as LClick and LButton do. KeyCodeOf takes the first name that
// matches, without regard to ASCII case.
struct KeyName {
  const char16_t* name;
  int64_t code;
};

// The named keys beside A-Z, 0-9, NumPad0-9 and Function1-12.
constexpr KeyName kKeyNames[] = {
    {u"LClick", 1},          {u"LButton", 1},        {u"RClick", 2},           {u"RButton", 2},
    {u"MClick", 4},          {u"MButton", 4},        {u"BackSpace", 8},        {u"Tab", 9},
    {u"Return", 13},         {u"Shift", 16},         {u"Control", 17},         {u"Menu", 18},
    {u"Pause", 19},          {u"Capital", 20},       {u"Escape", 27},          {u"Space", 32},
    {u"PageUp", 33},         {u"PageDown", 34},      {u"End", 35},             {u"Home", 36},
    {u"Left", 37},           {u"Up", 38},            {u"Right", 39},           {u"Down", 40},
    {u"Insert", 45},         {u"Delete", 46},        {u"Help", 47},            {u"NumPadMultiply", 106},
    {u"NumPadAdd", 107},     {u"NumPadSeparator", 108}, {u"NumPadSubtract", 109}, {u"NumPadDecimal", 110},
    {u"NumPadDivide", 111},  {u"NumLock", 144},      {u"Scroll", 145},         {u"Play", 250},
};

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualsIgnoringAsciiCase(const SSystem::SString& text, const char16_t* name) {
  unsigned i = 0;
  for (; name[i] != 0; ++i) {
    if (i >= text.GetLength() || LowerAscii(text[i]) != LowerAscii(name[i])) {
      return false;
    }
  }
  // The text must end where the name does, so "Tabs" does not match "Tab".
  return i == text.GetLength();
}

// "Word" followed by a number 0-9 or 1-12 at its end: the number, else -1.
int NumberedKey(const SSystem::SString& text, const char16_t* word, int first, int last) {
  const unsigned length = std::char_traits<char16_t>::length(word);
  // Leaves room for one or two digits after the word. "Function12" passes and gives 12, while
  // "Function" alone and "Function123" are refused here.
  if (text.GetLength() <= length || text.GetLength() > length + 2) {
    return -1;
  }
  for (unsigned i = 0; i < length; ++i) {
    if (LowerAscii(text[i]) != LowerAscii(word[i])) {
      return -1;
    }
  }
  int value = 0;
  for (unsigned i = length; i < text.GetLength(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') {
      return -1;
    }
    value = value * 10 + (text[i] - u'0');
  }
  return value >= first && value <= last ? value : -1;
}

// The code of a key name, or -1.
int64_t KeyCodeOf(const SSystem::SString& name, bool joystick) {
  // The direction names must be tried first for a joystick: "Up" is code 0 there, but the key
  // table below would give 38.
  if (joystick) {
    static const char16_t* const kDirections[] = {u"Up", u"Down", u"Left", u"Right"};
    for (int64_t d = 0; d < 4; ++d) {
      if (EqualsIgnoringAsciiCase(name, kDirections[d])) {
        return d;
      }
    }
  }
  if (name.GetLength() == 1) {
    const char16_t c = LowerAscii(name[0]);
    if (c >= u'a' && c <= u'z') {
      // Both cases give the capital letter's code, so "b" and "B" are 66.
      return c - u'a' + 65;
    }
    if (c >= u'0' && c <= u'9') {
      return c - u'0' + 48;
    }
  }
  for (const KeyName& key : kKeyNames) {
    if (EqualsIgnoringAsciiCase(name, key.name)) {
      return key.code;
    }
  }
  if (const int n = NumberedKey(name, u"NumPad", 0, 9); n >= 0) {
    // "NumPad5" gives 101; in the same way "Function1" gives 112 below.
    return 96 + n;
  }
  if (const int n = NumberedKey(name, u"Function", 1, 12); n >= 0) {
    return 111 + n;
  }
  return -1;
}

// A number with an optional sign, the whole rest of text; false otherwise.
bool ReadKeyNumber(const SSystem::SString& text, int64_t& value) {
  bool negative = false;
  SSystem::SString rest = text;
  unsigned start = 0;
  while (start < rest.GetLength() && (rest[start] == u' ' || rest[start] == u'\t')) {
    ++start;
  }
  // The sign is taken off here, so the parser sees only the magnitude: "-4" is read as 4 with
  // negative set.
  if (start < rest.GetLength() && (rest[start] == u'-' || rest[start] == u'+')) {
    negative = rest[start] == u'-';
    ++start;
  }
  SSystem::SStringParser number(SSystem::SString(rest.GetString() + start).GetString());
  int type = SSystem::SStringParser::numberInvalid;
  const int64_t read = number.NextInteger(&type, SSystem::SStringParser::ctrlCStyleNumber);
  if (type == SSystem::SStringParser::numberInvalid) {
    return false;
  }
  number.PassSpace();
  if (!number.IsAtEnd()) {
    return false;
  }
  // Negating as unsigned avoids signed overflow for the lowest 64-bit value. The caller's value is
  // written only once the whole text has been accepted.
  value = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(read)) : read;
  return true;
}

// The "key" attribute of a keyboard, mouse or joystick event.
bool ReadKey(ZGLVirtualInput::InputEvent& event, const SSystem::SString& key) {
  // Without a colon the text is a key name; with one, the word before it chooses how the rest is
  // read: a character, a plain code or a button number. Any other word is refused.
  const int colon = key.Find(u':');
  if (colon < 0) {
    const int64_t code = KeyCodeOf(key, event.device == ZGLVirtualInput::deviceJoystick);
    event.code = code;
    return code >= 0;
  }
  const SSystem::SString word = key.Left(static_cast<unsigned>(colon));
  const SSystem::SString rest = key.Middle(static_cast<unsigned>(colon) + 1);
  if (word == u"ascii") {
    // Takes the first character as it is, so "ascii:a" is 97 while the key name "a" is 65. An
    // empty rest gives 0.
    event.code = rest.GetLength() != 0 ? rest[0] : 0;
    return true;
  }
  int64_t number = 0;
  if (word == u"code") {
    if (!ReadKeyNumber(rest, number)) {
      return false;
    }
    event.code = number;
    return true;
  }
  if (word == u"button") {
    // Buttons follow the four directions in the code range, so "button:0" is code 4 and
    // "button:-4" is code 0, the up direction. The bounds keep the result from 0 to kJoyCodes - 1.
    if (!ReadKeyNumber(rest, number) || number < -4 || number >= int64_t{ZGLVirtualInput::kJoyCodes} - 4) {
      return false;
    }
    event.code = number + 4;
    return true;
  }
  return false;
}

// Holds the engine-wide lock for one scope.
class GlobalScope {
 public:
  // Methods that hold this lock call others that take it again, as PressInputEvent does with
  // AddCommand, so the mutex must let the same thread enter more than once.
  GlobalScope() { SSystem::g_mutexGlobal->Wait(-1); }
  GlobalScope(const GlobalScope&) = delete;
  GlobalScope& operator=(const GlobalScope&) = delete;
  ~GlobalScope() { SSystem::g_mutexGlobal->Release(); }
};

SXMLDocument* FirstElement(SXMLDocument* parent, const char16_t* tag) {
  const int at = parent->FindChild(SXMLDocument::nodeElement, tag);
  return at >= 0 ? parent->m_arrayChildren[static_cast<unsigned>(at)] : nullptr;
}

}  // namespace

// --- Events and tables.

int ZGLVirtualInput::InputEvent::Compare(const InputEvent& a, const InputEvent& b) {
  // Orders by device, device number, code and then name, with a name that is a prefix of another
  // coming first. InputMap keeps its entries sorted by this order, so a change here must still
  // agree with the equality test used after each search.
  if (a.device != b.device) {
    return a.device < b.device ? -1 : 1;
  }
  if (a.deviceNumber != b.deviceNumber) {
    return a.deviceNumber < b.deviceNumber ? -1 : 1;
  }
  if (a.code != b.code) {
    return a.code < b.code ? -1 : 1;
  }
  const unsigned shorter = std::min(a.name.GetLength(), b.name.GetLength());
  for (unsigned i = 0; i < shorter; ++i) {
    if (a.name[i] != b.name[i]) {
      return a.name[i] < b.name[i] ? -1 : 1;
    }
  }
  return a.name.GetLength() == b.name.GetLength() ? 0 : a.name.GetLength() < b.name.GetLength() ? -1 : 1;
}

size_t ZGLVirtualInput::InputMap::LowerBound(const InputEvent& input) const {
  // Gives the index of the first entry whose input is not below the given one, or the entry count
  // when there is none. It is both the place to look and the place to insert.
  return static_cast<size_t>(std::lower_bound(m_entries.begin(), m_entries.end(), input,
                                              [](const auto& entry, const InputEvent& key) {
                                                return InputEvent::Compare(entry.first, key) < 0;
                                              }) -
                             m_entries.begin());
}

bool ZGLVirtualInput::InputMap::Set(const InputEvent& input, const InputEvent& output) {
  const size_t at = LowerBound(input);
  // An input that is already present gets its new output even in a full table; the limit below
  // applies only to new inputs.
  if (at < m_entries.size() && m_entries[at].first == input) {
    m_entries[at].second = output;
    return true;
  }
  if (m_entries.size() >= SSystem::kMaxInputMapEntries) {
    return false;
  }
  m_entries.insert(m_entries.begin() + static_cast<ptrdiff_t>(at), {input, output});
  return true;
}

void ZGLVirtualInput::InputMap::Remove(const InputEvent& input) {
  const size_t at = LowerBound(input);
  if (at < m_entries.size() && m_entries[at].first == input) {
    m_entries.erase(m_entries.begin() + static_cast<ptrdiff_t>(at));
  }
}

const ZGLVirtualInput::InputEvent* ZGLVirtualInput::InputMap::Find(const InputEvent& input) const {
  // The pointer returned leads into m_entries and holds only until the table is next changed, so
  // callers copy the event while they have the lock.
  const size_t at = LowerBound(input);
  return at < m_entries.size() && m_entries[at].first == input ? &m_entries[at].second : nullptr;
}

bool ZGLVirtualInput::InputMap::Map(const InputEvent& event, InputEvent& out) const {
  const InputEvent* found = Find(event);
  // An exact match with modifiers wins. Otherwise the key is tried alone, so 0x10041 falls back to
  // an entry for 0x41 and a plain assignment also works while a modifier is down.
  if (found == nullptr && (static_cast<uint64_t>(event.code) & kVirtualModifierMask) != 0) {
    InputEvent plain = event;
    plain.code = static_cast<int64_t>(static_cast<uint64_t>(event.code) & kVirtualKeyMask);
    found = Find(plain);
  }
  if (found == nullptr) {
    return false;
  }
  // Follows chains: with A to B and B to C, A gives C. The step limit ends a cycle such as A to B
  // and B to A. These steps need an exact match and do not drop modifiers.
  for (unsigned step = 0; step < kMapSteps; ++step) {
    const InputEvent* next = Find(*found);
    if (next == nullptr) {
      break;
    }
    found = next;
  }
  out = *found;
  return true;
}

// --- The filter document.

bool ZGLVirtualInput::ReadInputEvent(InputEvent& event, SXMLDocument* element) {
  if (element == nullptr) {
    return false;
  }
  static const char16_t* const kDevices[] = {u"keyboard", u"mouse", u"joystick", u"command", u"signal"};
  const SSystem::SString device = element->GetAttrString(u"device");
  event = InputEvent();
  // Marks the device as not found; the index of the matching name in kDevices becomes the device
  // value, so the order of those names matters.
  event.device = -1;
  for (int32_t d = 0; d < 5; ++d) {
    if (device == kDevices[d]) {
      event.device = d;
    }
  }
  if (event.device < 0) {
    return false;
  }
  // The device number is optional and keeps its default when absent, but one that cannot be read
  // rejects the whole event.
  if (element->FindAttribute(u"device_number") != nullptr) {
    int64_t number = 0;
    if (!ReadKeyNumber(element->GetAttrString(u"device_number"), number)) {
      return false;
    }
    event.deviceNumber = number;
  }
  // Commands and signals are told apart by name, so they need no key attribute.
  if (event.device == deviceCommand || event.device == deviceSignal) {
    event.name = element->GetAttrString(u"command");
    return true;
  }
  if (element->FindAttribute(u"key") == nullptr) {
    return false;
  }
  return ReadKey(event, element->GetAttrString(u"key"));
}

int ZGLVirtualInput::ReadFilterDocument(InputMap& table, SXMLDocument* document) {
  // Cleared before any check, so loading replaces the old table and a null document or one without
  // a filter element leaves it empty.
  table.RemoveAll();
  if (document == nullptr) {
    return 1;
  }
  SXMLDocument* filter = document;
  // An element passed in is taken as the filter itself, whatever its tag; any other node is
  // searched for a filter child.
  if (document->m_nKind != SXMLDocument::nodeElement) {
    filter = FirstElement(document, u"filter");
    if (filter == nullptr) {
      return 1;
    }
  }
  bool traced = false;
  for (unsigned i = 0; i < filter->m_arrayChildren.GetLength(); ++i) {
    SXMLDocument* assign = filter->m_arrayChildren[i];
    if (assign == nullptr || assign->m_nKind != SXMLDocument::nodeElement || assign->m_strTag != u"key_assign") {
      continue;
    }
    InputEvent input;
    InputEvent output;
    // A pair that cannot be read is skipped and the rest still load. An assignment to itself is
    // dropped too, since it would change nothing and only use up chain steps in Map.
    if (!ReadInputEvent(input, FirstElement(assign, u"input")) || !ReadInputEvent(output, FirstElement(assign, u"output")) ||
        input == output) {
      continue;
    }
    // When an input occurs twice, the later assignment replaces the earlier. The message is
    // written once for each load, however many pairs are left out.
    if (!table.Set(input, output) && !traced) {
      SSystem::Trace("ZGLVirtualInput: a filter holds more than %u assignments; the rest are skipped\n",
                     static_cast<unsigned>(SSystem::kMaxInputMapEntries));
      traced = true;
    }
  }
  return 0;
}

// --- Construction and the lock.

ZGLVirtualInput::ZGLVirtualInput() : m_filter(this) {}

ZGLVirtualInput::~ZGLVirtualInput() {
  // The window's listeners belong to m_filter, so they are taken off before the filter is
  // destroyed. With no window left the call returns at once.
  DetachPostListenerFromWindow(vkl_cast<ZGLWindowSprite>(m_refWindow.Get()));
  m_filter.Detach();
  if (m_bCaptured) {
    m_joystick.ReleaseCapture(nullptr);
  }
}

int ZGLVirtualInput::Lock(int64_t msecTimeout) { return SSystem::g_mutexGlobal->Wait(msecTimeout); }

int ZGLVirtualInput::Unlock() { return SSystem::g_mutexGlobal->Release(); }

// --- Tables by hand.

int ZGLVirtualInput::LoadPrefilter(SXMLDocument* document) {
  GlobalScope lock;
  return ReadFilterDocument(m_filter.GetPrefilter(), document);
}

int ZGLVirtualInput::LoadPostfilter(SXMLDocument* document) {
  GlobalScope lock;
  // The postfilter is m_inputMap, applied when an event is pressed or released; the prefilter
  // belongs to m_filter and is applied earlier, to window input.
  return ReadFilterDocument(m_inputMap, document);
}

void ZGLVirtualInput::AddFilter(const InputEvent& input, const InputEvent& output) {
  GlobalScope lock;
  m_filter.GetPrefilter().Set(input, output);
}

void ZGLVirtualInput::RemoveFilter(const InputEvent& input) {
  GlobalScope lock;
  m_filter.GetPrefilter().Remove(input);
}

void ZGLVirtualInput::RemoveAllFilter() {
  GlobalScope lock;
  m_filter.GetPrefilter().RemoveAll();
}

bool ZGLVirtualInput::GetFilterAs(const InputEvent& input, InputEvent& out) {
  GlobalScope lock;
  return m_filter.GetPrefilter().Map(input, out);
}

void ZGLVirtualInput::AddInputMap(const InputEvent& input, const InputEvent& output) {
  GlobalScope lock;
  m_inputMap.Set(input, output);
}

void ZGLVirtualInput::RemoveInputMap(const InputEvent& input) {
  GlobalScope lock;
  m_inputMap.Remove(input);
}

void ZGLVirtualInput::RemoveAllInputMap() {
  GlobalScope lock;
  m_inputMap.RemoveAll();
}

bool ZGLVirtualInput::GetInputMapAs(const InputEvent& input, InputEvent& out) {
  GlobalScope lock;
  return m_inputMap.Map(input, out);
}

unsigned ZGLVirtualInput::GetPrefilterCount() {
  GlobalScope lock;
  return m_filter.GetPrefilter().GetCount();
}

unsigned ZGLVirtualInput::GetInputMapCount() {
  GlobalScope lock;
  return m_inputMap.GetCount();
}

// --- Events, queues and commands.

void ZGLVirtualInput::PressInputEvent(const InputEvent& event) {
  GlobalScope lock;
  InputEvent mapped;
  // The mapped event drives the joystick state and the commands, while the queue further down
  // receives the event as it came in.
  const InputEvent& effective = m_inputMap.Map(event, mapped) ? mapped : event;
  if (effective.device == deviceJoystick && effective.deviceNumber >= 0 && effective.deviceNumber < kJoySlots &&
      effective.code >= 0 && effective.code < kJoyCodes) {
    const auto slot = static_cast<unsigned>(effective.deviceNumber);
    const auto code = static_cast<unsigned>(effective.code);
    m_present[slot] = true;
    uint32_t& counter = m_counters[slot][code];
    // Adds one press to the count and sets the held flag. Masking after the addition makes a full
    // count wrap to 0 instead of running into the flag. A released button with count 2 ends up
    // held with count 3.
    counter = static_cast<uint32_t>(kCounterPushing | (((counter & ~kCounterPushing) + 1) & ~kCounterPushing));
    m_current[slot].buttons |= uint64_t{1} << code;
  } else if (effective.device == deviceCommand) {
    // The lock is already held here and AddCommand takes it again.
    AddCommand(effective.name, 0, 0, 0, false);
  }
  if (m_queue.size() >= m_nQueueLimit) {
    if (!m_bQueueDropTraced) {
      SSystem::Trace("ZGLVirtualInput: the input queue is full (%u events); its oldest events are dropped\n",
                     m_nQueueLimit);
      m_bQueueDropTraced = true;
    }
    // Makes room for one event: 10 queued with a limit of 10 drops 1, and with the limit since
    // lowered to 4 drops 7, leaving 3. With a limit of 0 the count would be one more than the
    // queue holds, so it is capped; the queue is emptied and nothing is added.
    const size_t drop = m_queue.size() - m_nQueueLimit + 1;
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<ptrdiff_t>(std::min(drop, m_queue.size())));
  }
  if (m_nQueueLimit != 0) {
    m_queue.push_back(event);
  }
}

void ZGLVirtualInput::ReleaseInputEvent(const InputEvent& event) {
  GlobalScope lock;
  InputEvent mapped;
  // Uses the same mapping as the press, so both must meet the same table for the release to reach
  // the code that was pressed. Releases are not queued; only joystick codes have a held state to
  // end.
  const InputEvent& effective = m_inputMap.Map(event, mapped) ? mapped : event;
  if (effective.device != deviceJoystick || effective.deviceNumber < 0 || effective.deviceNumber >= kJoySlots ||
      effective.code < 0 || effective.code >= kJoyCodes) {
    return;
  }
  const auto slot = static_cast<unsigned>(effective.deviceNumber);
  const auto code = static_cast<unsigned>(effective.code);
  // Only the held flag goes; the press count stays for GetJoyButtonPushed until it is reset.
  m_counters[slot][code] &= ~kCounterPushing;
  m_current[slot].buttons &= ~(uint64_t{1} << code);
}

void ZGLVirtualInput::PressOrRelease(const InputEvent& event, bool press) {
  if (press) {
    PressInputEvent(event);
  } else {
    ReleaseInputEvent(event);
  }
}

bool ZGLVirtualInput::GetInputEvent(InputEvent& out) {
  GlobalScope lock;
  if (m_queue.empty()) {
    return false;
  }
  out = m_queue.front();
  m_queue.erase(m_queue.begin());
  return true;
}

void ZGLVirtualInput::SetInputQueueLimit(unsigned limit) {
  GlobalScope lock;
  // A queue already longer than the new limit is cut at the next press, not here.
  m_nQueueLimit = limit;
}

void ZGLVirtualInput::FlushInputQueue() {
  GlobalScope lock;
  m_queue.clear();
}

unsigned ZGLVirtualInput::GetInputQueueCount() {
  GlobalScope lock;
  return static_cast<unsigned>(m_queue.size());
}

void ZGLVirtualInput::AddCommand(const char16_t* text, uint64_t param, uint64_t code, int priority,
                                 bool overwritable) {
  GlobalScope lock;
  const SSystem::SString command = text != nullptr ? text : u"";
  if (overwritable) {
    // A waiting command is reused only if it was added as overwritable too and has the same text.
    // It takes the new param and code but keeps its place and its old priority.
    for (Command& queued : m_commands) {
      if (queued.overwritable && queued.text == command) {
        queued.param = param;
        queued.code = code;
        return;
      }
    }
  }
  Command added;
  added.text = command;
  // The last component is what follows the final backslash, or the whole text when there is none.
  const int slash = command.FindLast(u'\\');
  added.lastComponent = slash >= 0 ? command.Middle(static_cast<unsigned>(slash) + 1) : command;
  added.param = param;
  added.code = code;
  added.priority = priority;
  added.overwritable = overwritable;
  // Inserts before the first command of lower priority, so equal priorities keep their order of
  // arrival: in a queue of 1, 0, 0, a new 1 goes second and a new 0 goes last. GetCommand can then
  // just take the front.
  const auto at = std::find_if(m_commands.begin(), m_commands.end(),
                               [priority](const Command& queued) { return queued.priority < priority; });
  m_commands.insert(at, added);
}

bool ZGLVirtualInput::GetCommand(Command& out) {
  GlobalScope lock;
  if (m_commands.empty()) {
    return false;
  }
  out = m_commands.front();
  m_commands.erase(m_commands.begin());
  return true;
}

void ZGLVirtualInput::FlushCommandQueue() {
  GlobalScope lock;
  m_commands.clear();
}

unsigned ZGLVirtualInput::GetCommandCount() {
  GlobalScope lock;
  return static_cast<unsigned>(m_commands.size());
}

// --- Joysticks.

int ZGLVirtualInput::CaptureJoySticks(void* window) {
  GlobalScope lock;
  // A repeated call while captured succeeds without using the window it is given.
  if (m_bCaptured) {
    return 0;
  }
  const int result = m_joystick.BeginCapture(window, kAllDevices);
  if (result == 0) {
    m_bCaptured = true;
    // Takes a first reading at once, which gives later polls a state to compare with.
    PollJoyStick();
  } else if (result == kCaptureWaiting) {
    // The capture is not usable yet; PollJoyStick checks for readiness and completes it.
    m_bCapturePending = true;
  }
  return result;
}

void ZGLVirtualInput::ReleaseJoySticks(void* window) {
  GlobalScope lock;
  if (m_bCaptured || m_bCapturePending) {
    m_joystick.ReleaseCapture(window);
  }
  m_bCaptured = false;
  m_bCapturePending = false;
}

void ZGLVirtualInput::PressJoyStickChanges(unsigned slot, const UI::JoyStickState& before,
                                           const UI::JoyStickState& now) {
  struct Crossing {
    bool was;
    bool is;
    int64_t code;
  };
  // Each axis is treated as two direction buttons. Moving x from 0.4 to 0.6 presses joyRight, and
  // a further move to 0.7 sends nothing because the threshold is not crossed again. A jump from
  // 0.6 to -0.7 presses joyLeft and releases joyRight in one pass.
  const Crossing crossings[] = {
      {before.x < -kStickThreshold, now.x < -kStickThreshold, joyLeft},
      {before.x > kStickThreshold, now.x > kStickThreshold, joyRight},
      {before.y < -kStickThreshold, now.y < -kStickThreshold, joyUp},
      {before.y > kStickThreshold, now.y > kStickThreshold, joyDown},
  };
  InputEvent event;
  event.device = deviceJoystick;
  event.deviceNumber = slot;
  for (const Crossing& crossing : crossings) {
    if (crossing.was != crossing.is) {
      event.code = crossing.code;
      PressOrRelease(event, crossing.is);
    }
  }
  // Only bits that differ send an event: from 0110 to 0011 the difference is 0101, so bit 0 is
  // pressed and bit 2 is released. The bit number is the joystick code.
  const uint64_t changed = before.buttons ^ now.buttons;
  for (int64_t bit = 0; bit < 64; ++bit) {
    if ((changed >> bit) & 1) {
      event.code = bit;
      PressOrRelease(event, ((now.buttons >> bit) & 1) != 0);
    }
  }
}

int ZGLVirtualInput::PollJoyStick() {
  GlobalScope lock;
  if (m_bCapturePending) {
    // A timeout of 0 tests readiness without blocking while the engine-wide lock is held.
    if (m_joystick.WaitReadyCapture(0) != 0) {
      return 1;
    }
    m_bCapturePending = false;
    m_bCaptured = true;
  }
  if (!m_bCaptured) {
    return 1;
  }
  uint32_t found = 0;
  for (unsigned i = 0; i < UI::ZGLJoyStick::kDevices; ++i) {
    UI::JoyStickState state{};
    if (m_joystick.PollJoyStick(&state, i) != 0) {
      // Marking the slot absent makes the next good reading a fresh start, not a comparison with a
      // state from before the gap.
      m_present[i] = false;
      continue;
    }
    // A device that was absent has no valid earlier state, so its first reading is only stored;
    // buttons already down at that moment send no press.
    if (m_present[i]) {
      const UI::JoyStickState before = m_previous[i];
      PressJoyStickChanges(i, before, state);
    }
    m_current[i] = state;
    // m_previous keeps the device's own reading apart from m_current, whose buttons
    // PressInputEvent and ReleaseInputEvent also change. Comparing against m_current would turn
    // mapped presses into false device changes.
    m_previous[i] = state;
    m_present[i] = true;
    found |= 1u << i;
  }
  m_nFoundMask = found;
  m_msecLastPoll = SSystem::CurrentMilliSec();
  return 0;
}

bool ZGLVirtualInput::GetJoyStickState(UI::JoyStickState* out, unsigned slot) {
  GlobalScope lock;
  if (slot >= kJoySlots) {
    return false;
  }
  // Polls here when the timer has fallen behind: a poll made at 100 ms still serves at 105 and is
  // renewed at 106.
  if (m_bCaptured && SSystem::CurrentMilliSec() - m_msecLastPoll > kPollIntervalMs) {
    PollJoyStick();
  }
  if (!m_present[slot]) {
    *out = UI::JoyStickState{};
    return false;
  }
  *out = m_current[slot];
  return true;
}

bool ZGLVirtualInput::GetAnalogJoyPosition(float out[4], unsigned slot) {
  UI::JoyStickState state{};
  // The state starts at zero and stays so for a slot out of range, so the four outputs are always
  // written and are 0 when no device is present.
  const bool present = GetJoyStickState(&state, slot);
  out[0] = state.x;
  out[1] = state.y;
  out[2] = state.z;
  out[3] = state.r;
  return present;
}

bool ZGLVirtualInput::IsJoyButtonPushing(uint64_t code, unsigned slot) {
  GlobalScope lock;
  // The range tests must come before the array access; a slot or code out of range reads as not
  // held.
  return slot < kJoySlots && code < kJoyCodes && (m_counters[slot][code] & kCounterPushing) != 0;
}

uint32_t ZGLVirtualInput::GetJoyButtonPushed(uint64_t code, unsigned slot) {
  GlobalScope lock;
  return slot < kJoySlots && code < kJoyCodes ? m_counters[slot][code] & ~kCounterPushing : 0;
}

void ZGLVirtualInput::ResetJoyButtonPushed(uint64_t code, unsigned slot) {
  GlobalScope lock;
  if (slot < kJoySlots && code < kJoyCodes) {
    // Clears the count but keeps the held flag, so a button that is down still reads as pushing.
    m_counters[slot][code] &= kCounterPushing;
  }
}

void ZGLVirtualInput::ResetAllJoyButtonPushed() {
  GlobalScope lock;
  for (auto& slot : m_counters) {
    std::fill(std::begin(slot), std::end(slot), 0u);
  }
}

// --- Window.

void ZGLVirtualInput::AttachPostListenerToWindow(ZGLWindowSprite* window) {
  if (window == nullptr) {
    return;
  }
  // The window is handed plain pointers to listeners that m_filter owns, so
  // DetachPostListenerFromWindow has to run before this object is destroyed.
  window->GetMouseInterfaceObject().SetListener(m_filter.GetMouseListener());
  window->GetKeyInterfaceObject().SetListener(m_filter.GetKeyListener());
  if (m_refWindow.Get() == nullptr) {
    // A window that died took its owned timer with it.
    m_pTimer = nullptr;
  }
  m_refWindow = static_cast<ZGLSprite*>(window);
  {
    window->Lock(__FILE__, __LINE__, -1);
    // Attaching again while the timer is still there adds no second one. The window's lock covers
    // the check and the insertion together.
    if (m_pTimer == nullptr) {
      m_pTimer = new PollingTimer(this);
      window->AddOwnedTimer(m_pTimer);
    }
    window->Unlock();
  }
  // Comes last, as the capture needs the window's handle. Its result is not used, so the listeners
  // and the timer stay in place even when no capture starts.
  CaptureJoySticks(window->GetWindowHandle());
}

void ZGLVirtualInput::DetachPostListenerFromWindow(ZGLWindowSprite* window) {
  if (window == nullptr) {
    return;
  }
  window->GetMouseInterfaceObject().SetListener(nullptr);
  window->GetKeyInterfaceObject().SetListener(nullptr);
  // The stored reference is dropped only if it is this window; detaching another one leaves it
  // alone.
  if (m_refWindow.Get() == static_cast<ZGLSprite*>(window)) {
    m_refWindow = nullptr;
  }
  window->Lock(__FILE__, __LINE__, -1);
  if (m_pTimer != nullptr) {
    window->RemoveTimer(m_pTimer);
    m_pTimer = nullptr;
  }
  window->Unlock();
  // The devices are released after the timer has been removed from the window, outside the
  // window's lock.
  ReleaseJoySticks(window->GetWindowHandle());
}

bool ZGLVirtualInput::PollingTimer::OnTimer(ZGLSprite*, int) {
  // The timer reaches its owner through a reference that can come back null; it then returns true
  // without polling, and false after each poll.
  ZGLVirtualInput* input = m_refInput.Get();
  if (input == nullptr) {
    return true;
  }
  input->PollJoyStick();
  return false;
}

// --- The input filter.

class ZGLVirtualInput::InputFilter::MouseFilter : public ZGLSpriteMouseListener {
 public:
  explicit MouseFilter(InputFilter* filter) : m_pFilter(filter) {}
  // Codes 1 and 2 are those of the names LButton and RButton, so assignments written with these
  // names match the events made here.
  bool OnLButtonDown(ZGLSprite*, double, double, uint64_t, uint64_t) override { return Button(1, true); }
  bool OnLButtonUp(ZGLSprite*, double, double, uint64_t, uint64_t) override { return Button(1, false); }
  bool OnRButtonDown(ZGLSprite*, double, double, uint64_t, uint64_t) override { return Button(2, true); }
  bool OnRButtonUp(ZGLSprite*, double, double, uint64_t, uint64_t) override { return Button(2, false); }
  bool OnMouseWheel(ZGLSprite*, int delta, double, double, uint64_t, uint64_t) override {
    return m_pFilter->OnWheel(delta);
  }

 private:
  bool Button(int64_t code, bool press) {
    InputEvent event;
    event.device = deviceMouse;
    event.code = code;
    // Position and modifier flags are not carried into the event, so a mouse assignment matches
    // whatever modifiers are down.
    return m_pFilter->ApplyRaw(event, press);
  }
  InputFilter* m_pFilter;
};

class ZGLVirtualInput::InputFilter::KeyFilter : public ZGLSpriteKeyListener {
 public:
  explicit KeyFilter(InputFilter* filter) : m_pFilter(filter) {}
  bool OnKeyDown(ZGLSprite*, uint64_t key, uint64_t flags) override { return Key(key, flags, true); }
  bool OnKeyUp(ZGLSprite*, uint64_t key, uint64_t flags) override { return Key(key, flags, false); }
  bool OnCommand(ZGLSprite*, const char16_t* text, uint64_t param, uint64_t code, int priority,
                 bool overwritable) override {
    return m_pFilter->OnCommand(text, param, code, priority, overwritable);
  }

 private:
  bool Key(uint64_t key, uint64_t flags, bool press) {
    InputEvent event;
    event.device = deviceKeyboard;
    // Joins the modifier bits of flags with the low 16 bits of key: flags 0x10000 with key 65
    // gives 0x10041. Other bits are masked out, as they would keep table entries from matching.
    event.code = static_cast<int64_t>((flags & kVirtualModifierMask) | (key & kVirtualKeyMask));
    return m_pFilter->ApplyRaw(event, press);
  }
  InputFilter* m_pFilter;
};

ZGLVirtualInput::InputFilter::InputFilter(ZGLVirtualInput* owner)
    : m_pOwner(owner), m_pMouse(std::make_unique<MouseFilter>(this)), m_pKey(std::make_unique<KeyFilter>(this)) {}

// Defined after both listener classes because the unique_ptr members need complete types to delete
// them.
ZGLVirtualInput::InputFilter::~InputFilter() = default;

ZGLSpriteMouseListener* ZGLVirtualInput::InputFilter::GetMouseListener() { return m_pMouse.get(); }

ZGLSpriteKeyListener* ZGLVirtualInput::InputFilter::GetKeyListener() { return m_pKey.get(); }

void ZGLVirtualInput::InputFilter::SetTarget(ZGLSprite* target) { m_refTarget.Attach(target); }

ZGLSprite* ZGLVirtualInput::InputFilter::GetTarget() const { return m_refTarget.Get(); }

bool ZGLVirtualInput::InputFilter::ApplyRaw(const InputEvent& event, bool press) {
  // True means that the prefilter consumed the event, and the owner then never sees it. Otherwise
  // the raw event goes to the owner and the listener reports it as not consumed.
  if (ApplyPrefilter(event, press)) {
    return true;
  }
  if (m_pOwner != nullptr) {
    m_pOwner->PressOrRelease(event, press);
  }
  return false;
}

bool ZGLVirtualInput::InputFilter::OnWheel(int delta) {
  if (delta == 0 || m_pOwner == nullptr) {
    return false;
  }
  InputEvent event;
  event.device = deviceMouse;
  // Only the sign of delta counts: each call is one step, however large the movement.
  event.code = delta < 0 ? kMouseWheelBack : kMouseWheelForward;
  m_pOwner->PressInputEvent(event);
  // A wheel step has no release of its own, so both are sent at once; a joystick button mapped to
  // it gains a count without staying held. The events go straight to the owner and do not pass the
  // prefilter.
  m_pOwner->ReleaseInputEvent(event);
  return false;
}

bool ZGLVirtualInput::InputFilter::OnCommand(const char16_t* text, uint64_t param, uint64_t code, int priority,
                                            bool overwritable) {
  InputEvent event;
  event.device = deviceCommand;
  event.name = text != nullptr ? text : u"";
  if (ApplyPrefilter(event, true)) {
    // A command has no release of its own either; without this call, a key assigned to it would
    // stay down on the target.
    ApplyPrefilter(event, false);
    return true;
  }
  if (m_pOwner == nullptr) {
    return false;
  }
  // This command asks for a poll at once and is not put in the queue.
  if (event.name == u"ID_WINDOW_POLL_JOY_STICK") {
    m_pOwner->PollJoyStick();
  } else {
    m_pOwner->AddCommand(text, param, code, priority, overwritable);
  }
  return true;
}

bool ZGLVirtualInput::InputFilter::ApplyPrefilter(const InputEvent& event, bool press) {
  InputEvent output;
  {
    // The lock covers only the lookup, which copies the result into output. The block ends before
    // the target's handlers are called, so this method does not hold the table lock while they
    // run.
    GlobalScope lock;
    if (!m_prefilter.Map(event, output)) {
      return false;
    }
  }
  ZGLSprite* target = m_refTarget.Get();
  switch (output.device) {
    case deviceKeyboard:
      // With nobody to receive the key the event counts as not consumed, and the raw one can still
      // go to the owner.
      if (target == nullptr) {
        return false;
      }
      if (press) {
        // The code's low 32 bits are the key and its high 32 bits the flags: 0x100000041 arrives
        // as key 0x41 with flags 1.
        target->OnKeyDown(static_cast<uint64_t>(output.code) & 0xFFFFFFFFu, static_cast<uint64_t>(output.code) >> 32);
      } else {
        target->OnKeyUp(static_cast<uint64_t>(output.code) & 0xFFFFFFFFu, static_cast<uint64_t>(output.code) >> 32);
      }
      return true;
    case deviceCommand:
    case deviceSignal:
      if (target == nullptr) {
        return false;
      }
      // The target is told only on the press, but the release is consumed as well. A signal goes
      // out overwritable with priority 1, a plain command with priority 0 and not overwritable.
      if (press) {
        const bool signal = output.device == deviceSignal;
        target->OnCommand(output.name, 0, 0, signal ? 1 : 0, signal);
      }
      return true;
    case deviceJoystick: {
      if (m_pOwner != nullptr) {
        m_pOwner->PressOrRelease(output, press);
        // Returning false after updating the joystick state lets the raw event go on to the owner
        // too.
        return false;
      }
      // Without an owner only the four directions can be delivered, as arrow keys: code 0 becomes
      // 38 and code 3 becomes 39. The range test also guards the array index.
      if (target == nullptr || output.code < 0 || output.code > joyRight) {
        return false;
      }
      static const int64_t kArrows[] = {kKeyArrowUp, kKeyArrowDown, kKeyArrowLeft, kKeyArrowRight};
      const auto key = static_cast<uint64_t>(kArrows[output.code]);
      if (press) {
        target->OnKeyDown(key, 0);
      } else {
        target->OnKeyUp(key, 0);
      }
      return true;
    }
    default:
      // A mouse event as output is not delivered to the target; the raw event goes on as if
      // unassigned.
      return false;
  }
}

}  // namespace ZorvikGL
