// The natives of the script class "ZorvikGL::Window" (qys_window_object.h).
// Slot 0 is the window object's handle. Texts that do not translate are
// empty; records the window fills are required, records it may go without
// are optional (null when they do not translate).
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2Processor {
class Context;
}

extern "C" {
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_CreateDisplay(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_CloseDisplay(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_GetOptionalFlags(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetOptionalFlags(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_ChangeCooperationLevel(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_GetCooperationLevel(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_ChangeDisplaySize(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_GetDisplaySize(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_EnableChangePhysicalMode(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_EnableZBuffer(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetStereoDisplayMode(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_IsSupportedStereoDisplayMode(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_InitWindowPosition(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_GetNormalWindowPosition(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_GetInternalDisplayPosition(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetExteriorBackgroundFrame(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_CreateWindow(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_CloseWindow(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetWindowLayout(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_ScreenPositionFromClient(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_ClientPositionFromScreen(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_PostUpdate(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_UpdateWindow(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_ProcessUserInput(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_PostRenderingThread(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_PostUIThread(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_IsWindowActive(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetWindowCaption(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_ShowCursor(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_IsShowCursor(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetCursor(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_MoveCursorPosition(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_GetCursorPosition(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_GetMonitorFrequency(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_AttachMenu(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetPaintInterface(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetDirectPaintInterface(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetTimerInterface(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetMouseInterface(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetDirectMouseInterface(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_CaptureMouse(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_ReleaseMouse(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetKeyInterface(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetCharInputInterface(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_SetCommandInterface(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_GetRenderContext(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_ZorvikGL_Window_ReleaseRenderContext(QYSZorvik2Processor::Context* context,
    uint64_t* arguments);
}
