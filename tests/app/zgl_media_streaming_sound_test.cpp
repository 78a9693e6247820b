// The sound stream end to end on the test desktop: a tone played into the
// null sink reaches the test client as numbered kind-1 datagrams that the
// WVZ decoder turns back into the tone; acknowledgements and the resend
// queue; refused requests; end_sound, an idle session kept by
// acknowledgements, and a disconnect with sound on.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_media_streaming_server.h"
#include "brimsol_test_client.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_sound_decoder.h"
#include "common/system/s_initialize.h"
#include "common/system/s_stream.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/thread_count.h"
#include "support/wait_until.h"

namespace {

using BrimsolTest::ServerDatagram;
using BrimsolTest::TestClient;
using BrimsolTest::TestDatagramSocket;
using ZorvikGL::ZGLMediaStreamingServer;

constexpr char kSoundPassword[] = "sound password";
// Replies are compared byte for byte, so the wording, odd spelling included, is part of what the
// server must send.
constexpr char kSoundBegun[] = "100 successed to begin sound.";
constexpr char kSoundRefused[] = "900 failed to begin sound.";
constexpr char kSoundEnded[] = "100 successed to end sound.";

// Writes a sequence number as an acknowledgement may name it: 31 becomes "0x1F" with both flags
// set and "1f" with neither. The longest result, "0x" and 16 digits, fits the buffer easily.
std::string HexId(uint64_t sequence, bool prefix, bool upper) {
  char text[32];
  std::snprintf(text, sizeof(text), upper ? "%s%llX" : "%s%llx", prefix ? "0x" : "",
                static_cast<unsigned long long>(sequence));
  return text;
}

// Reads a payload's coded bytes for the decoder.
class SoundPayloadInput : public SSystem::SInputStream {
 public:
  // Keeps a reference, not a copy: the string must outlive this object. The offset must not exceed
  // its size, or the subtraction in Read would wrap.
  SoundPayloadInput(const std::string& bytes, size_t offset) : m_bytes(bytes), m_nAt(offset) {}
  unsigned Read(void* buffer, unsigned size) override {
    // Near the end fewer bytes are delivered than were asked for, and 0 once all have been read.
    const size_t take = std::min<size_t>(size, m_bytes.size() - m_nAt);
    std::memcpy(buffer, m_bytes.data() + m_nAt, take);
    m_nAt += take;
    return static_cast<unsigned>(take);
  }

 private:
  const std::string& m_bytes;
  size_t m_nAt;
};

// A test calls Connect, or StartServer and LogInClient when it needs to do something in between.
// After that m_tcp carries commands and replies, m_udp the sound and its acknowledgements, and
// m_pClient looks into the server's side of the same session.
class SoundStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZorvikTest::HasTestSoundServer()) {
      // Skipping leaves SetUp before Initialize, yet TearDown still runs; it finds no server and
      // therefore does not call Finalize.
      GTEST_SKIP() << "needs the test desktop's sound server (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
    ASSERT_TRUE(ZorvikTest::WriteToneFile(m_folder / "tone.wav", 1000, 30));
  }
  void TearDown() override {
    // GetClientAt gave the test a reference of its own; it is returned before the server is closed
    // and destroyed.
    if (m_pClient != nullptr) {
      m_pClient->Release();
    }
    m_tcp.Close();
    if (m_server) {
      m_server->Close();
      m_server.reset();
      SSystem::Finalize();
    }
  }

  // A server recording the null sink's monitor, and a client logged in over
  // TCP and bound over UDP.
  void Connect(const ZGLMediaStreamingServer::Timing& timing = ZGLMediaStreamingServer::Timing()) {
    StartServer(timing);
    LogInClient();
  }
  void StartServer(const ZGLMediaStreamingServer::Timing& timing = ZGLMediaStreamingServer::Timing()) {
    m_server = std::make_unique<ZGLMediaStreamingServer>(timing);
    m_server->m_strPassword = kSoundPassword;
    // The monitor gives back what is played into the null sink, so a tone sent to the sink is what
    // the server records. It is set before Open, like the password.
    m_server->m_strRecDevice = ZorvikTest::kTestSinkMonitor16;
    ASSERT_EQ(m_server->Open(0, 0), 0);
  }
  void LogInClient() {
    ASSERT_TRUE(m_tcp.Connect(static_cast<uint16_t>(m_server->GetTCPPort())));
    ASSERT_EQ(m_tcp.LogIn(kSoundPassword), "100 connected TCP.");
    ASSERT_TRUE(m_udp.Bind());
    ASSERT_TRUE(Send(BrimsolTest::LoginDatagram(m_tcp.GetToken())));
    std::string reply;
    ASSERT_TRUE(m_udp.Receive(reply));
    ASSERT_EQ(reply, std::string(24, '\0'));
    // The test has a single client, so it is at index 0. The pointer stays usable after a
    // disconnect until Release is called.
    m_pClient = m_server->GetClientAt(0);
    ASSERT_NE(m_pClient, nullptr);
  }
  bool Send(const std::string& datagram) {
    return m_udp.Send(static_cast<uint16_t>(m_server->GetUDPPort()), datagram);
  }
  // EXPECT_ is used because a function that returns a value cannot contain ASSERT_. On a failure
  // the reply comes back empty or incomplete, and the caller's comparison fails too.
  std::string Command(const std::string& line) {
    std::string reply;
    EXPECT_TRUE(m_tcp.SendLine(line));
    EXPECT_TRUE(m_tcp.ReadLine(reply)) << line;
    return reply;
  }
  // The next sound datagram, checked whole.
  bool ReceiveSound(ServerDatagram& datagram, int timeoutMs = BrimsolTest::kReplyWait) {
    std::string bytes;
    // Datagrams of other kinds are checked and passed over. Each one starts the timeout anew, so
    // the whole wait can exceed timeoutMs.
    while (m_udp.Receive(bytes, timeoutMs)) {
      EXPECT_TRUE(BrimsolTest::ParseServerDatagram(bytes, datagram));
      if (datagram.kind == 1) {
        return true;
      }
    }
    return false;
  }
  // Datagrams that arrive within timeoutMs are dropped.
  void DropArriving(int timeoutMs) {
    std::string bytes;
    // The time counts from the last datagram, so this returns only after a gap of timeoutMs. With
    // 0 it takes just what is already waiting in the socket.
    while (m_udp.Receive(bytes, timeoutMs)) {
    }
  }

  ZorvikTest::TempDirectory m_folder;
  std::unique_ptr<ZGLMediaStreamingServer> m_server;
  TestClient m_tcp;
  TestDatagramSocket m_udp;
  ZGLMediaStreamingServer::Instance* m_pClient = nullptr;
};

TEST_F(SoundStreamTest, ToneArrivesInNumberedDatagramsThatDecodeBackToIt) {
  Connect();
  // Playback starts before recording is requested, so the tone is already on its way when the
  // first packets are taken.
  ZorvikTest::TestSinkPlayer player(m_folder / "tone.wav");
  ASSERT_TRUE(player.IsStarted());
  ASSERT_EQ(Command("begin_sound freq=22050 ch=2"), kSoundBegun);

  // The default rate picks the finest preset: blocks of 2^9 frames, one
  // transform per channel, the gamma coder; packets of 1024 frames.
  const uint32_t record[10] = {0x00020300, 5, 0xFFFFFFFE, 2, 22050, 0, 9, 0, 1, 16};
  OXMIR::ZGLSoundDecoder decoder;
  OXMIR::ZGLDecodeBitStream bits(4096);
  std::vector<int16_t> decoded;
  std::vector<uint64_t> sequences;
  const bool heard = ZorvikTest::WaitUntil([&] {
    ServerDatagram datagram;
    if (!ReceiveSound(datagram)) {
      return false;
    }
    const std::string& payload = datagram.payload;
    EXPECT_GE(payload.size(), 48u);
    // The expectation above does not leave the lambda, so the size is tested again before the
    // header is read: two words and ten record words are 12 * 4 = 48 bytes, and the coded sound
    // starts after them.
    if (payload.size() < 48) {
      return false;
    }
    // Acknowledged in every form the server reads.
    const size_t form = sequences.size();
    Send(BrimsolTest::SoundAcknowledgement(HexId(datagram.sequence, form % 2 == 0, form % 3 == 0)));
    // A repeated datagram has been acknowledged just above but must not be decoded, as its samples
    // would then appear twice in the output.
    if (!sequences.empty() && datagram.sequence <= sequences.back()) {
      return false;  // sent again before its acknowledgement arrived
    }
    sequences.push_back(datagram.sequence);
    EXPECT_EQ(BrimsolTest::LittleEndian32(payload, 0), 0x101u);
    const uint32_t frames = BrimsolTest::LittleEndian32(payload, 4);
    EXPECT_EQ(frames % 1024, 0u);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(BrimsolTest::LittleEndian32(payload, 8 + 4 * i), record[i]) << "record word " << i;
    }
    OXMIR::SOUND_INFORMATION info;
    info.Read(reinterpret_cast<const uint8_t*>(payload.data()) + 8);
    EXPECT_EQ(decoder.Initialize(info), 0);
    OXMIR::SOUND_BLOCK_HEADER header;
    header.Read(reinterpret_cast<const uint8_t*>(payload.data()));
    EXPECT_EQ(header.nSampleCount, frames);
    SoundPayloadInput input(payload, 48);
    bits.AttachInputStream(&input);
    const size_t at = decoded.size();
    // Samples of the two channels are interleaved, so each frame adds two values.
    decoded.resize(at + size_t{frames} * 2);
    EXPECT_EQ(decoder.DecodeSoundBlock(bits, header, decoded.data() + at, size_t{frames} * 2), 0);
    // Only the last 4410 frames, 0.2 s at 22050 Hz, are examined, so anything recorded before the
    // tone does not matter. Both channels must hold it.
    return sequences.size() >= 3 && decoded.size() >= 4410 * 2 &&
           ZorvikTest::HoldsTone(decoded.data() + decoded.size() - 4410 * 2, 4410, 2, 0, 22050, 1000) &&
           ZorvikTest::HoldsTone(decoded.data() + decoded.size() - 4410 * 2, 4410, 2, 1, 22050, 1000);
  }, std::chrono::seconds(30));
  EXPECT_TRUE(heard);
  ASSERT_GE(sequences.size(), 3u);
  EXPECT_EQ(sequences[0], 1u);
  EXPECT_EQ(sequences[1], 2u);
  EXPECT_EQ(sequences[2], 3u);
}

TEST_F(SoundStreamTest, AcknowledgingTheSecondOfThreeSendsTheFirstAgain) {
  Connect();
  // Long packets (16384 frames, 0.74 s), so the queue changes slowly.
  ASSERT_EQ(Command("begin_sound buf=16384"), kSoundBegun);
  ServerDatagram datagram;
  ASSERT_TRUE(ReceiveSound(datagram));
  EXPECT_EQ(datagram.sequence, 1u);
  EXPECT_EQ(BrimsolTest::LittleEndian32(datagram.payload, 4), 16384u);
  // Three unacknowledged packets are needed: one before the acknowledged number and one after it.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_pClient->GetSoundResendCount() >= 3; }));
  ASSERT_TRUE(Send(BrimsolTest::SoundAcknowledgement("2")));
  // Entry 1 holds sequence 2 until the acknowledgement is handled; then 3 moves up into its place.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_pClient->GetSoundResendSequence(1) != 2; }));
  EXPECT_EQ(m_pClient->GetSoundResendSequence(0), 1u);
  EXPECT_EQ(m_pClient->GetSoundResendSequence(1), 3u);
  EXPECT_EQ(m_pClient->GetSoundResendInterval(), 0u);
  // Nothing waits for its interval now: the first goes out again.
  DropArriving(0);
  // First deliveries already waiting in the socket have just been emptied out, so a datagram
  // numbered 1 can only be a repeat.
  ASSERT_TRUE(ReceiveSound(datagram));
  EXPECT_EQ(datagram.sequence, 1u);
}

TEST_F(SoundStreamTest, WithoutAcknowledgementsAtMostFourWait) {
  Connect();
  ASSERT_EQ(Command("begin_sound"), kSoundBegun);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_pClient->GetSoundResendCount() == 4; }));
  // The oldest makes room for each new one: later sequences reach the client.
  ServerDatagram datagram;
  // Datagrams are read but never acknowledged, so the queue is full for the whole loop and has to
  // drop its oldest entry for each new packet.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] {
    EXPECT_LE(m_pClient->GetSoundResendCount(), 4u);
    return ReceiveSound(datagram) && datagram.sequence >= 8;
  }));
  EXPECT_LE(m_pClient->GetSoundResendCount(), 4u);
  // Sequence 8 has been sent and at most four packets wait, so the oldest of them is 5 or later:
  // 5, 6, 7, 8.
  EXPECT_GE(m_pClient->GetSoundResendSequence(0), 5u);
}

TEST_F(SoundStreamTest, RequestsOutsideWhatTheCoderTakesAreRefused) {
  Connect();
  ASSERT_EQ(Command("begin_sound"), kSoundBegun);
  // A second request while sound is on is refused, and the first keeps running until end_sound.
  EXPECT_EQ(Command("begin_sound"), kSoundRefused);
  EXPECT_EQ(Command("end_sound"), kSoundEnded);
  // 7999 lies just below the 8000 accepted further down, and 99999999999 does not fit in 32 bits.
  // Each refusal must also leave sound off, or the next line would be refused for the wrong
  // reason.
  for (const char* line :
       {"begin_sound freq=0", "begin_sound freq=7999", "begin_sound freq=48001",
        "begin_sound freq=-22050", "begin_sound freq=99999999999", "begin_sound ch=0",
        "begin_sound ch=3", "begin_sound ch=-1"}) {
    EXPECT_EQ(Command(line), kSoundRefused) << line;
    EXPECT_FALSE(m_pClient->IsSoundOn()) << line;
  }
  // The largest packet size a command can ask for is held to the largest
  // packet (a size of 2^32 - 1 reads as -1, which stands for the default).
  ASSERT_EQ(Command("begin_sound freq=8000 ch=1 buf=2147483647"), kSoundBegun);
  ServerDatagram datagram;
  ASSERT_TRUE(ReceiveSound(datagram));
  // The request for 2147483647 frames is cut to 16384. The two checks after it read record words 3
  // and 4, the channel count and the rate, behind the 8 bytes that precede the record.
  EXPECT_EQ(BrimsolTest::LittleEndian32(datagram.payload, 4), 16384u);
  EXPECT_EQ(BrimsolTest::LittleEndian32(datagram.payload, 8 + 12), 1u);
  EXPECT_EQ(BrimsolTest::LittleEndian32(datagram.payload, 8 + 16), 8000u);
}

TEST_F(SoundStreamTest, EndSoundStopsTheDatagramsAndTheRecorder) {
  Connect();
  // Ending sound that was never begun also gets the success reply.
  EXPECT_EQ(Command("end_sound"), kSoundEnded);
  ASSERT_EQ(Command("begin_sound"), kSoundBegun);
  ServerDatagram datagram;
  // Waiting for a datagram makes sure the recorder has really run before its stop is tested.
  ASSERT_TRUE(ReceiveSound(datagram));
  EXPECT_TRUE(m_pClient->m_recorder.IsRecording());
  EXPECT_EQ(Command("end_sound"), kSoundEnded);
  EXPECT_FALSE(m_pClient->IsSoundOn());
  EXPECT_FALSE(m_pClient->m_recorder.IsRecording());
  // Packets still waiting for an acknowledgement are discarded with the stream, so none of them
  // can be sent again later.
  EXPECT_EQ(m_pClient->GetSoundResendCount(), 0u);
  EXPECT_EQ(m_pClient->m_queuePCM.GetQueuedLength(), 0u);
  // What was on its way before the reply may still arrive; then nothing.
  DropArriving(500);
  std::string bytes;
  EXPECT_FALSE(m_udp.Receive(bytes, 1000));
}

TEST_F(SoundStreamTest, UnknownAcknowledgementsKeepAnIdleSessionOpen) {
  ZGLMediaStreamingServer::Timing timing;
  timing.idleLimit = 1500;
  Connect(timing);
  ASSERT_EQ(Command("begin_sound"), kSoundBegun);
  // 15 rounds of 300 ms are 4.5 seconds, three times the idle limit. The number acknowledged was
  // never sent: any acknowledgement shows that the client is alive, whether or not it matches a
  // waiting packet.
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(Send(BrimsolTest::SoundAcknowledgement("0xABCDEF0123")));
    ASSERT_TRUE(m_tcp.StaysSilent(300));
  }
  // Sound was never ended, so the server's own sending does not keep the session open; only what
  // the client sends does.
  EXPECT_TRUE(m_tcp.WaitForClose());
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_pClient->IsSoundOn(); }));
}

TEST_F(SoundStreamTest, DisconnectWithSoundOnLeavesNoThread) {
  StartServer();
  // Taken between starting the server and logging in, which is why this test does not use Connect:
  // the client's threads must not be in the baseline.
  const int baseline = ZorvikTest::CountWorkingThreads();
  LogInClient();
  ASSERT_EQ(Command("begin_sound"), kSoundBegun);
  ServerDatagram datagram;
  ASSERT_TRUE(ReceiveSound(datagram));
  // The test's reference goes first, so that it does not hold the client back, and the pointer is
  // cleared so that TearDown does not release it again.
  m_pClient->Release();
  m_pClient = nullptr;
  // Closed without end_sound: the server itself has to stop the recorder and the sending.
  m_tcp.Close();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_server->GetClientCount() == 0; }));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return ZorvikTest::CountWorkingThreads() <= baseline; }))
      << ZorvikTest::CountWorkingThreads() << " working threads, " << baseline << " before";
}

}  // namespace
