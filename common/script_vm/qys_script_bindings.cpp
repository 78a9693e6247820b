// The script host's binding tables.
#include "common/script_vm/qys_script_bindings.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace QYSZorvik2 {

namespace {

// Maps names to functions in a vector kept sorted by name, so that adding and looking up both use
// a binary search under the table's lock. Natives and constructors have a table each; the free
// functions below pass their entries and names on to the right one. Find returns the function
// pointer by value, so a caller holds nothing of the table once the lock is released.
template <class Function>
class BindingTable {
 public:
  void Register(const char16_t* name, Function function) {
    if (name == nullptr) {
      return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    std::u16string key(name);
    // This is the first entry not less than the key: the entry of that name, or the place where an
    // insertion keeps the order. With "A" and "C" held, "B" finds "C" and goes in before it.
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key, LessThan);
    if (at != m_entries.end() && at->first == key) {
      at->second = function;
    } else {
      m_entries.insert(at, {std::move(key), function});
    }
  }

  Function Find(const char16_t* name) {
    if (name == nullptr) {
      return nullptr;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    const std::u16string key(name);
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), key, LessThan);
    return at != m_entries.end() && at->first == key ? at->second : nullptr;
  }

  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.clear();
  }

 private:
  using Entry = std::pair<std::u16string, Function>;
  // char16_t compares as an unsigned 16-bit unit.
  static bool LessThan(const Entry& entry, const std::u16string& key) { return entry.first < key; }

  std::mutex m_lock;
  std::vector<Entry> m_entries;
};

BindingTable<QYSZorvik2Processor::SysCallFunction>& NativeBindings() {
  // Made on first use and never deleted, so a lookup during static destruction at exit still finds
  // a table.
  static auto* table = new BindingTable<QYSZorvik2Processor::SysCallFunction>;
  return *table;
}

BindingTable<BoundConstructor>& ConstructorBindings() {
  static auto* table = new BindingTable<BoundConstructor>;
  return *table;
}

}  // namespace

void RegisterNativeBindings(const NATIVE_BINDING* entries, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    NativeBindings().Register(entries[i].name, entries[i].function);
  }
}

void RegisterConstructorBindings(const CONSTRUCTOR_BINDING* entries, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    ConstructorBindings().Register(entries[i].name, entries[i].function);
  }
}

void RemoveAllBindings() {
  // Each table is cleared under its own lock, so a lookup in between may miss a native and still
  // find a constructor.
  NativeBindings().Clear();
  ConstructorBindings().Clear();
}

QYSZorvik2Processor::SysCallFunction FindNativeBinding(const char16_t* name) {
  return NativeBindings().Find(name);
}

BoundConstructor FindConstructorBinding(const char16_t* name) {
  return ConstructorBindings().Find(name);
}

}  // namespace QYSZorvik2
