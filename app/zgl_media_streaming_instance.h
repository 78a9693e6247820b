// ZorvikGL::ZGLMediaStreamingServer::Instance: one connected client of the
// streaming server. Its command thread greets the client with a random
// challenge, checks the answer against the server password, then reads
// command lines until the connection closes, the server closes or the client
// stays silent for the idle limit.
//
// Reference-counted: the server's list holds the first reference, the UDP
// thread one more while it hands the client a datagram; the last release
// deletes the client.
#pragma once

#include <cstdint>
#include <vector>

#include "app/zgl_media_streaming_server.h"
#include "app/zgl_screen_capture.h"
#include "app/zgl_streaming_command.h"
#include "app/zgl_video_client_picture.h"
#include "app/zgl_video_frame_pacer.h"
#include "common/codec/oxmir_sound_encoder.h"
#include "common/system/s_async_socket.h"
#include "common/system/s_queue_buffer.h"
#include "common/system/s_stopwatch.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_recorder.h"

namespace SSystem {
class SXMLDocument;
}
namespace OXMIR {
class ZGLGammaEncodeContext;
}

namespace ZorvikGL {

class ZGLVideoRowCoder;

class ZGLMediaStreamingServer::Instance : public VKLObject,
                                          public SSystem::SProcedure,
                                          public SSystem::SAsyncSocketListener {
  VKL_DECLARE_RUNTIME_CLASS(Instance, VKLObject, SSystem::SProcedure,
                            SSystem::SAsyncSocketListener)

 public:
  // Random bytes of the challenge.
  static constexpr unsigned kChallengeBytes = 12;
  // Results of ReadLine beside 0 (a line) and 1 (none yet).
  static constexpr int kLineTooLong = 2;

  explicit Instance(ZGLMediaStreamingServer* server);
  ~Instance() override;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  void AddRef() { __atomic_add_fetch(&m_nRefCount, 1, __ATOMIC_RELAXED); }
  // Deletes the client when that was the last reference.
  void Release();

  // Accepts the pending connection of the listening socket and asks the
  // server to admit it: 0 when the client's thread runs.
  int AcceptClient(SSystem::SSocket& listening);
  // The command thread.
  void Run() override;
  // Removes the client from the server's list when its thread ends.
  void OnEnd() override;
  // 0 with the next whole line in line (line feed and any carriage return
  // kept); 1 while no whole line has arrived; kLineTooLong when the line
  // passes the cap (kMaxLoginLineBytes before login, kMaxCommandLineBytes
  // after).
  int ReadLine(SSystem::SString& line);
  // Sends text as one UTF-8 line.
  void SendLine(const char16_t* text);
  // Runs one command line after login: its word picks the command of the
  // table in zgl_media_streaming_instance.cpp; unknown words and lines
  // without a word do nothing.
  void ExecuteCommand(const SSystem::SString& line);
  // One child element of a UDP "commands" document (the UDP thread).
  void OnUdpCommand(SSystem::SXMLDocument* element, const sockaddr* sender, int senderLength);

  // Tells the command thread to end (the server's Close, under its lock).
  void SetClosing();
  bool IsClosing() const { return __atomic_load_n(&m_bClosing, __ATOMIC_ACQUIRE); }

  // Socket notifications: each wakes the command thread.
  void OnReceive(SSystem::SAsyncSocket* socket) override;
  void OnClose(SSystem::SAsyncSocket* socket) override;

  // Restarts the activity stopwatch (under g_csmutexGlobal).
  void RestartActivity();
  int64_t GetIdleMilliSec();

  // Whether sender has the IPv4 address of the TCP peer.
  bool IsFromPeer(const sockaddr* sender, int senderLength) const;
  // Sends a datagram to the address the client bound with its UDP "login":
  // false when it has none or the send failed.
  bool SendToClient(const void* datagram, unsigned length);

  // Sound (zgl_media_streaming_sound.cpp). "begin_sound" records the server's
  // recording device, a sound thread codes whole packets of it every round
  // and sends each as a kind-1 datagram, resent until the client
  // acknowledges it with a UDP "sent_sound"; at most kMaxSoundResend wait,
  // the oldest dropped first.
  //
  // Threads: the command thread begins and ends sound; the sound thread runs
  // the rounds; the UDP thread takes acknowledgements. The resend queue and
  // interval are used under m_lockSound (which may be held while the server
  // lock is taken, never the reverse). The PCM queue, the recorder and the
  // encoder belong to the sound thread while sound is on and to the command
  // thread while it is off.
  static constexpr int kMinSoundFrequency = 8000;
  static constexpr int kMaxSoundFrequency = 48000;
  // Frames of one packet at most; a datagram carries at most as many.
  static constexpr unsigned kMaxSoundPacketFrames = 16384;
  static constexpr unsigned kMaxSoundResend = 4;
  static constexpr int64_t kSoundRoundMilliseconds = 5;

  // "begin_sound" and "end_sound" with their replies.
  void RunBeginSound(const StreamingCommandArguments& arguments);
  void RunEndSound(const StreamingCommandArguments& arguments);
  // Starts the sound stream: false when sound is on, the frequency is not
  // 8000 to 48000 Hz, the channels not 1 or 2, or the encoder or the
  // recorder refuses.
  bool BeginSound(int rate, unsigned buf, int freq, int ch);
  // Stops the stream when it is on: joins the sound thread, stops the
  // recorder, empties the resend and PCM queues.
  void EndSound();
  bool IsSoundOn() const;
  // One round of the sound thread.
  void SendSoundPacket();
  // A "sent_sound" with its "id" text (the UDP thread).
  void OnSoundAcknowledged(const SSystem::SString& id);
  // The resend queue (tests): its length, the sequence number of the
  // datagram at index (0 past the end), and the resend interval.
  unsigned GetSoundResendCount();
  uint64_t GetSoundResendSequence(unsigned index);
  uint32_t GetSoundResendInterval();

  // The coding preset for a rate request: the first whose threshold the rate
  // reaches, from the finest (0) to the coarsest (8).
  static int ChooseSoundPreset(int rate, int freq, int ch);
  // Frames of a packet: buf rounded up to whole blocks of 2^degree frames,
  // at least one block and at most kMaxSoundPacketFrames.
  static unsigned GetSoundPacketFrames(unsigned buf, unsigned degree);
  // A "sent_sound" id: hexadecimal in either case, with or without "0x",
  // spaces around it; 0 (no datagram's number) when it is none.
  static uint64_t ParseSoundId(const SSystem::SString& text);

  // Video (zgl_media_streaming_video.cpp). "begin_video" starts a video
  // thread that captures the capture target once per frame interval, under
  // m_lockVideo, as long as video is on; the frame coder codes what it
  // captured. The commands that change the target, the scale, the coder's
  // parameters and the intra-block requests take m_lockVideo too, so they
  // act between frames. The command thread alone begins and ends video.
  //
  // One entry of the window list: a window, or a display area (window 0).
  struct WindowListEntry {
    uint64_t window;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
  };
  static constexpr int kQuantizerTables = 4;
  static constexpr int kQuantizerEntries = 64;
  // Every quantiser multiplier at construction.
  static constexpr int16_t kDefaultQuantizer = 32;

  // The block coder (zgl_media_streaming_block.cpp): a 16 x 16 block of
  // 32-bit pixels as 768 samples (blue, green and red planes of 256, each
  // four 8 x 8 sub-blocks top-left, top-right, bottom-left, bottom-right,
  // row by row), turned into luma and two chroma planes, the chroma reduced
  // to 8 x 8, and the 384 values transformed, quantised and gamma-coded.
  static constexpr int kBlockSide = 16;
  static constexpr unsigned kBlockSamples = 768;
  static constexpr unsigned kBlockValues = 384;
  using QuantizerTables = int16_t[kQuantizerTables][kQuantizerEntries];

  // The samples of the block whose top-left pixel is (x, y) of image (32-bit
  // pixels). A block that reaches past the image gets zeros, and each of its
  // sub-blocks the pixels of it inside the image one row after the other,
  // unpadded: that packing is what clients unpack.
  static void ExtractBlock(int16_t* samples, const ZGLImageBuffer* image, int x, int y);
  // The same for a block of 32-bit pixels at origin, pitch bytes a row, of
  // which columns × rows lie inside its picture.
  static void ExtractBlockPixels(int16_t* samples, const uint8_t* origin, int64_t pitch, int columns, int rows);
  // Blue, green and red become luma and two chroma planes in place (also for
  // differences of pixels). The plain and SSE2 forms agree on every input;
  // the SSE2 one is taken where the integer transforms take theirs.
  static void TransformColor(int16_t* samples);
  static void TransformColorPlain(int16_t* samples);
  static void TransformColorSSE2(int16_t* samples);
  // 768 transformed samples to 384 values: the luma plane, then each chroma
  // plane as the rounded means of its 2 x 2 squares.
  static void SubsampleChroma(int16_t* values, const int16_t* samples);
  // The integer DCT of the six 8 x 8 blocks of the 384 values, the luma DC
  // values predicted from each other, each coefficient quantised with table
  // (0 intra, 2 difference; chroma with the table after it) and shift, in
  // zig-zag order: in place, the values a block is coded with.
  static void QuantiseValues(int16_t* values, int shift, int table, const QuantizerTables& quantizer);
  // Codes the 384 values (transformed in place) as one gamma-coded block of
  // the values QuantiseValues makes. The values written (384, fewer when the
  // bit stream failed); values then holds them as written.
  static unsigned EncodeBlock(OXMIR::ZGLGammaEncodeContext& gamma, int16_t* values, int shift, int table,
                              const QuantizerTables& quantizer);
  // A block of a client's picture in the coder's own 4:2:0 form: 384 bytes
  // in the values' layout, the luma (256, 0 to 255), then the blue and the
  // red chroma (64 each, as signed bytes).
  static constexpr unsigned kPlaneBytes = 384;
  // The 384 values of planes.
  static void PlanesToValues(int16_t* values, const uint8_t* planes);
  // The planes of 768 pixel samples (transformed in place): the colour
  // transform and the chroma means.
  static void SamplesToPlanes(uint8_t* planes, int16_t* samples);
  // What a client makes of a block's coded values (384 as EncodeBlock left
  // them, coded with shift and table), in planes: the values scaled back,
  // the luma DC prediction undone, the inverse DCT, chroma spread over its
  // 2 x 2 squares and the inverse colour weights, rounded and clamped to 0
  // to 255 as the client's pixels of the block of columns × rows, then
  // taken back to planes. Intra: those pixels are the block's; difference:
  // planes hold the client's block before, whose pixels (their colour,
  // clamped) the decoded differences move.
  static void RebuildPlanes(uint8_t* planes, const int16_t* coded, int shift, int table,
                            const QuantizerTables& quantizer, int columns, int rows, bool difference);

  // The frame coder (zgl_media_streaming_frame.cpp): each captured picture
  // (halved at scale 1) compared with the previous one in blocks, each
  // block coded intra, as its difference, or skipped, and the frame cut into
  // kind-2 datagrams of about kVideoBitBuffer bytes. Full refreshes come at the
  // refresh interval, when the picture's size changes and at the first
  // frame; the quantisation level (0 to 2) follows the byte budget that the
  // client's rate reports set. On the video thread under m_lockVideo.
  //
  // The block header of a kind-2 payload: width, height, first block, block
  // count, difference flag (u32 each), shift (u8), 3 zero bytes.
  static constexpr unsigned kVideoHeaderBytes = 24;
  // A piece ends after the block during which its bits passed this many
  // bytes (a bit writer that moved its bytes on in buffers of this size
  // sent a piece once one had moved), so every piece but a frame's last
  // holds this much plus the rest of a block.
  static constexpr unsigned kVideoBitBuffer = 16384;
  static constexpr uint32_t kDefaultByteBudget = 0x7FFFFFF;
  // The rate floor (bytes a second) and the frame size above which a frame
  // raises it.
  static constexpr uint32_t kRateFloor = 169984;

  // Codes the picture just captured (under m_lockVideo): false when the
  // frame is skipped (a picture too small to halve, no memory).
  bool CodeCapturedFrame();
  // Codes picture (32-bit pixels, W × H) as the next frame, as if it had
  // been captured: every block read, or only the count rectangles of
  // changes, as a capture told what changed reads them (tests and
  // benchmarks). Under m_lockVideo.
  void CodeVideoFrame(ZGLImageBuffer* picture, const ZGLImageRect* changes = nullptr, unsigned count = 0);
  // Codes the current picture of layer (under its lock held shared) as the
  // next frame against the picture the client coded last, and sends its
  // pieces. A picture of another size than that one is a full refresh.
  // False when the frame is skipped (no memory for the client's copy).
  bool CodeLayer(ZGLCaptureLayer& layer);
  // Readies the copy of what the client shows for the frame about to be
  // coded from layer: a new size starts it afresh; new intra tables make
  // the planes of the blocks that show an intra coding with the tables
  // before (after GetPreviousBlocks). False without memory.
  bool PrepareClientPicture(ZGLCaptureLayer& layer, bool resized);
  // Strings the coded blocks together into kind-2 datagrams and sends them:
  // the bytes coded.
  uint32_t EmitFrame(int width, int height, bool full, int shift);
  // Changed blocks (and intra requests) from which a round is coded on the
  // worker threads too.
  static constexpr unsigned kParallelBlocks = 2048;
  // After a full refresh of total bytes: the quantisation level steps down
  // below the byte budget and up (to 2 at most) above it; ten refreshes
  // over it at level 2 bring it back to 1 with the budget doubled.
  void AdaptQuantization(uint32_t total);
  // Sends a kind-2 datagram of the block header and a piece, or queues it.
  void EmitVideoDatagram(const unsigned char* header, const unsigned char* piece, unsigned length);
  // Sends queued datagrams while the rate allows and a frame's first piece
  // is not held back by the interval since the frame before began to leave;
  // true when none is left.
  bool FlushPendingDatagrams();
  // When the next frame may begin to leave (the pacer's clock, ms; at once
  // while no video thread runs), and the pause until the queue can move on
  // (1 unless a frame waits for that).
  double GetFrameRelease() const;
  unsigned GetPendingPause() const;
  // How late after its time a held frame may leave and still count as on
  // time (ms): about what a wake of the video thread takes beyond the
  // millisecond it waits for.
  static constexpr double kFrameWakeSlack = 2;
  // A "frame_rate" report of bytes received over duration ms: the byte
  // budget of a full refresh (6 frame intervals' worth), the peak rate and
  // the floor, in wrapping unsigned 32-bit arithmetic.
  void UpdateRateReport(uint32_t bytes, uint32_t duration);
  // Bytes a second the video may take, with the report's rate over d ms
  // (moved halfway to the peak when that is higher), at least the floor.
  double GetRateLimit(uint32_t d) const;
  // The bytes a second sent in the current window (at least 1 ms long).
  double GetWindowRate() const;
  // Sends the cursor datagram when one is due (the video thread).
  void SendCursor();
  // Cursor shapes larger than this a side are scaled down to fit.
  static constexpr int kMaxCursorSide = 64;
  // Cursor datagrams after which the shape is sent again.
  static constexpr uint32_t kCursorShapeEvery = 30;
  // Queued datagrams (tests).
  unsigned GetPendingCount() const { return m_arrayPending.GetLength(); }

  void RunFrameRate(const StreamingCommandArguments& arguments);
  void RunUpdateVideoParam(const StreamingCommandArguments& arguments);
  void RunUpdateVideoDCT(const StreamingCommandArguments& arguments);
  void RunVideoScale(const StreamingCommandArguments& arguments);
  void RunBeginVideo(const StreamingCommandArguments& arguments);
  void RunEndVideo(const StreamingCommandArguments& arguments);
  // Starts the video thread unless video is on; true.
  bool BeginVideo();
  // Stops video when it is on and joins the thread; true.
  bool EndVideo();
  bool IsVideoOn() const;
  // One round of the video thread: the milliseconds to wait before the next.
  unsigned ProcessVideoFrame();
  // The capture step (under m_lockVideo): follows the selected window's
  // client area, falls back to the primary screen when the window is gone,
  // and brings the target's shared capture up to the round at roundTime
  // (reading all of it when whole is set); false when this frame is
  // skipped.
  bool CaptureFrame(double roundTime, bool whole);
  // Makes the whole primary screen the selected area and the capture
  // target (under m_lockVideo).
  void SelectPrimaryScreen();
  // Frames captured since the client began (read by tests).
  uint64_t GetCapturedFrameCount() const;

  // The desktop a client sees and drives (zgl_media_streaming_desktop.cpp):
  // the window list, the selection, and the input commands, which act only
  // while video is on.
  void RunQueryWindowList(const StreamingCommandArguments& arguments);
  void RunSelectWindow(const StreamingCommandArguments& arguments);
  void RunMouseMove(const StreamingCommandArguments& arguments);
  void RunMousePos(const StreamingCommandArguments& arguments);
  void RunMouseEvent(const StreamingCommandArguments& arguments);
  void RunKeyPress(const StreamingCommandArguments& arguments);
  void RunKeyRelease(const StreamingCommandArguments& arguments);
  // Wheel steps of 120 units: at most this many clicks for one event.
  static constexpr int64_t kMaxWheelClicks = 100;

  volatile int m_nRefCount = 1;
  ZGLMediaStreamingServer* m_pServer;
  // The TCP peer's dotted address and its IPv4 value (network order).
  SSystem::SString m_strPeerAddress;
  uint32_t m_nPeerAddress = 0;
  // The Base64 text of the challenge, set before the greeting leaves.
  SSystem::SString m_strToken;
  unsigned char m_challenge[kChallengeBytes] = {};
  // Under the server lock: the sender address of the last UDP "login" (empty
  // until then; used only once logged in) and whether the login succeeded.
  SSystem::SArray<unsigned char> m_arrayUDPAddress;
  bool m_bLoggedIn = false;
  SSystem::SAsyncSocket m_socket;
  SSystem::SThread m_thread;
  bool m_bClosing = false;
  // Set by the socket's thread as it ends.
  bool m_bSocketEnded = false;
  SSystem::SArray<unsigned char> m_arrayLine;
  SSystem::SStopwatch m_swActivity;
  // Set by every event that the command thread waits for.
  SSystem::SSignalEvent m_evWake;

  // Sound: whole kind-1 datagrams waiting for acknowledgement, oldest first.
  SSystem::SObjectArray<SSystem::SArray<unsigned char>> m_arrayResend;
  SSystem::SCriticalSection m_lockSound;
  bool m_bSoundOn = false;
  SSystem::SThread m_threadSound;
  // Increased before each sound datagram: the first has sequence 1.
  uint64_t m_nSoundSequence = 0;
  SSystem::SStopwatch m_swResend;
  uint32_t m_nResendInterval = 0;
  ZGLSoundRecorder m_recorder;
  ZGLSoundFormat m_formatPCM = {};
  uint32_t m_nSamplesPerPacket = 0;
  SSystem::SQueueBuffer m_queuePCM;
  // The stream's sound information record, sent in every datagram.
  uint8_t m_soundRecord[OXMIR::SOUND_INFORMATION::kSize] = {};
  OXMIR::ZGLSoundEncoder m_encoder;
  // Ends the sound thread's pause at once when sound ends.
  SSystem::SSignalEvent m_evSoundStop;
  // The payload being built (the sound thread).
  SSystem::SArray<unsigned char> m_arrayPayload;

  // Video state. m_bVideoOn is written by the command thread only.
  bool m_bVideoOn = false;
  // Time since the last coded frame, and when the next round is due.
  SSystem::SStopwatch m_swFrame;
  ZGLVideoFramePacer m_pacer;
  SSystem::SCriticalSection m_lockVideo;
  SSystem::SThread m_threadVideo;
  // Ends the video thread's pause at once when video ends, and when the
  // display reports a change of the target.
  SSystem::SSignalEvent m_evVideoStop;
  // A round is owed whatever the display reports: video began, the scale
  // changed (under m_lockVideo); blocks wait for their forced intra coding
  // (the video thread).
  bool m_bRoundOwed = false;
  bool m_bIntraOwed = false;
  // Under m_lockVideo: the window list, the capture target and the area the
  // client sees (window 0 for an area of the desktop; its rectangle).
  SSystem::SArray<WindowListEntry> m_arrayWindowList;
  ZGLScreenCapture m_capture;
  uint64_t m_hSelectedWindow = 0;
  ZGLImageRect m_rcSelected = {0, 0, 0, 0};
  // 1 halves the picture; any other value is full size.
  int32_t m_nVideoScale = 0;
  // The frame coder's parameters (under m_lockVideo).
  int16_t m_quantizer[kQuantizerTables][kQuantizerEntries];
  uint32_t m_nLimDiffBlock = 576;
  uint32_t m_nLimIBlock = 65536;
  // The peak rule is off until a client sets it.
  uint32_t m_nThresholdIBlock = 0xFFFFFFFF;
  uint32_t m_nFrameInterval = 33;
  uint32_t m_nRefreshInterval = 3000;
  // The last "frame_rate" report (written by the command thread, read by
  // the video thread, atomically).
  uint32_t m_nReportedBytes = 0;
  uint32_t m_nReportedDuration = 0;
  // Blocks of the next frame to code intra: one byte per block, the first
  // m_nIntraRequestCount in use (under m_lockVideo).
  SSystem::SArray<uint8_t> m_arrayIntraRequests;
  unsigned m_nIntraRequestCount = 0;
  // The frame coder's state (the video thread, under m_lockVideo; "begin_video"
  // and "end_video" reset parts of it while the thread is stopped).
  SSystem::SStopwatch m_swRefresh;
  // Where each block's pixels of the previous frame are, for the frame
  // being coded.
  std::vector<ZGLCaptureLayer::BlockPixels> m_previousBlocks;
  // All datagrams of a frame carry its number.
  uint64_t m_nFrameNumber = 1;
  bool m_bLastFrameFull = false;
  uint32_t m_nByteBudget = kDefaultByteBudget;
  uint32_t m_nLastRefreshBytes = 0;
  // The coded bytes of the last frame.
  uint32_t m_nLastFrameBytes = 0;
  uint8_t m_nQuantLevel = 0;
  uint32_t m_nOverBudget = 0;
  // What the client shows: differences are taken against it.
  ZGLVideoClientPicture m_clientPicture;
  // Difference codings of each block since it was last coded intra.
  SSystem::SArray<uint8_t> m_arrayDiffCounts;
  // The coded bytes of the datagram being built.
  SSystem::SArray<unsigned char> m_arrayPiece;
  ZGLVideoRowCoder* m_pRowCoder = nullptr;
  // Threads a frame is coded on (0: what the engine can give).
  unsigned m_nCoderThreads = 0;
  // The byte-rate window and limit (the video thread; the reports write
  // the floor, peak and budget from the command thread, atomically).
  SSystem::SStopwatch m_swWindow;
  uint32_t m_nWindowBytes = 0;
  uint32_t m_nRateFloor = kRateFloor;
  uint32_t m_nPeakRate = 0;
  // When the last frame's first piece left (the pacer's clock, ms).
  double m_rFrameLeft = -1e300;
  // Whole datagrams (video, cursor) waiting to be sent, oldest first.
  SSystem::SObjectArray<SSystem::SArray<unsigned char>> m_arrayPending;
  SSystem::SArray<unsigned char> m_arrayDatagram;
  // The cursor as last sent (its shape's serial), datagrams since its
  // shape was sent, and the cursor datagrams' sequence.
  uint64_t m_nLastCursor = 0;
  bool m_bCursorKnown = false;
  uint32_t m_nCursorUpdates = 0;
  uint64_t m_nCursorSequence = 1;
  // When the next cursor datagram is due: one frame interval after the last
  // was due, on the rounds' grid, so that it goes with the round that wakes
  // the thread (a stopwatch restarted at each send put it off a whole round
  // whenever the wake before came a little later than this one).
  ZGLVideoFramePacer m_cursorPacer;
  // The shape last sent (size, hot spot and pixels as the record carries
  // them), and the reads of the cursor's image (tests).
  SSystem::SArray<unsigned char> m_arrayCursorShape;
  uint64_t m_nCursorImageReads = 0;
  // Wheel units (120 a step) not yet sent (the command thread).
  int64_t m_nWheelRemainder = 0;
  uint64_t m_nCapturedFrames = 0;
  // Set by a command that ends the session (the command thread).
  bool m_bEndSession = false;

 private:
  // The greeting and the login; true once logged in.
  bool LogIn();
  // Waits for the first line: 0 with it, 1 when the thread is to end
  // silently, kLineTooLong.
  int WaitForLoginLine(SSystem::SString& line);
  // Whether line is "pass" with the right response.
  bool IsRightAnswer(const SSystem::SString& line);
  // Sends the line, waits for it to leave (at most the refusal wait) and
  // closes the connection.
  void SendLastLine(const char16_t* text);
  void RunCommands();
  // Whether the connection has ended (its socket thread stopped).
  bool IsDisconnected();
  void SendLoginReply();
  // Sound steps.
  int FindRecordingDevice();
  bool SetUpSoundCoding(int rate, unsigned buf, int freq, int ch);
  void DrainRecorder();
  // Sends the oldest waiting datagram again when its interval has passed;
  // false when none waits.
  bool ResendOldestSound();
  bool CodeSoundPayload(const unsigned char* samples, unsigned frames);
  void QueueSoundDatagram();
  // Video steps.
  // Waits for the next whole line: 0 with it; 1 when the session is ending
  // (closing, the peer gone, or a line too long, which ends it).
  int WaitForLine(SSystem::SString& line);
  // Reads the raw bytes of an intra-block request and sets the requests.
  void ReadIntraRequests(int32_t count);
  // Bytes whose bits cover every block of the coded picture.
  unsigned GetIntraRequestBytes();
  // The cursor record's position: the pointer in the selected area (the
  // selected window's client area), halved at scale 1; false without one.
  bool ReadCursorPosition(int32_t& x, int32_t& y, bool& onScreen);
  // Reads the cursor's image: serial gets its serial, flags showing (none
  // without an image) and, when the shape is due, the shape bit with the
  // shape put in payload and kept. False when the shape cannot be made.
  bool ReadCursorImage(SSystem::SArray<unsigned char>& payload, uint64_t& serial, uint32_t showing, uint32_t& flags);
  // Media datagrams: what a send came to.
  enum MediaSendResult { mediaSent = 0, mediaNotSent = 1, mediaNeverSent = 2 };
  int SendMediaDatagram(const SSystem::SArray<unsigned char>& datagram);
  void QueueMediaDatagram(const SSystem::SArray<unsigned char>& datagram);
  // The pause until the next round is due (0 when it is), at most the pause
  // after a skipped frame.
  unsigned GetFramePause();
  // Notes what asks for a round (a change of the target, a refresh, a
  // request, blocks owed intra) and watches for the next change; false
  // where the display cannot tell changes, and every round runs.
  bool WatchForRound();
  // The pause while nothing asks for a round: until the next cursor
  // datagram or refresh, or a change ends it.
  unsigned GetIdlePause();
  // Frees the frame coder's work memory (the destructor).
  void ReleaseVideoCoder();
  // The selected area's origin on the screen for client points: the
  // selected window's client area when it exists, else the area's.
  void ReadSelectedOrigin(int64_t& x, int64_t& y);
};

}  // namespace ZorvikGL
