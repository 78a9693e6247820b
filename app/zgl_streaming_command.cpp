// Splitting a command line into its word and arguments.
#include "app/zgl_streaming_command.h"

#include "common/system/s_string_parser.h"

namespace ZorvikGL {

using SSystem::SString;
using SSystem::SStringParser;

namespace {

// Stores key -> value, replacing an earlier value of the key.
void StoreArgument(StreamingCommandArguments& arguments, const SString& key, const SString& value) {
  const int index = arguments.Find(key);
  if (index >= 0) {
    arguments.GetValueAt(static_cast<unsigned>(index)) = value;
    return;
  }
  arguments.Insert(key, value);
}

// After a token: "=", then the value; false (nothing read past the spaces)
// when no "=" follows or only spaces follow it.
bool ReadValue(SStringParser& parser, SString& value) {
  if (!parser.PassSpace() || parser.CurrentCharacter() != u'=') {
    return false;
  }
  parser.SetIndex(parser.GetIndex() + 1);
  if (!parser.PassSpace()) {
    return false;
  }
  const unsigned start = parser.GetIndex();
  parser.PassString();
  parser.SubStringFrom(value, start);
  return true;
}

}  // namespace

bool ParseStreamingCommand(const SString& line, SString& word,
                           StreamingCommandArguments& arguments) {
  word.Empty();
  arguments.RemoveAll();
  SStringParser parser;
  parser.AttachString(line.GetString(), static_cast<int>(line.GetLength()));
  if (!parser.PassSpace()) {
    return false;
  }
  const unsigned start = parser.GetIndex();
  parser.PassString();
  parser.SubStringFrom(word, start);
  while (parser.PassSpace()) {
    int type = SStringParser::tokenInvalid;
    const SString key = parser.GetToken(&type);
    SString value;
    if (type == SStringParser::tokenNormal && ReadValue(parser, value)) {
      StoreArgument(arguments, key, value);
    }
  }
  return true;
}

int32_t GetCommandInteger(const StreamingCommandArguments& arguments, const char16_t* key,
                          int32_t fallback) {
  const int index = arguments.Find(key);
  if (index < 0) {
    return fallback;
  }
  const int64_t value = arguments.GetValueAt(static_cast<unsigned>(index)).AsInteger(10, true);
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

int ParseCoefficientLine(const SString& line, int16_t* values, int capacity) {
  SStringParser parser;
  parser.AttachString(line.GetString(), static_cast<int>(line.GetLength()));
  int count = 0;
  while (count < capacity && parser.PassSpace()) {
    const int type = parser.IsNextNumber();
    if (type == SStringParser::numberInvalid) {
      break;
    }
    values[count++] = static_cast<int16_t>(parser.NextInteger(type));
  }
  return count;
}

}  // namespace ZorvikGL
