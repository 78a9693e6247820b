// ZorvikGL::ZGLMediaPlayerInterface: an audio player that also has
// pictures: the size of the current frame, a window view into which frames
// are drawn as they arrive, drawing the current frame into any paint
// context, a frame listener and the decoded video stream. Every media
// player of the system reports 1000 as its sample frequency: media
// positions are milliseconds.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_audio_player_interface.h"

namespace ZorvikGL {

class ZGLAbstractWindow;
class ZGLMediaPlayerFrameNotification;
class ZGLPaintContextInterface;
class ZGLVideoInputStream;
struct ZGLImageRect;
struct ZGLSize;

class ZORVIK_API ZGLMediaPlayerInterface : public ZGLAudioPlayerInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLMediaPlayerInterface, ZGLAudioPlayerInterface)

 public:
  // The current frame's width and height: 0, or 1 without video.
  virtual int GetVideoSize(ZGLSize* sizeVideo) = 0;
  // The window (null ends the view) and the rectangle of its client area
  // into which each new frame is drawn.
  virtual int SetVideoView(ZGLAbstractWindow* window, const ZGLImageRect* rectVideo, unsigned nPaintFlags,
                           unsigned nTransparency) = 0;
  // Draws the current frame scaled to fill rectDst: 0, or non-zero when
  // nothing could be drawn.
  virtual int DrawVideo(ZGLPaintContextInterface* context, const ZGLImageRect* rectDst, unsigned nPaintFlags,
                        unsigned nTransparency) = 0;
  // Returns the previous listener.
  virtual ZGLMediaPlayerFrameNotification* SetNotificationListener(ZGLMediaPlayerFrameNotification* listener) = 0;
  virtual ZGLVideoInputStream* GetVideoInputStream() = 0;
  virtual void ReservedMediaCall(int32_t nValue) = 0;
};

}  // namespace ZorvikGL
