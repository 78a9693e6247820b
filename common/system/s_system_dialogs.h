// The standard questions to the user: a folder, a file to open, a file to
// save, a line or block of text.
//
// Any thread may ask; the caller waits for the answer. Each returns 0 when
// the user confirmed (the string then holds the answer) and 1 when the user
// cancelled or the dialog could not be shown (the string is unchanged). The
// owner is the window given, else the engine's main window, else none. A
// chooser runs on the owner window's UI thread (posted there, and on the
// calling thread when the window cannot take it); the text input runs on a
// dialog thread of its own.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/zorvik_api.h"

namespace ZorvikGL {
class ZGLAbstractWindow;
}

namespace SSystem {

class SString;

// Chooses a folder, preselecting initialFolder; the default title is
// "ディレクトリ選択".
ZORVIK_API int BrowseDirectoryDialog(SString& result, const char16_t* title = nullptr,
                                     const char16_t* initialFolder = nullptr,
                                     ZorvikGL::ZGLAbstractWindow* window = nullptr);

// A filter list: pairs of texts {description, extensions without dots
// separated by ';' (u"bmp;jpg")}, ended by a pair whose description is null.
// Null for every file.
using FileFilterList = const char16_t* const*;

// Chooses a file to open (default title "ファイルを開く").
ZORVIK_API int BrowseOpenFileDialog(SString& result, const char16_t* title = nullptr,
                                    const char16_t* initialDirectory = nullptr,
                                    FileFilterList filters = nullptr,
                                    ZorvikGL::ZGLAbstractWindow* window = nullptr);
// Chooses a file to save, asking before an existing one is replaced (default
// title "ファイルを保存").
ZORVIK_API int BrowseSaveFileDialog(SString& result, const char16_t* title = nullptr,
                                    const char16_t* initialDirectory = nullptr,
                                    FileFilterList filters = nullptr,
                                    ZorvikGL::ZGLAbstractWindow* window = nullptr);

// A modal text input: the prompt (hidden when empty) above a field that
// starts with text; on OK text becomes the field's contents. style:
// SMessageEditBoxDialog::Style flags. The caption defaults to "文字列入力".
ZORVIK_API int MessageEditBox(SString& text, const char16_t* prompt, const char16_t* caption = nullptr,
                              uint32_t style = 0, ZorvikGL::ZGLAbstractWindow* window = nullptr);

// The chooser's filter text of a filter list, in the ANSI code page: for each
// pair its description, a zero, its extensions as patterns ("*.bmp;*.jpg";
// an empty list gives "*."), a zero; then a final zero. Without a list: "all
// files", a zero, "*.*", a zero and the final zero.
ZORVIK_API void MakeFileFilterText(SArray<char>& text, FileFilterList filters);

}  // namespace SSystem
