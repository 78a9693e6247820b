// Reads arbitrary bytes as the stored data of an edit sprite or of a
// line-number column: the first byte picks the way, as a whole object record
// (any class the record names) or as the object's own data read into an edit
// or a column that already has a text. A read that fails must leave that text
// as it was; whatever reads is written out and read back to the same bytes
// from the first round, then edited
// by keys, characters, search, clipboard commands and undo, which must keep
// the text's length in step with what was typed and removed; the edit's
// laid-out lines must stay in order inside the text, with a cell for the
// caret, through clicks, drags, hit tests and scrolling; a column is sized,
// drawn and must follow its edit's line count.
//
// Seeds: run with ZORVIK_WRITE_EDIT_SEEDS=<folder> set and it writes the
// edits it builds into that folder and ends (fuzz/corpus/sprite_edit_data
// was made so).
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit_column.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit_line_image.h"
#include "sprite_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace ZorvikGL;

const char16_t kKept[] = u"kept\r\ntext";

using ZorvikFuzz::WrittenBytes;

std::unique_ptr<ZGLSpriteEdit> MakeEdit() {
  auto edit = std::make_unique<ZGLSpriteEdit>();
  edit->CreateBuffer(160, 60, 0, 32, 0, false, false, 0);
  ZGLSpriteEdit::EditStyle style;
  style.text.font = {0, 12, u"DejaVu Sans"};
  style.flags |= ZGLSpriteEdit::flagAutoIndent | ZGLSpriteEdit::flagMultiLineTab;
  edit->SetEditStyle(style);
  edit->SetText(kKept);
  return edit;
}

// The selection invariants and a line table that starts each line.
void CheckModel(ZGLSpriteEdit& edit) {
  const SSystem::SString text = edit.GetText();
  unsigned start = 0;
  unsigned end = 0;
  edit.GetSelection(&start, &end);
  FUZZ_CHECK(start <= end && end <= text.GetLength());
  const unsigned caret = edit.GetCaretPosition();
  FUZZ_CHECK(caret == start || caret == end);
  FUZZ_CHECK(edit.GetLineStart(0) == 0);
  for (unsigned i = 1; i < edit.GetLineCount(); ++i) {
    const unsigned at = edit.GetLineStart(i);
    FUZZ_CHECK(at > edit.GetLineStart(i - 1) && at <= text.GetLength());
    FUZZ_CHECK(text[at - 1] == u'\r' || text[at - 1] == u'\n');
  }
}

// The cached blocks follow one another inside the text, each with a cell
// and a back colour per unit laid out.
void CheckLayout(ZGLSpriteEdit& edit) {
  const unsigned length = edit.GetTextLength();
  unsigned end = 0;
  for (const auto& block : edit.GetLineCache()) {
    FUZZ_CHECK(block->m_nStart >= end && block->GetEnd() <= length);
    FUZZ_CHECK(block->m_arrayBackColors.size() == block->m_arrayLetters.size());
    end = block->GetEnd();
  }
}

void ExerciseView(ZGLSpriteEdit& edit) {
  CheckLayout(edit);
  ZGLImageRect caret{};
  edit.GetCaretRect(&caret);
  const double points[][2] = {{0, 0}, {5, 5}, {1e6, 3}, {-4, 30}, {40, 1e6}};
  for (const auto& point : points) {
    const int64_t hit = edit.HitTestIndex(point[0], point[1]);
    FUZZ_CHECK(hit >= -1 && hit <= static_cast<int64_t>(edit.GetTextLength()));
  }
  edit.OnLButtonDown(10, 10, 0, 0);
  edit.OnMouseMove(1e6, 1e6, 0, 0);
  edit.OnLButtonUp(1e6, 1e6, 0, 0);
  edit.OnLButtonDblClk(3, 3, 0, 0);
  edit.OnLButtonUp(3, 3, 0, 0);
  CheckModel(edit);
  for (int rows : {3, -1, 40, -80}) {
    edit.ScrollLines(rows);
    CheckLayout(edit);
  }
  edit.GetLineRowCount(0);
  edit.EnsureVisible(edit.GetTextLength());
  CheckLayout(edit);
}

std::unique_ptr<ZGLObject> ReadBack(const std::vector<uint8_t>& bytes) {
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  return std::unique_ptr<ZGLObject>(ZGLObject::ReadObjectFromStream(&file));
}

// What object writes reads back to the same bytes from the first round.
void CheckRoundTrip(ZGLObject* object) {
  const std::vector<uint8_t> once = WrittenBytes(object, true);
  std::unique_ptr<ZGLObject> copy = ReadBack(once);
  FUZZ_CHECK(copy != nullptr);
  FUZZ_CHECK_SAME_BYTES(once, WrittenBytes(copy.get(), true));
}

void Exercise(ZGLSpriteEdit& edit) {
  CheckRoundTrip(&edit);
  CheckModel(edit);
  const SSystem::SString before = edit.GetText();
  static const uint64_t kKeys[] = {0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x21, 0x22, 0x09, 0x0D, 0x08, 0x2E};
  for (uint64_t key : kKeys) {
    edit.OnKeyDown(key, 0);
    edit.OnKeyDown(key, 0x100000);
    edit.OnKeyDown(key, 0x200000);
    CheckModel(edit);
  }
  edit.OnChar(u'x');
  edit.FindNext(u"t", ZGLSpriteEdit::findWholeWord);
  edit.FindNext(u"e", ZGLSpriteEdit::findBackward | ZGLSpriteEdit::findNoCase);
  edit.OnKeyDown('C', 0x200000);
  edit.OnKeyDown('V', 0x200000);
  edit.OnKeyDown('A', 0x200000);
  edit.OnKeyDown('X', 0x200000);
  CheckModel(edit);
  while (edit.CanUndo()) {
    edit.Undo();
  }
  // Every step undone gives back the text as it was read, unless the edit
  // is read-only (then nothing changed it).
  FUZZ_CHECK(edit.GetText() == before);
  edit.FrameUpdate(16);
  edit.OnMouseWheel(-120, 0, 0, 0, 0);
  edit.OnMouseWheel(240, 0, 0, 0, 0);
  ExerciseView(edit);
}

void ExerciseColumn(ZGLSpriteEditColumn& column) {
  CheckRoundTrip(&column);
  column.SetColumnSize(160, 90);
  column.UpdateChildBuffers(ZGLSprite::viewMono);
  if (ZGLSpriteEdit* edit = column.GetEdit()) {
    Exercise(*edit);
    FUZZ_CHECK(column.GetLaidOutLineCount() == edit->GetLineCount());
    column.UpdateChildBuffers(ZGLSprite::viewMono);
  }
  column.DetachEdit();
}

void ReadRecord(uint8_t* bytes, unsigned length) {
  SSystem::SMemoryReferenceFile file(bytes, length);
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&file));
  FUZZ_CHECK(file.GetPosition() <= length);
  if (auto* column = vkl_cast<ZGLSpriteEditColumn>(object.get())) {
    ExerciseColumn(*column);
  } else if (auto* edit = vkl_cast<ZGLSpriteEdit>(object.get())) {
    Exercise(*edit);
  }
}

std::unique_ptr<ZGLSpriteEditColumn> MakeColumn() {
  auto column = std::make_unique<ZGLSpriteEditColumn>();
  ZGLSpriteEditColumn::ColumnStyle style;
  style.font = {0, 12, u"DejaVu Sans"};
  style.marginLeft = 2;
  column->SetColumnStyle(style);
  column->AttachEdit(MakeEdit().release(), true);
  column->SetColumnSize(120, 60);
  return column;
}

// Stored data that fails in the column's own part has replaced the
// children already: the edit is then gone, never left dangling.
void ReadIntoColumn(uint8_t* bytes, unsigned length) {
  std::unique_ptr<ZGLSpriteEditColumn> column = MakeColumn();
  SSystem::SMemoryReferenceFile file(bytes, length);
  if (column->ReadObject(&file) != 0) {
    FUZZ_CHECK(column->GetEdit() == nullptr || column->GetEdit()->GetText() == kKept);
    return;
  }
  ExerciseColumn(*column);
}

void ReadInto(uint8_t* bytes, unsigned length) {
  std::unique_ptr<ZGLSpriteEdit> edit = MakeEdit();
  SSystem::SMemoryReferenceFile file(bytes, length);
  if (edit->ReadObject(&file) != 0) {
    FUZZ_CHECK(edit->GetText() == kKept);
    return;
  }
  Exercise(*edit);
}

void WriteSeeds(const char* folder) {
  int index = 0;
  auto seed = [&](uint8_t mode, const std::vector<uint8_t>& bytes) {
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(index++), std::ios::binary);
    out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  static const char16_t* const kTexts[] = {u"", u"one line", u"\tab cd\r\n\tef\rgh\n", u"\u3042\u3044 \uFF21."};
  for (const char16_t* text : kTexts) {
    std::unique_ptr<ZGLSpriteEdit> edit = MakeEdit();
    edit->SetText(text);
    edit->SetPromptText(u"prompt");
    seed(0, WrittenBytes(edit.get(), true));
    seed(1, WrittenBytes(edit.get(), false));
  }
  for (const char16_t* text : kTexts) {
    std::unique_ptr<ZGLSpriteEditColumn> column = MakeColumn();
    column->GetEdit()->SetText(text);
    seed(2, WrittenBytes(column.get(), true));
    seed(3, WrittenBytes(column.get(), false));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __lsan_disable();
  ZorvikGL::Initialize();
  // The font configuration's own blocks, made on first use, live on.
  MakeColumn();
  __lsan_enable();
  if (const char* folder = std::getenv("ZORVIK_WRITE_EDIT_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x10000) {
    return 0;
  }
  auto* bytes = const_cast<uint8_t*>(data + 1);
  const unsigned length = static_cast<unsigned>(size - 1);
  switch (data[0] % 4) {
    case 0:
    case 2:
      ReadRecord(bytes, length);
      break;
    case 1:
      ReadInto(bytes, length);
      break;
    default:
      ReadIntoColumn(bytes, length);
      break;
  }
  return 0;
}
