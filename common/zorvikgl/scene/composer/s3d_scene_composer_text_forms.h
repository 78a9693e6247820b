// The number texts of composer parameters and per-frame values: fixed-point
// matrices and vectors ("%f", six decimals, one space apart), reals in the
// shortest form, and the readers that take numbers one after another, each
// after optional white space and an optional sign.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_parameter.h"

namespace ZorvikGL::S3DComposerText {

// m11 … m33 row by row.
ZORVIK_API void FormatMatrix(SSystem::SString& out, const S3DMatrix& m);
ZORVIK_API void FormatVector(SSystem::SString& out, const S3DVector& v);
// Each value in the shortest real form, one space apart.
ZORVIK_API void FormatReals(SSystem::SString& out, const double* values, uint32_t count);
// Appends the fixed-point form of count doubles, one space apart.
ZORVIK_API void AppendFixed(SSystem::SString& out, const double* values, uint32_t count);

// count numbers from the start of text into out; false (out partly
// written) when one is missing.
ZORVIK_API bool ReadNumbers(const char16_t* text, double* out, uint32_t count);
// The same for the part [begin, end) of a text.
ZORVIK_API bool ReadNumbers(const char16_t* begin, const char16_t* end, double* out, uint32_t count);
// Exactly count numbers as a number list reads them; fewer fail.
ZORVIK_API bool ReadNumberList(const char16_t* text, double* out, uint32_t count);
// The whole text as a signed decimal integer that fits 32 bits.
ZORVIK_API bool ReadInteger(const char16_t* text, int32_t& out);

// Finds a pose's handle by its name (0: none).
class ZORVIK_API PoseNameLookup {
 public:
  virtual uint32_t FindPoseHandle(const char16_t* name) = 0;

 protected:
  ~PoseNameLookup() = default;
};

// A pose text, "name", "name,time" or "name,time,next name,next time,blend",
// into out (all zero first; a null or empty text leaves it so). Reading
// stops at the first part that is missing or malformed, keeping what was
// read; with nameAndTime only the first two parts are read.
ZORVIK_API void ParsePoseText(S3DSceneComposer::POSE_PARAMETER& out, const char16_t* text, PoseNameLookup& names,
                   bool nameAndTime = false);

}  // namespace ZorvikGL::S3DComposerText
