// The GLSL pieces of the default shader, one fixed text a letter ('A' to
// 'N'); the same letter is the same text in every stage that lists it.
#pragma once

namespace ZorvikGL {

// The text of piece letter, or null for a letter outside 'A' to 'N'.
const char* zglDefaultShaderPieceText(char letter);

}  // namespace ZorvikGL
