// The GLSL pieces of the default shader, one fixed text a letter ('A' to
// 'O'); the same letter is the same text in every stage that lists it.
#pragma once

#include <cstdint>

// What the Phong vertex stage hands its fragment stage, declared once for
// every stage on either side (the default shader's and the effects' that
// follow it), so their varyings always match.
#define ZGL_PHONG_VARYINGS                 \
  "ZGL_VARYING vec3 v_vViewPosition;\n"  \
  "ZGL_VARYING vec3 v_vViewNormal;\n"    \
  "ZGL_VARYING vec2 v_vTextureCoord;\n"  \
  "ZGL_VARYING vec4 v_vMulColor;\n"      \
  "ZGL_VARYING vec4 v_vAddColor;\n"      \
  "ZGL_VARYING vec3 v_vViewMappingX;\n"  \
  "ZGL_VARYING vec3 v_vViewMappingY;\n"

// The Phong fragment stage's inputs: the geometry stage's outputs under the
// vertex stage's names when a geometry stage is linked, else the varyings.
#define ZGL_PHONG_FRAGMENT_INPUTS              \
  "#ifdef _LINK_GEOMETRY_SHADER\n"            \
  "in vec3 g_vViewPosition;\n"                \
  "in vec3 g_vViewNormal;\n"                  \
  "in vec2 g_vTextureCoord;\n"                \
  "in vec4 g_vMulColor;\n"                    \
  "in vec4 g_vAddColor;\n"                    \
  "in vec3 g_vViewMappingX;\n"                \
  "in vec3 g_vViewMappingY;\n"                \
  "#define v_vViewPosition g_vViewPosition\n" \
  "#define v_vViewNormal g_vViewNormal\n"     \
  "#define v_vTextureCoord g_vTextureCoord\n" \
  "#define v_vMulColor g_vMulColor\n"         \
  "#define v_vAddColor g_vAddColor\n"         \
  "#define v_vViewMappingX g_vViewMappingX\n" \
  "#define v_vViewMappingY g_vViewMappingY\n" \
  "#else\n" ZGL_PHONG_VARYINGS "#endif\n"

namespace ZorvikGL {

// The text of piece letter, or null for a letter outside 'A' to 'O'.
const char* zglDefaultShaderPieceText(char letter);
// hash (64-bit FNV-1a) carried on over text and its terminator; a null
// text counts as an empty one.
uint64_t zglDigestShaderText(uint64_t hash, const char* text);
// A digest of every built-in program text (the default shader's pieces and
// the effects' stages): a program binary stored by an engine whose texts
// read otherwise is not this engine's program.
uint64_t zglBuiltInShaderTextsDigest();

}  // namespace ZorvikGL
