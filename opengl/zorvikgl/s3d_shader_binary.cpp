// Program binaries: one record of the cache file (little-endian), and the
// options that describe a binary's variant.
#include "opengl/zorvikgl/s3d_shader_binary.h"

#include <cstdio>
#include <cstring>

#include "common/system/s_file_interface.h"

namespace ZorvikGL {

// Turns one cached program into a file record and back, and keeps its variant options in two
// forms: a table for lookups and a flat text for the file. Read fills the arrays and parses the
// text into the table; SetOption changes only the table and marks the text stale, and Write
// rebuilds a stale text before it measures it. A record is four 32-bit lengths followed by name,
// header, program and option text. Lifetime is an atomic reference count, so a binary is given up
// through Release and not deleted directly.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the cache file's integers and UTF-16 units are read in place");

VKL_IMPLEMENT_RUNTIME_CLASS(S3DShaderBinary, "ZorvikGL::S3DShaderBinary", VKLObject)

namespace {

// Records are read in pieces of this size, so that what a record claims is
// allocated only as its bytes arrive.
constexpr unsigned kBinaryReadPiece = 0x10000;

// False on the first short read, with the bytes before it already stored. A length of 150000 is
// read as 65536, 65536 and 18928 bytes.
bool ReadShaderBinaryBytes(SSystem::SFileInterface* file, uint8_t* out, uint64_t length) {
  while (length > 0) {
    const auto piece = static_cast<unsigned>(length < kBinaryReadPiece ? length : kBinaryReadPiece);
    if (file->Read(out, piece) != piece) {
      return false;
    }
    out += piece;
    length -= piece;
  }
  return true;
}

// Grows the array one piece ahead of the data, so a large count in a short file fails before its
// full size is allocated. For char16_t a piece is 32768 units, so a count of 100000 takes three
// full pieces and one of 1696.
template <class T>
bool ReadShaderBinaryField(SSystem::SFileInterface* file, SSystem::SArray<T>& out, uint32_t count) {
  out.SetLength(0);
  uint32_t done = 0;
  while (done < count) {
    const uint32_t piece = count - done < kBinaryReadPiece / sizeof(T) ? count - done : kBinaryReadPiece / sizeof(T);
    out.SetLength(done + piece);
    // GetData is asked again on each round because SetLength may have moved the storage.
    if (!ReadShaderBinaryBytes(file, reinterpret_cast<uint8_t*>(out.GetData() + done), uint64_t{piece} * sizeof(T))) {
      return false;
    }
    done += piece;
  }
  return true;
}

bool WriteShaderBinaryBytes(SSystem::SOutputStream* file, const void* data, uint64_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const auto piece = static_cast<unsigned>(length < kBinaryReadPiece ? length : kBinaryReadPiece);
    if (file->Write(bytes, piece) != piece) {
      return false;
    }
    bytes += piece;
    length -= piece;
  }
  return true;
}

}  // namespace

// Relaxed order is enough, since whoever adds a reference already holds one or the lock that
// protects one.
void S3DShaderBinary::AddRef() { __atomic_add_fetch(&m_nReferences, 1, __ATOMIC_RELAXED); }

void S3DShaderBinary::Release() {
  // Acquire-release order lets the thread that drops the last reference see the other threads'
  // writes before it deletes.
  if (__atomic_sub_fetch(&m_nReferences, 1, __ATOMIC_ACQ_REL) == 0) {
    delete this;
  }
}

void S3DShaderBinary::SetOption(const char16_t* name, int64_t value) {
  // Marks m_arrayOptionText as stale, so the next Write rebuilds it from the table.
  m_bOptionsChanged = 1;
  int index = m_options.Find(name);
  if (index < 0) {
    index = static_cast<int>(m_options.Insert(name, new SSystem::SString));
  }
  // The longest value, -9223372036854775808, takes 20 characters and a terminator, so 24 bytes
  // hold any int64_t.
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  *m_options.GetValueAt(static_cast<unsigned>(index)) = text;
}

const SSystem::SString* S3DShaderBinary::GetOption(const char16_t* name) const {
  const int index = m_options.Find(name);
  return index < 0 ? nullptr : m_options.GetValueAt(static_cast<unsigned>(index));
}

uint32_t S3DShaderBinary::GetKind() const {
  uint32_t kind = 0;
  if (m_arrayHeader.GetLength() != 0) {
    // A header shorter than four bytes fills only the low bytes of the word: the single byte 01
    // gives kind 1.
    std::memcpy(&kind, m_arrayHeader.GetData(),
                m_arrayHeader.GetLength() < sizeof kind ? m_arrayHeader.GetLength() : sizeof kind);
  }
  return kind;
}

int S3DShaderBinary::Read(SSystem::SFileInterface* file) {
  uint32_t head[4];
  if (file == nullptr || !ReadShaderBinaryBytes(file, reinterpret_cast<uint8_t*>(head), kHeadBytes)) {
    return 1;
  }
  // The name and header may not be empty, while the program and option text may.
  if (head[0] == 0 || head[1] == 0) {
    return 1;
  }
  for (uint32_t length : head) {
    if (length >= kLengthLimit) {
      return 1;
    }
  }
  // A file that knows its length refuses a record longer than what is left.
  const uint64_t need = 2 * uint64_t{head[0]} + head[1] + head[2] + 2 * uint64_t{head[3]};
  // The position is compared first because the subtraction is unsigned and would wrap. Lengths 10,
  // 8, 1000 and 6 need 20 + 8 + 1000 + 12 = 1040 bytes, so 1039 remaining bytes are refused.
  if (file->IsSeekable() && (file->GetPosition() > file->GetLength() || need > file->GetLength() - file->GetPosition())) {
    return 1;
  }
  SSystem::SArray<char16_t> name;
  // The calls follow the order of the fields in the file. A failure can leave the arrays partly
  // replaced while the name and option table are still the old ones, so the binary should then be
  // dropped, as the library's Load does.
  if (!ReadShaderBinaryField(file, name, head[0]) || !ReadShaderBinaryField(file, m_arrayHeader, head[1]) ||
      !ReadShaderBinaryField(file, m_arrayProgram, head[2]) ||
      !ReadShaderBinaryField(file, m_arrayOptionText, head[3])) {
    return 1;
  }
  m_strName.Assign(name.GetData(), static_cast<int>(name.GetLength()));
  ParseOptionText();
  return 0;
}

// The text is a run of name, 0, value, 0. For the units A 0 1 2 0 the name ends at 1, the value
// spans 2 to 4, and position 5 ends the loop. A last name without a terminator gets an empty
// value.
void S3DShaderBinary::ParseOptionText() {
  m_bOptionsChanged = 0;
  m_options.RemoveAll();
  const char16_t* text = m_arrayOptionText.GetData();
  const unsigned length = m_arrayOptionText.GetLength();
  auto field_end = [&](unsigned from) {
    while (from < length && text[from] != 0) {
      ++from;
    }
    return from;
  };
  unsigned position = 0;
  while (position < length) {
    const unsigned nameEnd = field_end(position);
    const unsigned valueStart = nameEnd < length ? nameEnd + 1 : length;
    const unsigned valueEnd = field_end(valueStart);
    SSystem::SString name(text + position, static_cast<int>(nameEnd - position));
    auto* value = new SSystem::SString(text + valueStart, static_cast<int>(valueEnd - valueStart));
    const int index = m_options.Find(name);
    if (index >= 0) {
      // The table holds bare pointers, so the old value is deleted before its slot is reused. The
      // last of several equal names wins.
      delete m_options.GetValueAt(static_cast<unsigned>(index));
      m_options.GetValueAt(static_cast<unsigned>(index)) = value;
    } else {
      m_options.Insert(name, value);
    }
    position = valueEnd + 1;
  }
}

// Writes the form ParseOptionText reads, with a 0 after the last value too. Entries without a
// value string are left out.
void S3DShaderBinary::BuildOptionText() {
  m_arrayOptionText.SetLength(0);
  for (unsigned i = 0; i < m_options.GetLength(); ++i) {
    const SSystem::SString* value = m_options.GetValueAt(i);
    if (value == nullptr) {
      continue;
    }
    const SSystem::SString& name = m_options.GetKeyAt(i);
    for (char16_t unit : name) {
      m_arrayOptionText.Add(unit);
    }
    m_arrayOptionText.Add(0);
    for (char16_t unit : *value) {
      m_arrayOptionText.Add(unit);
    }
    m_arrayOptionText.Add(0);
  }
  m_bOptionsChanged = 0;
}

int S3DShaderBinary::Write(SSystem::SOutputStream* file) {
  // Must come before the head is filled, because head[3] is the length of the rebuilt text.
  if (m_bOptionsChanged != 0) {
    BuildOptionText();
  }
  // The name and option text are counted in UTF-16 units, the header and program in bytes, which
  // is why only the first two are doubled below.
  const uint32_t head[4] = {m_strName.GetLength(), m_arrayHeader.GetLength(), m_arrayProgram.GetLength(),
                            m_arrayOptionText.GetLength()};
  if (file == nullptr || !WriteShaderBinaryBytes(file, head, kHeadBytes)) {
    return 1;
  }
  WriteShaderBinaryBytes(file, m_strName.GetString(), 2 * uint64_t{head[0]});
  WriteShaderBinaryBytes(file, m_arrayHeader.GetData(), head[1]);
  WriteShaderBinaryBytes(file, m_arrayProgram.GetData(), head[2]);
  WriteShaderBinaryBytes(file, m_arrayOptionText.GetData(), 2 * uint64_t{head[3]});
  return 0;
}

}  // namespace ZorvikGL
