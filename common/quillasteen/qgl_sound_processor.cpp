/*
 * Plays script sounds on numbered channels, each holding either one audio player or a play list
 * that opens a player per entry. The commands at the end look up a channel and change it under the
 * processor's lock; OnFrame moves lists on to their next entry and drops faded players. A sound
 * that is to fade out is taken from its channel and put in m_fading, so the channel can be reused
 * or deleted at once. Methods call each other with the lock held, so it must be re-enterable.
 * Saving covers the channels but not the fading players.
 */
#include "common/quillasteen/qgl_sound_processor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_stopwatch.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_object.h"

namespace QuillasteenGL {

// Null is set as a constant before any dynamic initialiser runs, so the registration at the end of
// the file finds a valid empty list to add to.
EPIC_FUNC_ENTRY* g_pSoundEpicFuncs = nullptr;

ZGL_IMPLEMENT_DYNCREATE(QGLSoundProcessor, "QuillasteenGL::QGLSoundProcessor", QGLEpicFuncProcessor,
                        qglNewSoundProcessor)

namespace {

// Save writes and Load reads the loop mode through this one table, so renaming an entry changes
// what saved states mean. The null name ends the table.
const SSystem::SXMLDocument::NAMED_VALUE kLoopNames[] = {
    {u"no", QGLSoundProcessor::loopNo},
    {u"force", QGLSoundProcessor::loopForce},
    {u"auto", QGLSoundProcessor::loopAuto},
    {nullptr, 0},
};

const SSystem::SXMLDocument::NAMED_VALUE kOrderNames[] = {
    {u"in_order", QGLSoundProcessor::orderInOrder},
    {u"reverse", QGLSoundProcessor::orderReverse},
    {u"random", QGLSoundProcessor::orderRandom},
    {nullptr, 0},
};

const char16_t* const kFixedLineNames[] = {u"total", u"total2", u"composition", u"system",
                                           u"music", u"sound",  u"voice"};

// The text after the last '.' of the path's last part, empty without one.
SSystem::SString ExtensionOf(const SSystem::SString& path) {
  int slash = std::max(path.FindLast(u'/'), path.FindLast(u'\\'));
  int dot = path.FindLast(u'.');
  // This covers a dot in a folder name too: in "a.b/c" the dot is at 1 and the slash at 3, so
  // there is no extension. With neither present both are -1.
  if (dot <= slash) {
    return SSystem::SString();
  }
  return path.Middle(static_cast<unsigned>(dot + 1));
}

bool IsPlayListExtension(const SSystem::SString& extension) {
  return extension.CompareNoCase(u"xml") == 0 || extension.CompareNoCase(u"wpl") == 0;
}

// A volume read from a script or a saved state; a value that is no number
// keeps the fallback, so no NaN reaches the mixer.
double FiniteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// A plain cast would wrap: channel 4294967296 would turn into 0 and hit a real channel, whereas
// clamped to 2147483647 it can be refused as out of range.
int ClampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Accepting a null parent lets lookups be nested, with a missing level anywhere giving null at the
// end.
SSystem::SXMLDocument* ChildElement(SSystem::SXMLDocument* parent, const char16_t* tag) {
  if (parent == nullptr) {
    return nullptr;
  }
  int index = parent->FindChild(SSystem::SXMLDocument::nodeElement, tag);
  return index < 0 ? nullptr : parent->m_arrayChildren[static_cast<unsigned>(index)];
}

// The player goes on running while the volume falls, so its owner must keep it alive until the
// fade is over; m_fading is there for that.
void FadeToSilence(ZorvikGL::ZGLAudioPlayer* player, unsigned ms) {
  const float silent[2] = {0.0f, 0.0f};
  player->SetChannelVolumes(silent, 2, ms);
}

}  // namespace

// --- play lists

bool QGLSoundProcessor::PlayList::Load(QGLSoundProcessor* owner, const char16_t* path) {
  SSystem::SXMLDocument document;
  if (!owner->ReadDocument(path, document)) {
    return false;
  }
  bool truncated = false;
  if (!Read(&document, &truncated)) {
    return false;
  }
  if (truncated) {
    SSystem::SString text(u"play list cut at its first entries: '");
    text += path;
    text += u"'\n";
    owner->TraceText(text);
  }
  return true;
}

// Only direct "media" children of smil/body/seq that have a "src" count as entries; others are
// passed over. Reaching the limit is no failure: the entries read so far are kept and truncated is
// set only if a further one follows.
bool QGLSoundProcessor::PlayList::Read(SSystem::SXMLDocument* document, bool* truncated) {
  SSystem::SXMLDocument* seq = ChildElement(ChildElement(ChildElement(document, u"smil"), u"body"), u"seq");
  if (seq == nullptr) {
    return false;
  }
  order = static_cast<int>(seq->GetAttrEnum(u"play_order", kOrderNames, orderInOrder));
  entries.clear();
  *truncated = false;
  for (SSystem::SXMLDocument* child : seq->m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement || child->m_strTag != u"media" ||
        child->FindAttribute(u"src") == nullptr) {
      continue;
    }
    if (entries.size() >= SSystem::kMaxPlayListEntries) {
      *truncated = true;
      break;
    }
    entries.push_back(child->GetAttrString(u"src"));
  }
  return true;
}

// --- channels

QGLSoundProcessor::Channel::Channel(QGLSoundProcessor* owner) : m_pOwner(owner) { randomizer.InitializeSeed(); }

QGLSoundProcessor::Channel::~Channel() = default;

// Everything tied to the former source is dropped first, so a failed open leaves a silent channel.
// Volumes, line mask and loop mode survive, as Load sets them before it calls this.
bool QGLSoundProcessor::Channel::OpenSource(const char16_t* path) {
  player.reset();
  playList.reset();
  playing = false;
  listIndex = 0;
  m_unopened.clear();
  m_nUnopened = 0;
  // The name is stored before the open is tried, so a channel whose file is missing still saves
  // it.
  source = path != nullptr ? path : u"";
  SSystem::SString extension = ExtensionOf(source);
  if (IsPlayListExtension(extension)) {
    auto list = std::make_unique<PlayList>();
    if (!list->Load(m_pOwner, source.GetString())) {
      return false;
    }
    playList = std::move(list);
    return true;
  }
  // Both "bgm" and "bgm." become "bgm.wvz". The completed name stays in source and is the one that
  // gets saved.
  if (extension.IsEmpty()) {
    if (source.IsEmpty() || source[source.GetLength() - 1] != u'.') {
      source += u'.';
    }
    source += u"wvz";
  }
  player = m_pOwner->OpenPlayer(source.GetString());
  if (player == nullptr) {
    return false;
  }
  ApplyVolume();
  return true;
}

void QGLSoundProcessor::Channel::ApplyVolume() {
  if (player == nullptr) {
    return;
  }
  // Bits 0 and 1, the "total" and "total2" lines, always act on the player: a mask of 16 for
  // "music" becomes 19.
  player->m_nLineMask = lineMask | 3u;
  player->ApplyVolume();
  const float volumes[2] = {static_cast<float>(volumeLeft), static_cast<float>(volumeRight)};
  player->SetVolume(volumes, 2);
}

// The player must exist. With loopAuto neither call is made and the player keeps its own loop
// setting.
void QGLSoundProcessor::Channel::ApplyLoopMode() {
  if (loopMode == loopNo) {
    player->SetLoop(false, -1, -1);
  } else if (loopMode == loopForce) {
    player->SetLoop(true, -1, -1);
  }
}

void QGLSoundProcessor::Channel::StartPlay() {
  if (playing) {
    return;
  }
  // The loop mode is not applied to the players of a list: an entry that looped would never
  // finish, and the list could not move on. Advance handles repetition for the list as a whole.
  if (playList != nullptr) {
    int count = static_cast<int>(playList->entries.size());
    if (count == 0) {
      return;
    }
    m_unopened.clear();
    m_nUnopened = 0;
    if (playList->order == orderInOrder) {
      PlayEntry(0);
    } else if (playList->order == orderReverse) {
      PlayEntry(count - 1);
    } else if (playList->order == orderRandom) {
      randomizer.InitializeSeed();
      PlayRandomEntry();
    }
    // This is set even if the chosen entry did not open, so that Advance can try another on the
    // next frame.
    playing = true;
    return;
  }
  if (player == nullptr) {
    playing = false;
    return;
  }
  ApplyLoopMode();
  playing = player->Play(0) == 0;
}

// The count must not be zero; StartPlay and Advance rule that out. The clock is mixed in so that
// equal seeds still diverge.
int QGLSoundProcessor::Channel::RandomIndex(unsigned count) {
  uint32_t state = randomizer.m_nState ^ static_cast<uint32_t>(SSystem::g_pfnStopwatchCounter());
  state = ZorvikCL::SCLRandomizer::Step(state);
  randomizer.m_nState = state;
  // Small counts use the upper 24 bits: state 0x1234 with 5 entries gives 0x12 = 18, and 18 % 5 =
  // 3. From 0x1000000 entries on, 24 bits could not reach every index, so the whole state is used.
  return static_cast<int>(count < 0x1000000u ? (state >> 8) % count : state % count);
}

void QGLSoundProcessor::Channel::PlayRandomEntry() {
  PlayEntry(RandomIndex(static_cast<unsigned>(playList->entries.size())));
}

// The index is recorded even when nothing can be played, because Advance counts on from it. The
// playing flag is left to the caller.
void QGLSoundProcessor::Channel::PlayEntry(int index) {
  listIndex = index;
  if (playList == nullptr || index < 0 || static_cast<size_t>(index) >= playList->entries.size()) {
    return;
  }
  player.reset();
  player = m_pOwner->OpenPlayer(playList->entries[static_cast<size_t>(index)].GetString());
  if (player == nullptr) {
    MarkUnopened(index);
    return;
  }
  // One entry that opens wipes the record of failures, so Advance gives up only after every entry
  // has failed with no success in between.
  m_unopened.clear();
  m_nUnopened = 0;
  ApplyVolume();
  player->Play(0);
}

void QGLSoundProcessor::Channel::MarkUnopened(int index) {
  m_unopened.resize(playList->entries.size(), false);
  // Each entry counts once. Random order may draw the same missing file repeatedly, and counting
  // draws would end a list that still has entries untried.
  if (!m_unopened[static_cast<size_t>(index)]) {
    m_unopened[static_cast<size_t>(index)] = true;
    ++m_nUnopened;
  }
}

void QGLSoundProcessor::Channel::Advance() {
  // A single file has nothing to advance to. Its playing flag stays set after the sound has run
  // out, which is why IsActive asks the player as well.
  if (!playing || playList == nullptr || (player != nullptr && player->IsPlaying())) {
    return;
  }
  int count = static_cast<int>(playList->entries.size());
  if (count == 0) {
    playing = false;
    return;
  }
  int next = listIndex;
  bool ended = false;
  switch (playList->order) {
    case orderInOrder:
      next = listIndex + 1;
      ended = next >= count;
      break;
    case orderReverse:
      next = listIndex - 1;
      ended = listIndex <= 0;
      break;
    // Random order has no last entry, so it goes on whatever the loop mode is.
    case orderRandom:
      next = RandomIndex(static_cast<unsigned>(count));
      break;
    default:
      break;
  }
  // With three entries in order and listIndex 2, next is 3 and the list has ended: it stops here,
  // or under loopForce starts again at 0 further down.
  if (ended && loopMode != loopForce) {
    playing = false;
    return;
  }
  if (m_nUnopened >= static_cast<size_t>(count)) {
    // Going on would retry the same files every frame.
    playing = false;
    SSystem::SString text(u"no entry of the play list opens: '");
    text += source;
    text += u"'\n";
    m_pOwner->TraceText(text);
    return;
  }
  if (ended) {
    next = playList->order == orderReverse ? count - 1 : 0;
  }
  PlayEntry(next);
}

// A list counts as active between two entries too, when no player is running for the moment.
bool QGLSoundProcessor::Channel::IsActive() {
  if (playList != nullptr) {
    return playing;
  }
  return playing && player != nullptr && player->IsPlaying();
}

std::unique_ptr<ZorvikGL::ZGLAudioPlayer> QGLSoundProcessor::Channel::TakePlayer() { return std::move(player); }

void QGLSoundProcessor::Channel::Save(SSystem::SXMLDocument* element) {
  element->SetAttrString(u"file", source.GetString());
  if (playList != nullptr) {
    element->SetAttrInteger(u"current", listIndex);
  }
  element->SetAttrEnum(u"loop", kLoopNames, static_cast<uint64_t>(loopMode));
  element->SetAttrHexInteger(u"vol_lines", lineMask);
  element->SetAttrReal(u"vol_left", volumeLeft);
  element->SetAttrReal(u"vol_right", volumeRight);
  // A silent channel is saved without "play" and "pos", and Load takes the missing "play" as
  // stopped.
  if (!IsActive()) {
    return;
  }
  element->SetAttrInteger(u"play", 1);
  if (player != nullptr) {
    element->SetAttrInteger(u"pos", static_cast<int64_t>(player->GetPosition()));
  }
}

// Volumes and line mask are read before OpenSource because that applies them to the new player.
// Each missing attribute keeps the channel's present value.
void QGLSoundProcessor::Channel::Load(SSystem::SXMLDocument* element) {
  loopMode = static_cast<int>(element->GetAttrEnum(u"loop", kLoopNames, static_cast<uint64_t>(loopMode)));
  lineMask = static_cast<uint32_t>(element->GetAttrHexInteger(u"vol_lines", lineMask));
  volumeLeft = FiniteOr(element->GetAttrReal(u"vol_left", volumeLeft), volumeLeft);
  volumeRight = FiniteOr(element->GetAttrReal(u"vol_right", volumeRight), volumeRight);
  if (!OpenSource(element->GetAttrString(u"file").GetString())) {
    return;
  }
  bool play = element->GetAttrInteger(u"play", 0) != 0;
  if (playList != nullptr) {
    int current = ClampToInt(element->GetAttrInteger(u"current", 0));
    // A list that was not playing stays silent at its entry.
    if (!play) {
      listIndex = current;
      return;
    }
    PlayEntry(current);
  }
  if (!play || player == nullptr) {
    return;
  }
  // PlayEntry has already started a list entry from its beginning; the seek and the second Play
  // move it to the saved position. A negative position is taken as 0.
  player->SeekPosition(std::max<int64_t>(0, element->GetAttrInteger(u"pos", 0)));
  if (playList == nullptr) {
    ApplyLoopMode();
  }
  player->Play(0);
  playing = true;
}

// --- the processor

QGLSoundProcessor::QGLSoundProcessor() : QGLEpicFuncProcessor(g_pSoundEpicFuncs, u"sound") {
  for (int line = 0; line < kFirstConfiguredLine; ++line) {
    m_lineNames[line] = kFixedLineNames[line];
  }
}

QGLSoundProcessor::~QGLSoundProcessor() { DeleteAll(); }

QGLSoundProcessor* QGLSoundProcessor::Of(QGLEpicProcessor* processor) {
  return static_cast<QGLSoundProcessor*>(processor->DynamicCast(&QGLSoundProcessor::m_RuntimeClass));
}

void QGLSoundProcessor::Configure(SSystem::SXMLDocument* config) {
  SSystem::SXMLDocument* lines = ChildElement(ChildElement(config, u"sound"), u"volume_lines");
  if (lines == nullptr) {
    return;
  }
  for (SSystem::SXMLDocument* line : lines->m_arrayChildren) {
    if (line == nullptr || line->m_nKind != SSystem::SXMLDocument::nodeElement || line->m_strTag != u"line") {
      continue;
    }
    SSystem::SString id = line->GetAttrString(u"id");
    int64_t number = line->GetAttrInteger(u"num", 0);
    // Configured numbers count from the first line after the fixed ones, so "num" 0 names line
    // kFirstConfiguredLine and a configuration cannot rename a fixed line. A repeated number keeps
    // the last id.
    if (!id.IsEmpty() && number >= 0 && number < kVolumeLineCount - kFirstConfiguredLine) {
      SetVolumeLineName(static_cast<int>(number) + kFirstConfiguredLine, id.GetString());
    }
  }
}

void QGLSoundProcessor::SetVolumeLineName(int line, const char16_t* name) {
  if (line >= 0 && line < kVolumeLineCount) {
    m_lineNames[line] = name != nullptr ? name : u"";
  }
}

SSystem::SString QGLSoundProcessor::GetVolumeLineName(int line) const {
  return line >= 0 && line < kVolumeLineCount ? m_lineNames[line] : SSystem::SString();
}

int QGLSoundProcessor::FindVolumeLine(const SSystem::SString& name) const {
  // Lines without a name hold an empty string, so an empty search would otherwise match the first
  // of them.
  if (name.IsEmpty()) {
    return -1;
  }
  for (int line = 0; line < kVolumeLineCount; ++line) {
    if (m_lineNames[line] == name) {
      return line;
    }
  }
  return -1;
}

// Creates the channel on first use. The limit is checked before the vector grows, because the
// number comes from a script or a saved state and would otherwise set the size of the allocation.
// The pointer survives later growth, since the vector holds pointers to the channels, but not
// DeleteChannel or DeleteAll.
QGLSoundProcessor::Channel* QGLSoundProcessor::GetChannel(int index) {
  if (index < 0 || index >= SSystem::kMaxMessageScriptSoundChannels) {
    SSystem::SString text(u"sound channel out of range: ");
    text += SSystem::SString(std::to_string(index).c_str());
    text += u"\n";
    TraceText(text);
    return nullptr;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (static_cast<size_t>(index) >= m_channels.size()) {
    m_channels.resize(static_cast<size_t>(index) + 1);
  }
  std::unique_ptr<Channel>& channel = m_channels[static_cast<size_t>(index)];
  if (channel == nullptr) {
    channel = std::make_unique<Channel>(this);
  }
  return channel.get();
}

// Unlike GetChannel this neither creates a channel nor traces a bad number, so asking about an
// unused one leaves no trace in the saved state.
QGLSoundProcessor::Channel* QGLSoundProcessor::FindChannel(int index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (index < 0 || static_cast<size_t>(index) >= m_channels.size()) {
    return nullptr;
  }
  return m_channels[static_cast<size_t>(index)].get();
}

void QGLSoundProcessor::StopChannel(int index, int fade) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  Channel* channel = GetChannel(index);
  if (channel == nullptr) {
    return;
  }
  if (channel->playing && channel->player != nullptr) {
    if (fade > 0) {
      FadeToSilence(channel->player.get(), static_cast<unsigned>(fade));
    } else {
      channel->player->Stop();
    }
  }
  channel->playing = false;
  // With a fade the player leaves the channel, so deleting the channel right afterwards does not
  // cut the sound. Without one it stays, stopped. A fade of zero or less stops at once.
  if (fade > 0 && channel->player != nullptr) {
    AddFadingPlayer(channel->TakePlayer());
  }
}

void QGLSoundProcessor::AddFadingPlayer(std::unique_ptr<ZorvikGL::ZGLAudioPlayer> player) {
  if (player == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  m_fading.push_back(std::move(player));
}

unsigned QGLSoundProcessor::GetFadingCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return static_cast<unsigned>(m_fading.size());
}

void QGLSoundProcessor::DeleteChannel(int index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (index >= 0 && static_cast<size_t>(index) < m_channels.size()) {
    // The slot is emptied rather than erased, so the numbers of the other channels do not shift.
    m_channels[static_cast<size_t>(index)].reset();
  }
}

void QGLSoundProcessor::DeleteAll() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  m_channels.clear();
  m_fading.clear();
}

std::unique_ptr<ZorvikGL::ZGLAudioPlayer> QGLSoundProcessor::OpenPlayer(const char16_t* path) {
  return OpenModuleAudio(path, ZorvikGL::ZGLAudioPlayerInterface::modeOpenAuto);
}

// Play lists are opened through the module manager and thus fall under the same path policy as
// modules. Without a kernel or a manager nothing is read.
bool QGLSoundProcessor::ReadDocument(const char16_t* path, SSystem::SXMLDocument& document) {
  QGLModuleManager* manager = m_pKernel != nullptr ? m_pKernel->GetModuleManager() : nullptr;
  if (manager == nullptr) {
    return false;
  }
  std::unique_ptr<SSystem::SFileInterface> file{manager->OpenModuleFile(path)};
  return file != nullptr && document.ReadDocument(file.get(), nullptr) == 0;
}

void QGLSoundProcessor::TraceText(const SSystem::SString& text) {
  if (m_pKernel != nullptr) {
    m_pKernel->Trace(text.GetString());
  }
}

void QGLSoundProcessor::OnFrame() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // A player is destroyed when its fade has ended or its sound ran out earlier, whichever comes
  // first.
  std::erase_if(m_fading, [](const std::unique_ptr<ZorvikGL::ZGLAudioPlayer>& player) {
    return player == nullptr || !player->IsPlaying() || !player->IsFading();
  });
  for (std::unique_ptr<Channel>& channel : m_channels) {
    if (channel != nullptr) {
      channel->Advance();
    }
  }
}

void QGLSoundProcessor::Stop(int fade) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (size_t index = 0; index < m_channels.size(); ++index) {
    // Empty slots are skipped because StopChannel would create a channel for them.
    if (m_channels[index] != nullptr) {
      StopChannel(static_cast<int>(index), fade);
    }
  }
}

void QGLSoundProcessor::Clear() {
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    m_channels.clear();
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  m_fading.clear();
}

int QGLSoundProcessor::SaveState(SSystem::SXMLDocument* element, QGLKernel*) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (size_t index = 0; index < m_channels.size(); ++index) {
    if (m_channels[index] == nullptr) {
      continue;
    }
    SSystem::SXMLDocument* child = AppendElement(element, u"channel");
    m_channels[index]->Save(child);
    // Empty slots are not written, so the position in the file does not give the number and it has
    // to be stored.
    child->SetAttrInteger(u"index", static_cast<int64_t>(index));
  }
  return 0;
}

int QGLSoundProcessor::LoadState(SSystem::SXMLDocument* element, QGLKernel*) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // Channels absent from the saved state must not go on sounding. A file that does not open is no
  // failure here: its channel stays silent and the result is still 0.
  DeleteAll();
  for (SSystem::SXMLDocument* child : element->m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement || child->m_strTag != u"channel") {
      continue;
    }
    Channel* channel = GetChannel(ClampToInt(child->GetAttrInteger(u"index", 0)));
    if (channel != nullptr) {
      channel->Load(child);
    }
  }
  return 0;
}

// --- commands

int QGLSoundProcessor::CmdSoundPlay(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLSoundProcessor* sound = Of(processor);
  SSystem::SCriticalSection::Scope lock(sound->m_lock);
  Channel* channel = sound->GetChannel(ClampToInt(code->GetAttrInteger(u"channel", 0)));
  if (channel == nullptr) {
    return QGL_RESULT_NEXT;
  }
  // The old sound fades out in m_fading while the new one starts, so the two overlap for
  // kReplaceFadeMs. This has to come before OpenSource, which would destroy the player at once. A
  // list between entries may have no player to hand over.
  if (channel->IsActive()) {
    if (channel->player != nullptr) {
      FadeToSilence(channel->player.get(), kReplaceFadeMs);
      sound->AddFadingPlayer(channel->TakePlayer());
    }
    channel->playing = false;
  }
  if (!channel->OpenSource(sound->ExpandText(thread, Attribute(code, u"src")).GetString())) {
    return QGL_RESULT_NEXT;
  }
  double volume = FiniteOr(code->GetAttrReal(u"volume", 1.0), 1.0);
  channel->volumeLeft = channel->volumeRight = volume;
  channel->ApplyVolume();
  int line = kMusicLine;
  if (const char16_t* name = Attribute(code, u"line")) {
    int found = sound->FindVolumeLine(SSystem::SString(name));
    if (found >= 0) {
      line = found;
    } else {
      // An unknown line name is only reported; the sound plays on the music line.
      SSystem::SString text(u"undefined sound volume line id: '");
      text += name;
      text += u"'\n";
      sound->TraceText(text);
    }
  }
  channel->lineMask = 1u << line;
  channel->ApplyVolume();
  // The script can choose only between looping and not looping; loopAuto is not reachable from
  // here.
  channel->loopMode = code->GetAttrInteger(u"loop", 0) != 0 ? loopForce : loopNo;
  channel->StartPlay();
  return QGL_RESULT_NEXT;
}

int QGLSoundProcessor::CmdSoundStop(QGLEpicProcessor* processor, QGLThread*, QGLCode* code) {
  QGLSoundProcessor* sound = Of(processor);
  SSystem::SCriticalSection::Scope lock(sound->m_lock);
  int index = ClampToInt(code->GetAttrInteger(u"channel", 0));
  // Checked first because StopChannel would create a missing channel.
  if (sound->FindChannel(index) == nullptr) {
    return QGL_RESULT_NEXT;
  }
  sound->StopChannel(index, ClampToInt(code->GetAttrInteger(u"fadeout", 0)));
  sound->DeleteChannel(index);
  return QGL_RESULT_NEXT;
}

int QGLSoundProcessor::CmdSoundVolume(QGLEpicProcessor* processor, QGLThread*, QGLCode* code) {
  QGLSoundProcessor* sound = Of(processor);
  SSystem::SCriticalSection::Scope lock(sound->m_lock);
  Channel* channel = sound->GetChannel(ClampToInt(code->GetAttrInteger(u"channel", 0)));
  if (channel == nullptr) {
    return QGL_RESULT_NEXT;
  }
  double volume = FiniteOr(code->GetAttrReal(u"volume", 1.0), 1.0);
  if (channel->player != nullptr) {
    const float volumes[2] = {static_cast<float>(volume), static_cast<float>(volume)};
    // A negative fade becomes 0; converted to unsigned as it stands, -1 would mean a fade of
    // 4294967295 ms.
    int64_t fade = std::clamp<int64_t>(code->GetAttrInteger(u"fade", 0), 0, std::numeric_limits<int>::max());
    channel->player->SetChannelVolumes(volumes, 2, static_cast<unsigned>(fade));
  }
  // The target is stored even when no player exists or the fade is still running, so the next list
  // entry and a saved state use the final volume.
  channel->volumeLeft = channel->volumeRight = volume;
  return QGL_RESULT_NEXT;
}

int QGLSoundProcessor::CmdSoundWait(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLSoundProcessor* sound = Of(processor);
  SSystem::SCriticalSection::Scope lock(sound->m_lock);
  Channel* channel = sound->FindChannel(ClampToInt(code->GetAttrInteger(u"channel", 0)));
  if (channel == nullptr) {
    return QGL_RESULT_NEXT;
  }
  QGLKernel* kernel = sound->GetKernel();
  // Both are needed: the thread must allow this kind of wait to be skipped and a skip must have
  // been requested. The sound is then stopped without a fade and the kernel is told that the skip
  // was used.
  if (kernel != nullptr && thread->IsSkippable(QGL_WAIT_EVENT) && kernel->IsSkipRequested(QGL_WAIT_EVENT)) {
    if (channel->playing && channel->player != nullptr) {
      channel->player->Stop();
    }
    channel->playing = false;
    kernel->NotifySkipped(QGL_WAIT_EVENT);
    return QGL_RESULT_NEXT;
  }
  // A looping sound or a random list stays active, so this wait lasts until a skip or a stop from
  // elsewhere.
  return channel->IsActive() ? QGL_RESULT_WAIT : QGL_RESULT_NEXT;
}

namespace {

// Entries are registered by address, so the table needs static storage and cannot be a local
// array.
EPIC_FUNC_ENTRY g_soundEntries[] = {
    {u"sound_play", QGLSoundProcessor::CmdSoundPlay, nullptr},
    {u"sound_stop", QGLSoundProcessor::CmdSoundStop, nullptr},
    {u"sound_volume", QGLSoundProcessor::CmdSoundVolume, nullptr},
    {u"sound_wait", QGLSoundProcessor::CmdSoundWait, nullptr},
};

// The initialiser registers the commands at program start; the constant exists only to make it
// run.
const bool g_soundRegistered = [] {
  for (EPIC_FUNC_ENTRY& entry : g_soundEntries) {
    qglRegisterEpicFunc(g_pSoundEpicFuncs, &entry);
  }
  return true;
}();

}  // namespace

}  // namespace QuillasteenGL
