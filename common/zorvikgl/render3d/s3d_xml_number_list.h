// The number lists of the XML model file: reading reals, decimal and
// hexadecimal integers from the text of a list (white space between them,
// a comma or anything that starts no number ends the list), and writing
// reals in the file's mantissa form, integers and colour pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/system/s_xml_document.h"

namespace ZorvikGL {

// The names of the "primitive_type" attribute: "point" 0, "line" 2,
// "triangle" 4.
ZORVIK_API extern const SSystem::SXMLDocument::NAMED_VALUE g_s3dPrimitiveTypeNames[];

// Appends up to max numbers of text to out; the count appended.
size_t ParseRealList(const char16_t* text, size_t max, std::vector<float>& out);
size_t ParseDecimalList(const char16_t* text, size_t max, std::vector<uint32_t>& out);
size_t ParseHexList(const char16_t* text, size_t max, std::vector<uint32_t>& out);
// Sixteen reals of a 4 × 4 matrix, row after row; fewer give the identity
// (numbers past sixteen are ignored).
void ParseMatrixText(const char16_t* text, float (&matrix)[16]);

// One value in the mantissa form: an optional "-", the mantissa with eight
// fraction digits (rounded half up) and "e+n" or "e-n" unless the exponent
// is 0. A value that is not finite is written as 0.
void AppendReal(std::u16string& out, float value);
// The values, one blank apart, with "\n" in place of the blank after every
// perLine-th value.
std::u16string FormatRealArray(const float* values, size_t count, size_t perLine);
// Decimal integers, each followed by "\n" when it is the ninth, eighteenth,
// ... and by a blank otherwise.
std::u16string FormatIndexList(const uint32_t* values, size_t count);
// Pairs of uppercase hexadecimal words (at least six digits), a blank
// between the two, each pair followed by "\n" after every fourth and by a
// blank otherwise.
std::u16string FormatColorPairs(const uint32_t* words, size_t pairs);

}  // namespace ZorvikGL
