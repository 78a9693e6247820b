#!/usr/bin/env python3
"""Writes common/script_vm/qys_binding_tables.cpp: the script host's two
binding tables, every native and constructor name that scripts may bind,
sorted by UTF-16 units, each with its function.

A row's function is the export "qys_nakedcall_" / "qys_new_object_" + its
name when a source of the engine defines one; a family not built yet keeps
null rows (not found) until it is, so run this again after adding natives
and commit the output:  scripts/gen_binding_tables.py
The "__vpz_" rows always stay null: those runtime calls of compiled scene
scripts take host addresses and are bound only for modules compiled in the
same process, never through these tables.
"""

import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
OUTPUT = os.path.join(ROOT, "common", "script_vm", "qys_binding_tables.cpp")
SOURCE_FOLDERS = ("common", "linux", "opengl")

# Native names by the prefix they share.
NATIVES = [
    ("SSystem_", [
        "ActivateWindow", "BrowseDirectoryDialog", "BrowseOpenFileDialog", "BrowseSaveFileDialog",
        "MessageEditBox", "OpenShellFile",
    ]),
    ("SSystem_Environment_", [
        "AcceptAllFileForWriting", "CanOpenAllFileForWriting", "EnableZorvik2JITBoundary",
        "EnableZorvik2JITCompiler", "GetApplicationName", "GetEnvironmentString",
        "IsEnabledZorvik2JITBoundary", "IsEnabledZorvik2JITCompiler", "SetApplicationName",
    ]),
    ("SSystem_File_", [
        "CreateDirectory", "Duplicate", "GetDefaultDirectory", "GetFileTime", "GetLength",
        "GetPosition", "IsExistingFile", "IsSeekable", "ListDirectories", "ListFiles", "NewOpen",
        "QueryFileState", "Read", "RemoveDirectory", "RemoveFile", "RenameFile", "Seek",
        "SetEndOfFile", "SetFileTime", "Write",
    ]),
    ("SSystem_HttpFile_", [
        "AddHeader", "Connect", "QueryContentDate", "QueryContentLastModified",
        "QueryContentLength", "QueryContentTransferEncoding", "QueryContentType", "QueryStatusCode",
        "SendRequest", "SetRequest", "SetSendData",
    ]),
    ("SSystem_MemoryReferenceFile_", [
        "AttachMemory",
    ]),
    ("SSystem_Module_", [
        "FindFunction", "FindVariable", "LoadModule", "ReadModule",
    ]),
    ("SSystem_Mutex_", [
        "Create", "Release",
    ]),
    ("SSystem_ProgressiveDialog_", [
        "Close", "Create", "IsCanceled", "SetCaption", "SetMessage", "SetStatus",
    ]),
    ("SSystem_Semaphore_", [
        "Create", "Release",
    ]),
    ("SSystem_SignalEvent_", [
        "Create", "ResetSignal", "SetSignal",
    ]),
    ("SSystem_Socket_", [
        "Accept", "Close", "Connect", "Create", "GetAcceptedCleintIP", "GetLocalMachineIP",
        "Listen", "Poll", "ReceiveFrom", "SendTo",
    ]),
    ("SSystem_Synchronism_", [
        "Value", "Wait",
    ]),
    ("SSystem_Thread_", [
        "BeginFrameThread", "BeginThread", "ContinueFrameThread", "GetCurrentThread",
        "GetCurrentThreadProc", "GetLocalStorageAs", "IsRunning", "SetLocalStorageAs",
        "ThrowException", "Wait",
    ]),
    ("SSystem_VolatileObject_", [
        "AttachVolatileInterface",
    ]),
    ("SSystem_Zorvik2VM_", [
        "GetExitCode", "OpenVM", "ReleaseVM",
    ]),
    ("ZorvikGL_AudioDecoder_", [
        "Close", "Create", "DecodeNext", "GetFormat", "GetOptinalInfo", "GetTotalLength", "Open",
        "ReadDecodedBuffer", "SeekPosition",
    ]),
    ("ZorvikGL_AudioPlayer_", [
        "ClonePlayer", "Close", "Create", "GetPosition", "GetSampleFrequency", "GetTotalLength",
        "GetVolume", "IsPaused", "IsPlaying", "Open", "Pause", "Play", "Restart", "SeekPosition",
        "SetLoop", "SetVolume", "Stop",
    ]),
    ("ZorvikGL_Font_", [
        "EnumerateFonts", "GetMetrics", "SetStyle",
    ]),
    ("ZorvikGL_Image_", [
        "CreateBuffer", "DenormalizeForTexture", "FlushBuffer", "FlushImageObject",
        "FrameFromMilliSec", "GetBufferFlags", "GetFrameCount", "GetImageInfo", "GetPaletteTable",
        "GetSelectedFrame", "GetSequenceLength", "GetSequenceTable", "GetTotalTime",
        "IsLoadableFileExtension", "IsLoadableMIMEType", "LoadImage", "LockBuffer",
        "NewAnimationReference", "NewReference", "NormalizeFormat", "NormalizeToMipmapTexture",
        "NormalizeToRenderTarget", "NormalizeToTexture", "ReadFrameBuffer", "ReadImage",
        "ReleaseBuffer", "SelectFrame", "SetAnimationDuration", "SetImageOrigin", "SetPaletteTable",
        "SetSequenceTable", "UnlockBuffer",
    ]),
    ("ZorvikGL_Material_", [
        "EnableBackSurfaceAttribute", "GetBackSurfaceAttribute", "GetBackTexture",
        "GetSurfaceAttribute", "GetTexture", "IsEnabledBackSurfaceAttribute",
        "SetBackSurfaceAttribute", "SetBackTexture", "SetSubTextureZ", "SetSurfaceAttribute",
        "SetTexture",
    ]),
    ("ZorvikGL_MediaPlayer_", [
        "DrawVideo", "GetVideoSize", "SetNotificationListener", "SetVideoView",
    ]),
    ("ZorvikGL_PaintContext_", [
        "AppendTransformation", "AttachTargetImage", "CurrentAffine", "CurrentTransparency",
        "DetachTargetImage", "DrawImage", "DrawMesh", "FillClearTarget", "FillPolygon",
        "FillRectangle", "Finish", "Flush", "GetPaintFlags", "GetTargetImage", "GetTargetZBuffer",
        "GetViewPort", "NewContext", "PopTransformation", "PushTransformation",
        "ResetTransformation", "SetPaintFlags", "SetTransformation",
    ]),
    ("ZorvikGL_RenderContext_", [
        "AddIndexedPrimitiveList", "AddIndexedTriangleList", "AddTriangleStrip", "AddVertexBuffer",
        "AppendMatrixTransformation", "Begin3DRenderer", "CurrentParallaxView", "EnableFog",
        "EnablePerspectiveMatrix", "End3DRenderer", "GetCamera", "GetMatrixTransformation",
        "GetParallax", "GetPerspectiveMatrix", "GetProjectionScreen", "GetRenderingCapacity",
        "GetShadingFlag", "NewContext", "SelectParallaxView", "SetCamera",
        "SetEnvironmentMappingImage", "SetEnvironmentMappingMatrix", "SetFog", "SetLightEntries",
        "SetMatrixTransformation", "SetOffsetBorderCoefficient", "SetOffsetBorderColor",
        "SetOptionalFeature", "SetParallax", "SetPerspectiveMatrix", "SetProjectionScreen",
        "SetRayTracingParameter", "SetRenderingBufferSize", "SetShadingFlag", "SetShadowMap",
        "SetZClipRange",
    ]),
    ("ZorvikGL_SoundPlayer_", [
        "Close", "GetPlayingPosition", "GetVolume", "IsPaused", "IsPlaying", "Open", "Pause",
        "Play", "PrepareStream", "Restart", "SeekPosition", "SetListener", "SetVolume", "Stop",
        "Write", "WriteStatic",
    ]),
    ("ZorvikGL_SoundRecorder_", [
        "Close", "EnumerateDevices", "GetVolume", "IsRecording", "Open", "PrepareStream", "Read",
        "SetVolume", "Start", "Stop",
    ]),
    ("ZorvikGL_UI_Clipboard_", [
        "GetPlaneText", "HasPlaneText", "SetPlaneText",
    ]),
    ("ZorvikGL_UI_JoyStick_", [
        "BeginCapture", "PollJoyStick", "ReleaseCapture", "WaitReadyCapture",
    ]),
    ("ZorvikGL_UI_Vibrator_", [
        "IsInstalled", "SetPattern", "Start", "Stop",
    ]),
    ("ZorvikGL_VertexBuffer_", [
        "AddIndexedPrimitiveList", "AddIndexedTriangleList", "AddMatrixTransformation",
        "AddTriangleStrip", "AddVertexBuffer", "AllocateMorphing", "ClearBuffer",
        "EnableToRenderMesh", "Flush", "GetCircumscribedSphere", "GetMatrixTransformation",
        "GetMeshCount", "GetMeshInfoAt", "GetMorphingApplication", "IsEnabledToRenderMesh",
        "NewBuffer", "PopTransformation", "PushTransformation", "RenderBufferTo",
        "ResetTransformation", "SetBoneMatrix", "SetBoneWeightMap", "SetBufferUnitSize",
        "SetExtendVertexAttribute", "SetMatrixTransformation", "SetMorphingApplication",
        "SetMorphingTargetMesh", "SetMorphingTargetWeight", "SetSubMeshDensity",
        "UpdateIndexedPrimitiveList", "UpdateIndexedTriangleList", "UpdateSubIndexedTriangleList",
        "UpdateTriangleStrip",
    ]),
    ("ZorvikGL_WindowMenu_", [
        "CheckMenuItem", "CreateMenu", "CreatePopupMenu", "DeleteMenu", "EnableMenuItem",
        "SetMenuItemText", "ShowPopupMenu",
    ]),
    ("ZorvikGL_Window_", [
        "AttachMenu", "CaptureMouse", "ChangeCooperationLevel", "ChangeDisplaySize",
        "ClientPositionFromScreen", "CloseDisplay", "CloseWindow", "CreateDisplay", "CreateWindow",
        "EnableChangePhysicalMode", "EnableZBuffer", "GetCooperationLevel", "GetCursorPosition",
        "GetDisplaySize", "GetInternalDisplayPosition", "GetMonitorFrequency",
        "GetNormalWindowPosition", "GetOptionalFlags", "GetRenderContext", "InitWindowPosition",
        "IsShowCursor", "IsSupportedStereoDisplayMode", "IsWindowActive", "MoveCursorPosition",
        "PostRenderingThread", "PostUIThread", "PostUpdate", "ProcessUserInput", "ReleaseMouse",
        "ReleaseRenderContext", "ScreenPositionFromClient", "SetCharInputInterface",
        "SetCommandInterface", "SetCursor", "SetDirectMouseInterface", "SetDirectPaintInterface",
        "SetExteriorBackgroundFrame", "SetKeyInterface", "SetMouseInterface", "SetOptionalFlags",
        "SetPaintInterface", "SetStereoDisplayMode", "SetTimerInterface", "SetWindowCaption",
        "SetWindowLayout", "ShowCursor", "UpdateWindow",
    ]),
    ("ZorvikGL_", [
        "zglAdditionalBlendImageBuffer", "zglApplyToneImageFilter", "zglBlendBackImageBuffer",
        "zglBlendImageBuffer", "zglBlendWithAlphaChannel", "zglConvertImageBuffer",
        "zglCopyImageBuffer", "zglEnlargeHalfImageBuffer", "zglFillImageBuffer", "zglGaussianBlur",
        "zglMakeGrayImageFromRGB", "zglMultiplierBlendImageBuffer", "zglMultiplyImageRGBAlpha",
        "zglOrthogonalRotateImageBuffer", "zglPutImageChannelTo",
    ]),
    ("__vpz_", [
        "add_ptr_ref", "add_ref", "bound_pointer", "call_function_obj", "call_function_proto",
        "call_function_virtual", "cast_object", "clone_object", "create_pointer", "get_element_as",
        "get_member_as", "is_exception", "new_Array", "new_Object", "new_Pointer", "new_String",
        "new_integer", "new_pointer", "new_real_number", "operator_add", "operator_bit_and",
        "operator_bit_not", "operator_bit_or", "operator_bit_xor", "operator_boolean",
        "operator_decrement", "operator_div", "operator_equal", "operator_grater_equal",
        "operator_grater_than", "operator_increment", "operator_instance_of", "operator_less_equal",
        "operator_less_than", "operator_logical_and", "operator_logical_not", "operator_logical_or",
        "operator_mod", "operator_move", "operator_move_add", "operator_move_bit_and",
        "operator_move_bit_or", "operator_move_bit_xor", "operator_move_div", "operator_move_mod",
        "operator_move_mul", "operator_move_shift_left", "operator_move_shift_left_arithmetic",
        "operator_move_shift_right", "operator_move_sub", "operator_mul", "operator_negate",
        "operator_not_equal", "operator_plus", "operator_pointer_equal",
        "operator_pointer_not_equal", "operator_shift_left", "operator_shift_right",
        "operator_shift_right_arithmetic", "operator_sub", "ptr_operator_equal",
        "ptr_operator_not_equal", "realize_integer", "realize_pointer", "realize_real_number",
        "release_ptr_ref", "release_ref", "set_currrent_position", "set_exception_position",
        "throw_exception",
    ]),

]

CONSTRUCTORS = [
    "SSystem_Buffer", "SSystem_DualBuffer", "SSystem_File", "SSystem_HeapBuffer", "SSystem_HttpFile",
    "SSystem_MemoryReferenceFile", "SSystem_Module", "SSystem_Mutex", "SSystem_ProgressiveDialog",
    "SSystem_Reference", "SSystem_Semaphore", "SSystem_SignalEvent", "SSystem_Socket", "SSystem_Thread",
    "SSystem_VolatileObject", "SSystem_Zorvik2VM", "ZorvikGL_AudioDecoder", "ZorvikGL_AudioPlayer",
    "ZorvikGL_Font", "ZorvikGL_HybridRenderContext", "ZorvikGL_Image", "ZorvikGL_Material",
    "ZorvikGL_MediaPlayer", "ZorvikGL_PaintContext", "ZorvikGL_RenderContext", "ZorvikGL_SoundPlayer",
    "ZorvikGL_SoundRecorder", "ZorvikGL_UI_JoyStick", "ZorvikGL_UI_Vibrator", "ZorvikGL_VertexBuffer",
    "ZorvikGL_Window", "ZorvikGL_WindowMenu",
]

NATIVE_COUNT = 433
CONSTRUCTOR_COUNT = 32
UNBOUND_PREFIX = "__vpz_"


def utf16_key(name):
    return name.encode("utf-16-be")


def defined_names(prefix):
    """Names after prefix of every function the engine's sources define."""
    pattern = re.compile(r"\b" + prefix + r"(\w+)\s*\([^;{]*\)\s*\{")
    found = set()
    for folder in SOURCE_FOLDERS:
        for directory, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in files:
                path = os.path.join(directory, name)
                if not name.endswith(".cpp") or path == OUTPUT:
                    continue
                with open(path, encoding="utf-8") as source:
                    found.update(pattern.findall(source.read()))
    return found


def main():
    natives = sorted((prefix + name for prefix, names in NATIVES for name in names), key=utf16_key)
    constructors = sorted(CONSTRUCTORS, key=utf16_key)
    assert len(natives) == NATIVE_COUNT and len(set(natives)) == NATIVE_COUNT
    assert len(constructors) == CONSTRUCTOR_COUNT and len(set(constructors)) == CONSTRUCTOR_COUNT
    defined_natives = defined_names("qys_nakedcall_")
    defined_constructors = defined_names("qys_new_object_")
    bound_natives = [n for n in natives if n in defined_natives and not n.startswith(UNBOUND_PREFIX)]
    bound_constructors = [n for n in constructors if n in defined_constructors]

    out = []
    out.append("// Generated by scripts/gen_binding_tables.py: do not edit. Run the script again")
    out.append("// after adding natives or constructors of the script host.")
    out.append('#include "common/script_vm/qys_binding_tables.h"')
    out.append("")
    out.append('#include "common/script_vm/qys_script_bindings.h"')
    out.append("")
    out.append('extern "C" {')
    for name in bound_natives:
        out.append("ZORVIK_API const char16_t* qys_nakedcall_%s(QYSZorvik2Processor::Context*, uint64_t*);" % name)
    for name in bound_constructors:
        out.append("ZORVIK_API QYSZorvik2::Object* qys_new_object_%s();" % name)
    out.append("}")
    out.append("")
    out.append("namespace QYSZorvik2 {")
    out.append("")
    out.append("const NATIVE_BINDING entryNakedCall[kNakedCallCount] = {")
    for name in natives:
        function = "qys_nakedcall_" + name if name in bound_natives else "nullptr"
        out.append('    {u"%s", %s},' % (name, function))
    out.append("};")
    out.append("")
    out.append("const CONSTRUCTOR_BINDING entryNewObject[kNewObjectCount] = {")
    for name in constructors:
        function = "qys_new_object_" + name if name in bound_constructors else "nullptr"
        out.append('    {u"%s", %s},' % (name, function))
    out.append("};")
    out.append("")
    out.append("void RegisterScriptHostBindings() {")
    out.append("  RegisterNativeBindings(entryNakedCall, kNakedCallCount);")
    out.append("  RegisterConstructorBindings(entryNewObject, kNewObjectCount);")
    out.append("}")
    out.append("")
    out.append("}  // namespace QYSZorvik2")
    with open(OUTPUT, "w", encoding="utf-8") as target:
        target.write("\n".join(out) + "\n")
    print("natives bound %d of %d, constructors bound %d of %d" %
          (len(bound_natives), NATIVE_COUNT, len(bound_constructors), CONSTRUCTOR_COUNT), file=sys.stderr)


if __name__ == "__main__":
    main()
