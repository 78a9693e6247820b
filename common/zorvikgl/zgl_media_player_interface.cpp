// The run-time class records of the media player interfaces, the media
// input and output streams and the media optional information.
#include "common/zorvikgl/zgl_media_player_interface.h"

#include "common/zorvikgl/zgl_audio_input_stream.h"
#include "common/zorvikgl/zgl_audio_output_stream.h"
#include "common/zorvikgl/zgl_media_optional_info.h"
#include "common/zorvikgl/zgl_media_player_frame_notification.h"
#include "common/zorvikgl/zgl_video_input_stream.h"
#include "common/zorvikgl/zgl_video_output_stream.h"

namespace ZorvikGL {

// Defines the run-time class records for the media interfaces, streams and optional information,
// each giving a class its name and its base. The base named here has to agree with the one
// declared in the header, since run-time casts depend on it: ZGLMediaPlayer::ClonePlayer uses
// vkl_cast to go from an audio player to a media player. The frame notification is a pure
// interface and names no base.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAudioPlayerInterface, "ZorvikGL::ZGLAudioPlayerInterface", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMediaPlayerInterface, "ZorvikGL::ZGLMediaPlayerInterface", ZGLAudioPlayerInterface)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAudioInputStream, "ZorvikGL::ZGLAudioInputStream", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLVideoInputStream, "ZorvikGL::ZGLVideoInputStream", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLAudioOutputStream, "ZorvikGL::ZGLAudioOutputStream", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLVideoOutputStream, "ZorvikGL::ZGLVideoOutputStream", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMediaOptionalInfo, "ZorvikGL::ZGLMediaOptionalInfo", VKLObject)
VKL_IMPLEMENT_INTERFACE_CLASS(ZGLMediaPlayerFrameNotification, "ZorvikGL::ZGLMediaPlayerFrameNotification")

}  // namespace ZorvikGL
