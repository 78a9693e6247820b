// ZorvikGL::ZGLSpriteEdit: the text model (lines, selection, editing,
// undo, filter, word classes, search).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"
#include "common/zorvikglx/sprite/zglx_ui_clipboard.h"

namespace ZorvikGL {

// Holds the edited text as one buffer of char16_t units beside a sorted table of line starts, and
// makes each edit through SpliceText, which repairs the table and the display start in the same
// step. The commands run DeleteSelection or ReplaceSelection, which fill an UndoRecord that
// PushUndo stores. Undoing a record runs ReplaceSelection again and yields the inverse record for
// the opposite list. Ranges are half open, with the end one past the last unit. Methods call each
// other while holding AutoLock, so the lock has to allow nesting on one thread.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteEdit::UndoObject, "ZGLSpriteEdit::UndoObject", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSpriteEdit::UndoRecord, "ZGLSpriteEdit::UndoRecord", ZGLSpriteEdit::UndoObject)

namespace {

bool IsLineEndUnit(char16_t unit) { return unit == u'\r' || unit == u'\n'; }

// Appends the start of every line that begins after a line end found from
// from on (CR LF ends one line), up to the start last; text holds length units.
void ScanLineStarts(const char16_t* text, uint64_t from, uint64_t length, uint64_t last, std::vector<uint32_t>& out) {
  // A line end at i makes a start at i + 1, so i < last admits starts up to last itself. The scan
  // must not begin on the LF of a CR LF pair, or that LF would count as a line end of its own.
  for (uint64_t i = from; i < length && i < last; ++i) {
    if (!IsLineEndUnit(text[i])) {
      continue;
    }
    if (text[i] == u'\r' && i + 1 < length && text[i + 1] == u'\n') {
      ++i;
    }
    // Skipping the LF can carry the start past last. In "a\r\nb" with last 2, the CR at 1 passes
    // the loop test but the next line starts at 3, an entry UpdateLineTable has already kept;
    // adding it here would put it in the table twice.
    if (i + 1 > last) {
      break;
    }
    // A line end that closes the text records a start equal to length: "a\n" has the starts 0 and
    // 2, the second being an empty last line.
    out.push_back(static_cast<uint32_t>(i + 1));
  }
}

bool IsAsciiDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

bool IsAsciiLetter(char16_t unit) { return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z'); }

char16_t FoldAscii(char16_t unit) { return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit; }

unsigned TextLength(const char16_t* text) {
  unsigned length = 0;
  while (text != nullptr && text[length] != 0) {
    ++length;
  }
  return length;
}

// Drops the oldest entries while the list holds more than maxEntries or its
// texts more than kMaxEditUndoBytes; bytes follows what stays.
void TrimEditList(ZGLSpriteEdit::EditList& list, size_t& bytes, size_t maxEntries) {
  size_t drop = 0;
  // A single entry whose text exceeds the byte cap is dropped as well, which leaves the list
  // empty. bytes must equal the sum of the entries' held sizes, since it is unsigned and only
  // subtracted from here.
  while (drop < list.size() && (list.size() - drop > maxEntries || bytes > SSystem::kMaxEditUndoBytes)) {
    bytes -= list[drop]->GetHeldBytes();
    ++drop;
  }
  list.erase(list.begin(), list.begin() + static_cast<ptrdiff_t>(drop));
}

}  // namespace

// --- Undo records.

ZGLSpriteEdit::UndoObject* ZGLSpriteEdit::UndoRecord::Undo(ZGLSpriteEdit* edit) {
  // m_nStart to m_nEnd is where the edit's new text now stands, and m_strRemoved is what stood
  // there before. After typing "xy" over "abc" at 4 the record is 4 to 6 with "abc"; undoing it
  // selects 4 to 6, inserts "abc" and fills the inverse with 4 to 7 and "xy". The caller owns the
  // returned inverse.
  auto* inverse = new UndoRecord;
  edit->SetSelection(m_nStart, m_nEnd);
  edit->ReplaceSelection(m_strRemoved.GetString(), m_strRemoved.GetLength(), inverse);
  edit->NotifyChangeText();
  return inverse;
}

// --- Lines.

void ZGLSpriteEdit::RebuildLineTable() {
  // Entry 0 is present even for empty text, so the first line can be looked up without a check and
  // the line count is at least 1.
  m_arrayLines.assign(1, 0);
  ScanLineStarts(m_strText.GetString(), 0, m_strText.GetLength(), UINT64_MAX, m_arrayLines);
}

// Entries up to the line holding start - 1 keep their place: a line start
// depends only on the units before it. Entries past oldEnd + 2 depend only
// on the unchanged units behind the change (an LF there can pair with a CR
// at oldEnd at most), so they move by the change in length; the lines in
// between are scanned again.
void ZGLSpriteEdit::UpdateLineTable(unsigned start, unsigned oldEnd, unsigned newEnd) {
  // The unit before the change matters because a CR there can pair with a new LF. Inserting "\n"
  // at 2 in "a\rb" must turn the starts 0, 2 into 0, 3; scanning only from the line at 2 would
  // leave the stale start. At start 0, start - 1 would wrap, hence the separate case.
  const auto first = start == 0 ? m_arrayLines.begin()
                                : std::upper_bound(m_arrayLines.begin(), m_arrayLines.end(), start - 1) - 1;
  // The sum is 64-bit so that it cannot wrap near the top of the range. first is never past start,
  // so it lies before kept and the erase range below is valid.
  const auto kept = std::upper_bound(m_arrayLines.begin(), m_arrayLines.end(), uint64_t{oldEnd} + 2,
                                     [](uint64_t value, uint32_t entry) { return value < entry; });
  // Signed, because a deletion moves the later starts down: removing 10 to 14 gives -4.
  const int64_t delta = int64_t{newEnd} - int64_t{oldEnd};
  // The shift has to come before the erase, which invalidates kept.
  for (auto entry = kept; entry != m_arrayLines.end(); ++entry) {
    *entry = static_cast<uint32_t>(*entry + delta);
  }
  std::vector<uint32_t> found;
  ScanLineStarts(m_strText.GetString(), *first, m_strText.GetLength(), uint64_t{newEnd} + 2, found);
  const auto from = m_arrayLines.erase(first + 1, kept);
  m_arrayLines.insert(from, found.begin(), found.end());
}

// In place, growing the buffer by half again when it is full, so that a
// run of typed units costs no copy of the text each.
void ZGLSpriteEdit::SpliceText(unsigned start, unsigned end, const char16_t* text, unsigned length) {
  // Text taken from this very buffer would be moved or overwritten by the steps below, so it is
  // copied first and the call repeated with the copy.
  const char16_t* buffer = m_strText.GetString();
  if (length != 0 && text >= buffer && text < buffer + m_strText.GetLength()) {
    const SSystem::SString copy(text, static_cast<int>(length));
    SpliceText(start, end, copy.GetString(), length);
    return;
  }
  const unsigned oldLength = m_strText.GetLength();
  const unsigned total = oldLength - (end - start) + length;
  // The display start is worked out while the table still describes the old text; after
  // UpdateLineTable the same entry may mean another place.
  const unsigned display = m_arrayLines[m_nFirstLine] + m_nDisplayOffset;
  if (total >= m_strText.GetLimit()) {
    const uint64_t grown = std::max<uint64_t>(total, uint64_t{m_strText.GetLimit()} + m_strText.GetLimit() / 2);
    m_strText.Reserve(static_cast<unsigned>(std::min<uint64_t>(grown, UINT32_MAX - 1)));
  }
  // Fetched only after Reserve, since growing can move the buffer and make earlier pointers stale.
  char16_t* units = m_strText.GetBuffer(total);
  // The tail moves before the new units go in, or they would overwrite it, and memmove is needed
  // because its old and new places can overlap. Replacing 1 to 3 of "abcdef" with "XYZ" moves
  // "def" from 3 to 4 and then fills 1 to 4, giving "aXYZdef".
  std::memmove(units + start + length, units + end, sizeof(char16_t) * (oldLength - end));
  if (length != 0) {
    std::memcpy(units + start, text, sizeof(char16_t) * length);
  }
  m_strText.ReleaseBuffer(static_cast<int>(total));
  // The table is rebuilt from the new text, and KeepDisplayStart reads the new table, so these two
  // calls must stay in this order after the buffer is released.
  UpdateLineTable(start, end, start + length);
  KeepDisplayStart(display, start, end, length);
}

// The view stays on the text it showed: an edit before the display start
// moves it with the text, to the start of the line it then falls in.
void ZGLSpriteEdit::KeepDisplayStart(unsigned display, unsigned start, unsigned end, unsigned length) {
  // An edit at or behind the display start leaves the line and offset as they are, apart from
  // clamping both to what the table and the line now hold.
  if (start >= display) {
    m_nFirstLine = std::min<uint32_t>(m_nFirstLine, static_cast<uint32_t>(m_arrayLines.size() - 1));
    m_nDisplayOffset = std::min(m_nDisplayOffset, LineEndOf(m_nFirstLine) - m_arrayLines[m_nFirstLine]);
    return;
  }
  // With display at 20, deleting 5 to 8 gives 17, while deleting 15 to 25 takes the display start
  // away with it and gives 15.
  const unsigned moved = display >= end ? display - (end - start) + length : start;
  m_nFirstLine = FindLineOfIndex(moved);
  m_nDisplayOffset = 0;
}

unsigned ZGLSpriteEdit::GetLineCount() {
  AutoLock lock(this, __LINE__);
  return static_cast<unsigned>(m_arrayLines.size());
}

unsigned ZGLSpriteEdit::GetLineStart(unsigned line) {
  AutoLock lock(this, __LINE__);
  // A line past the table gives the text length, so asking for line + 1 yields the end of the last
  // line too.
  return line < m_arrayLines.size() ? m_arrayLines[line] : m_strText.GetLength();
}

unsigned ZGLSpriteEdit::FindLineOfIndex(unsigned index) {
  AutoLock lock(this, __LINE__);
  const auto after = std::upper_bound(m_arrayLines.begin(), m_arrayLines.end(), index);
  return after == m_arrayLines.begin() ? 0 : static_cast<unsigned>(after - m_arrayLines.begin() - 1);
}

unsigned ZGLSpriteEdit::LineEndOf(unsigned line) const {
  return line + 1 < m_arrayLines.size() ? m_arrayLines[line + 1] : m_strText.GetLength();
}

unsigned ZGLSpriteEdit::PreviousUnit(unsigned index) const {
  if (index == 0) {
    return 0;
  }
  // A CR LF pair is crossed in one step, so in "ab\r\nc" the position before 4 is 2 and the caret
  // never stops between the two units. index must not exceed the text length.
  if (index >= 2 && m_strText[index - 2] == u'\r' && m_strText[index - 1] == u'\n') {
    return index - 2;
  }
  return index - 1;
}

unsigned ZGLSpriteEdit::NextUnit(unsigned index) const {
  const unsigned length = m_strText.GetLength();
  if (index >= length) {
    return length;
  }
  // The counterpart of PreviousUnit: from 2 in "ab\r\nc" the next position is 4.
  if (index + 1 < length && m_strText[index] == u'\r' && m_strText[index + 1] == u'\n') {
    return index + 2;
  }
  return index + 1;
}

// --- Selection.

unsigned ZGLSpriteEdit::GetCaretPosition() {
  AutoLock lock(this, __LINE__);
  return m_nCaret;
}

void ZGLSpriteEdit::GetSelection(unsigned* start, unsigned* end) {
  AutoLock lock(this, __LINE__);
  if (start != nullptr) {
    *start = m_nSelStart;
  }
  if (end != nullptr) {
    *end = m_nSelEnd;
  }
}

void ZGLSpriteEdit::SetSelection(int64_t anchor, int64_t caret) {
  {
    AutoLock lock(this, __LINE__);
    // Without a view nothing is laid out, and the selection moves no
    // bookmark.
    const bool shown = HasView();
    if (shown) {
      // The old range is invalidated before the members change and the new one after, so both the
      // lost and the gained highlight are covered.
      InvalidateRange(m_nSelStart, m_nSelEnd, 0, false);
    } else {
      ClearLineCache();
    }
    const int64_t length = m_strText.GetLength();
    // A negative value stands for the end of the text, so SetSelection(0, -1) selects everything.
    // The stored range is ordered whichever side the caret is on: SetSelection(8, 3) stores 3 to 8
    // with the caret at 3.
    anchor = anchor < 0 ? length : anchor;
    caret = caret < 0 ? length : caret;
    m_nCaret = static_cast<uint32_t>(std::min(caret, length));
    const int64_t lo = std::min(anchor, caret);
    const int64_t hi = std::max(anchor, caret);
    if (lo < length) {
      m_nSelStart = static_cast<uint32_t>(lo);
      m_nSelEnd = static_cast<uint32_t>(std::min(hi, length));
    } else {
      m_nSelStart = m_nSelEnd = static_cast<uint32_t>(length);
    }
    m_msecBlink = 0;
    if (shown) {
      InvalidateRange(m_nSelStart, m_nSelEnd, 0, false);
      UpdateLayout();
    }
  }
  // Both calls come after this method's own lock is released, though a caller such as
  // ReplaceSelection still holds its own.
  EnsureVisible(m_nCaret);
  NotifyChangeSelection();
}

SSystem::SString ZGLSpriteEdit::GetSelectedText() {
  AutoLock lock(this, __LINE__);
  return GetTextRange(m_nSelStart, m_nSelEnd);
}

unsigned ZGLSpriteEdit::GetTextLength() {
  AutoLock lock(this, __LINE__);
  return m_strText.GetLength();
}

SSystem::SString ZGLSpriteEdit::GetTextRange(unsigned start, unsigned end) {
  AutoLock lock(this, __LINE__);
  end = std::min(end, m_strText.GetLength());
  if (start >= end) {
    return SSystem::SString();
  }
  return SSystem::SString(m_strText.GetString() + start, static_cast<int>(end - start));
}

// --- Capabilities.

bool ZGLSpriteEdit::CanCopy() {
  AutoLock lock(this, __LINE__);
  // An empty selection still counts while text follows it, because CopyToClipboard then takes the
  // whole line.
  return m_nSelStart < m_nSelEnd || m_nSelStart < m_strText.GetLength();
}

bool ZGLSpriteEdit::CanCut() {
  AutoLock lock(this, __LINE__);
  return m_nSelStart < m_nSelEnd && !IsReadOnly();
}

bool ZGLSpriteEdit::CanPaste() {
  {
    AutoLock lock(this, __LINE__);
    if (IsReadOnly()) {
      return false;
    }
  }
  return UI::Clipboard::HasPlaneText();
}

bool ZGLSpriteEdit::CanUndo() {
  AutoLock lock(this, __LINE__);
  return !m_listUndo.empty() && !IsReadOnly();
}

bool ZGLSpriteEdit::CanRedo() {
  AutoLock lock(this, __LINE__);
  return !m_listRedo.empty() && !IsReadOnly();
}

// --- Editing.

void ZGLSpriteEdit::DeleteSelection(UndoRecord* record) {
  {
    AutoLock lock(this, __LINE__);
    const unsigned start = m_nSelStart;
    const unsigned end = m_nSelEnd;
    // The record is filled before the splice, while the removed text still exists. start and end
    // are equal at first; ReplaceSelection moves the end once it has inserted.
    if (record != nullptr) {
      record->m_nStart = record->m_nEnd = start;
      record->m_strRemoved = GetTextRange(start, end);
    }
    if (start < end) {
      // Called before the splice, so the range is in the old text's positions. Widening start
      // first keeps the length change signed.
      InvalidateRange(start, end, int64_t{start} - end, true);
      SpliceText(start, end, nullptr, 0);
    }
  }
  // Runs for an empty selection as well, so the caret collapses to the start and the selection
  // notice goes out even when nothing was deleted.
  SetSelection(m_nSelStart, m_nSelStart);
}

void ZGLSpriteEdit::ReplaceSelection(const char16_t* text, unsigned length, UndoRecord* record) {
  AutoLock lock(this, __LINE__);
  DeleteSelection(record);
  // Read again after DeleteSelection, which has collapsed the selection to the insertion point.
  const unsigned start = m_nSelStart;
  const unsigned caret = start + length;
  if (length != 0) {
    InvalidateRange(start, start, length, true);
    SpliceText(start, start, text, length);
    if (HasView()) {
      UpdateLayout();
    }
  }
  SetSelection(caret, caret);
  if (record != nullptr) {
    // The record now spans the inserted text, which is the range UndoRecord::Undo selects.
    record->m_nEnd = caret;
  }
  m_xDesired = -1;
}

void ZGLSpriteEdit::CopyToClipboard() {
  SSystem::SString copied;
  {
    AutoLock lock(this, __LINE__);
    if (m_nSelStart < m_nSelEnd) {
      copied = GetTextRange(m_nSelStart, m_nSelEnd);
    } else {
      // With nothing selected, the caret's line is copied together with its line end.
      const unsigned line = FindLineOfIndex(m_nSelStart);
      copied = GetTextRange(m_arrayLines[line], LineEndOf(line));
    }
  }
  UI::Clipboard::SetPlaneText(copied);
}

void ZGLSpriteEdit::CutToRecord(UndoRecord* record) {
  CopyToClipboard();
  DeleteSelection(record);
}

void ZGLSpriteEdit::PasteToRecord(UndoRecord* record) {
  SSystem::SString text;
  if (!UI::Clipboard::GetPlaneText(text)) {
    return;
  }
  AutoLock lock(this, __LINE__);
  // The filter may drop every unit; ReplaceSelection then still deletes the selection.
  FilterInputText(text);
  ReplaceSelection(text.GetString(), text.GetLength(), record);
}

void ZGLSpriteEdit::Copy() { CopyToClipboard(); }

// Deletes the selection, not the whole text. With nothing selected PushUndo discards the record,
// but the text notice is still sent.
void ZGLSpriteEdit::Clear() {
  AutoLock lock(this, __LINE__);
  if (IsReadOnly()) {
    return;
  }
  auto* record = new UndoRecord;
  DeleteSelection(record);
  PushUndo(record);
  NotifyChangeText();
}

void ZGLSpriteEdit::Cut() {
  AutoLock lock(this, __LINE__);
  if (IsReadOnly()) {
    return;
  }
  auto* record = new UndoRecord;
  CutToRecord(record);
  PushUndo(record);
  NotifyChangeText();
}

void ZGLSpriteEdit::Paste() {
  AutoLock lock(this, __LINE__);
  if (IsReadOnly()) {
    return;
  }
  auto* record = new UndoRecord;
  PasteToRecord(record);
  PushUndo(record);
  NotifyChangeText();
}

void ZGLSpriteEdit::InsertText(const char16_t* text) {
  AutoLock lock(this, __LINE__);
  if (IsReadOnly()) {
    return;
  }
  auto* record = new UndoRecord;
  // The text goes in without FilterInputText, unlike a paste. A null pointer acts as an empty
  // string and just deletes the selection.
  ReplaceSelection(text != nullptr ? text : u"", TextLength(text), record);
  PushUndo(record);
  NotifyChangeText();
}

// --- Undo.

void ZGLSpriteEdit::PushUndo(UndoRecord* pushed) {
  // Ownership is taken at once, so the early returns below free the record.
  std::unique_ptr<UndoRecord> record(pushed);
  AutoLock lock(this, __LINE__);
  // A record that neither removed nor added anything leaves before the redo list is cleared, so an
  // edit without effect costs no redo steps.
  if (record->m_strRemoved.IsEmpty() && record->m_nStart == record->m_nEnd) {
    return;
  }
  // Redo entries hold positions in the text as it was before this edit, so they cannot outlive it.
  m_listRedo.clear();
  m_nRedoBytes = 0;
  auto* newest = m_listUndo.empty() ? nullptr : vkl_cast<UndoRecord>(m_listUndo.back().get());
  // Two pure insertions that touch become one step: typing a unit at 5 and another at 6 leaves one
  // record from 5 to 7. A record that removed text is never merged.
  if (newest != nullptr && newest->m_nEnd == record->m_nStart && record->m_nStart < record->m_nEnd &&
      newest->m_nStart < newest->m_nEnd && newest->m_strRemoved.IsEmpty() && record->m_strRemoved.IsEmpty()) {
    newest->m_nEnd = record->m_nEnd;
    return;
  }
  // Counted before the move, which leaves record null.
  m_nUndoBytes += record->GetHeldBytes();
  m_listUndo.push_back(std::move(record));
  TrimEditList(m_listUndo, m_nUndoBytes, kUndoLimit + 1);
}

// Takes the newest entry of from, applies it and keeps its inverse as the
// newest entry of to (no merging; only the byte cap trims to).
void ZGLSpriteEdit::ApplyNewest(EditList& from, size_t& fromBytes, EditList& to, size_t& toBytes, bool redo) {
  AutoLock lock(this, __LINE__);
  if (from.empty() || IsReadOnly()) {
    return;
  }
  // The entry leaves its list and its byte total before it is applied, and the local pointer keeps
  // it alive while it edits the text.
  std::unique_ptr<UndoObject> applied = std::move(from.back());
  from.pop_back();
  fromBytes -= applied->GetHeldBytes();
  // UndoRecord::Undo edits through ReplaceSelection and not PushUndo, which would clear the redo
  // list that receives the inverse.
  std::unique_ptr<UndoObject> inverse(redo ? applied->Redo(this) : applied->Undo(this));
  if (inverse != nullptr) {
    toBytes += inverse->GetHeldBytes();
    to.push_back(std::move(inverse));
    TrimEditList(to, toBytes, SIZE_MAX);
  }
}

void ZGLSpriteEdit::Undo() { ApplyNewest(m_listUndo, m_nUndoBytes, m_listRedo, m_nRedoBytes, false); }

void ZGLSpriteEdit::Redo() { ApplyNewest(m_listRedo, m_nRedoBytes, m_listUndo, m_nUndoBytes, true); }

void ZGLSpriteEdit::ClearUndoLists() {
  m_listUndo.clear();
  m_listRedo.clear();
  m_nUndoBytes = 0;
  m_nRedoBytes = 0;
}

// --- Words and filter.

int ZGLSpriteEdit::GetCharClass(char16_t unit) {
  if (unit <= 32) {
    return 0;
  }
  if (unit <= 127) {
    static constexpr char16_t kSeparators[] = u"\"'(),;<>[]{}";
    static constexpr char16_t kPunctuation[] = u"!#$%&*+-./:=\\^`|~\x7F";
    // The division by two turns bytes into units and the minus one leaves out the terminating
    // zero. '_', '?' and '@' are in neither list and so share class 1 with letters and digits:
    // "a_1" is one word, "a-1" three.
    if (std::char_traits<char16_t>::find(kSeparators, sizeof kSeparators / 2 - 1, unit) != nullptr) {
      return 3;
    }
    if (std::char_traits<char16_t>::find(kPunctuation, sizeof kPunctuation / 2 - 1, unit) != nullptr) {
      return 2;
    }
    return 1;
  }
  if (unit == 0x3000) {
    return 4;
  }
  if (unit >= 0xFF11 && unit <= 0xFF5A) {
    return 5;
  }
  if (unit >= 0x3041 && unit <= 0x3093) {
    return 6;
  }
  if (unit >= 0x30A1 && unit <= 0x30F6) {
    return 7;
  }
  // Classes 8 and 9 depend on the current style's strProhibition, so word bounds can change with
  // the style. Units in the ranges above never get this far.
  return IsLineBreakRuleChar(unit) ? 8 : 9;
}

bool ZGLSpriteEdit::IsLineBreakRuleChar(char16_t unit) {
  const char16_t* rule = m_style.text.context.strProhibition;
  if (rule == nullptr || unit == 0) {
    return false;
  }
  return std::char_traits<char16_t>::find(rule, TextLength(rule), unit) != nullptr;
}

void ZGLSpriteEdit::GetWordBounds(unsigned index, unsigned* start, unsigned* end) {
  AutoLock lock(this, __LINE__);
  const unsigned length = m_strText.GetLength();
  // A word is the longest run of one class around index, so blanks form words too: in "ab  cd"
  // index 2 gives 2 to 4. At or past the end both results are the text length.
  unsigned s = length;
  unsigned e = length;
  if (index < length) {
    const int kind = GetCharClass(m_strText[index]);
    s = index;
    while (s > 0 && GetCharClass(m_strText[s - 1]) == kind) {
      --s;
    }
    e = index + 1;
    while (e < length && GetCharClass(m_strText[e]) == kind) {
      ++e;
    }
  }
  if (start != nullptr) {
    *start = s;
  }
  if (end != nullptr) {
    *end = e;
  }
}

void ZGLSpriteEdit::FilterInputText(SSystem::SString& text) {
  // The listener may rewrite the text first; the style flags then apply to whatever it leaves.
  if (ZGLSpriteEditListener* listener = m_refListener.Get()) {
    listener->OnInputText(this, text);
  }
  const uint32_t flags = m_style.flags;
  auto keep = [flags](char16_t unit) {
    // This flag overrides the others and keeps digits alone, so "-12.5" becomes "125".
    if ((flags & flagStyleNumber) != 0) {
      return IsAsciiDigit(unit);
    }
    // Both halves of a surrogate pair are above 127, so a pair is kept or dropped as a whole.
    if (unit > 127) {
      return (flags & flagDenyMBChar) == 0;
    }
    // Tabs and line ends are settled before flagDeny8BitChar is tested, so an accepted one passes
    // even when other ASCII is denied.
    if (unit == u'\t') {
      return (flags & flagAcceptTab) != 0;
    }
    if (IsLineEndUnit(unit)) {
      return (flags & flagAcceptReturn) != 0;
    }
    if ((flags & flagDeny8BitChar) != 0) {
      return false;
    }
    if (IsAsciiDigit(unit)) {
      return (flags & flagDenyNumber) == 0;
    }
    return !IsAsciiLetter(unit) || (flags & flagDenyAlphabet) == 0;
  };
  SSystem::SString kept;
  kept.Reserve(text.GetLength());
  for (const char16_t unit : text) {
    if (keep(unit)) {
      kept.Append(unit);
    }
  }
  text.Swap(kept);
}

// --- Search.

bool ZGLSpriteEdit::FindNext(const char16_t* pattern, uint32_t flags) {
  AutoLock lock(this, __LINE__);
  // Starting from the side of the selection that faces the search direction keeps the match just
  // selected from being found again.
  return FindText((flags & findBackward) != 0 ? m_nSelStart : m_nSelEnd, pattern, flags);
}

bool ZGLSpriteEdit::MatchAt(unsigned n, const char16_t* pattern, unsigned length, bool noCase) const {
  const unsigned textLength = m_strText.GetLength();
  for (unsigned i = 0; i < length; ++i) {
    // Units past the end read as zero, which a pattern cannot contain, so no match runs beyond the
    // text.
    const char16_t unit = n + i < textLength ? m_strText[n + i] : char16_t{0};
    const char16_t wanted = pattern[i];
    // Folding covers ASCII letters only; other letters must match exactly even with noCase.
    if (noCase ? FoldAscii(unit) != FoldAscii(wanted) : unit != wanted) {
      return false;
    }
  }
  return true;
}

// A whole-word search visits word starts only: forward from the end of the
// word at n, backward from the start of the word before n. Stepping one
// unit first and then moving would pass over every word start.
bool ZGLSpriteEdit::FindText(unsigned n, const char16_t* pattern, uint32_t flags) {
  const unsigned length = TextLength(pattern);
  // An empty pattern would match at any position; a null one has length 0 and ends here too.
  if (length == 0) {
    return false;
  }
  AutoLock lock(this, __LINE__);
  const bool backward = (flags & findBackward) != 0;
  const bool wholeWord = (flags & findWholeWord) != 0;
  const unsigned textLength = m_strText.GetLength();
  n = std::min(n, textLength);
  // Each pass moves n at least one unit in the search direction before testing, so the loop ends
  // at the edge of the text. A failed search leaves the selection alone.
  for (;;) {
    unsigned wordStart = 0;
    unsigned wordEnd = 0;
    if (backward) {
      if (n == 0) {
        return false;
      }
      --n;
      if (wholeWord) {
        GetWordBounds(n, &n, nullptr);
      }
    } else {
      if (n >= textLength) {
        return false;
      }
      if (wholeWord) {
        GetWordBounds(n, nullptr, &n);
      } else {
        ++n;
      }
    }
    if (!MatchAt(n, pattern, length, (flags & findNoCase) != 0)) {
      continue;
    }
    if (wholeWord) {
      GetWordBounds(n, &wordStart, &wordEnd);
      // The match must fill its word: "cat" inside "cats" has the bounds 0 to 4, not 0 to 3, and
      // is refused. A pattern that mixes classes, such as "a-b", therefore finds nothing in this
      // mode.
      if (wordStart != n || wordEnd != n + length) {
        continue;
      }
    }
    // The caret goes to the start of the match when searching backward and to its end when
    // searching forward.
    if (backward) {
      SetSelection(n + length, n);
    } else {
      SetSelection(n, n + length);
    }
    return true;
  }
}

}  // namespace ZorvikGL
