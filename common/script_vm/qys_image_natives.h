// The natives of the script class "ZorvikGL::Image" (qys_image_object.h).
// Slot 0 is the image's handle, except for IsLoadableFileExtension and
// IsLoadableMIMEType, which take their text in slot 0. Records the engine
// fills or reads are required; tables are required when their count is not
// 0; counts and sizes from scripts are checked in 64 bits against the
// engine's caps.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2 {
class Object;
}

namespace QYSZorvik2Processor {
class Context;
}

extern "C" {
// C linkage keeps these symbols unmangled, so each name has to carry the script class and the
// method itself, and two natives cannot share a name and differ only in parameters. A renamed
// function is a different symbol to whatever looks it up by name.
ZORVIK_API QYSZorvik2::Object* qys_new_object_ZorvikGL_Image();
// The natives from here on share one signature, a context and an array of 64-bit slots, so one
// function-pointer type can hold any of them. The signature says nothing of a method's real
// arguments; their number and types have to be agreed with the script side.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_GetFrameCount(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_GetSequenceLength(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_GetSequenceTable(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_GetTotalTime(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_FrameFromMilliSec(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// On a QYSImageObject this selection also goes into the source record, and the interpreters stop
// while the current buffer changes, because the handle then reaches other pixels.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_SelectFrame(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_GetSelectedFrame(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_GetImageInfo(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_GetPaletteTable(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_LockBuffer(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_FlushBuffer(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_UnlockBuffer(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_ReadFrameBuffer(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_NewReference(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_NormalizeToTexture(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_NormalizeToMipmapTexture(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_NormalizeToRenderTarget(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_DenormalizeForTexture(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// QYSImageObject has two ways to make a buffer: CreateBuffer leaves the source record as it was,
// while CreateRecordedBuffer checks the script caps and records the buffer, so that a saved state
// can make it again.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_CreateBuffer(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_ReleaseBuffer(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_GetBufferFlags(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_SetPaletteTable(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_SetSequenceTable(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_SetImageOrigin(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_SetAnimationDuration(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_NormalizeFormat(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_NewAnimationReference(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// QYSImageObject::LoadImage records the path, so a loaded state opens the file again instead of
// carrying its pixels.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_LoadImage(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// In contrast to LoadImage, QYSImageObject::ReadImage leaves the image at SOURCE_NONE, so its
// content does not come back with a saved state.
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_ReadImage(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_IsLoadableFileExtension(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_IsLoadableMIMEType(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Image_FlushImageObject(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}
