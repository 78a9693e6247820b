// The voices of the processor "message": VoicePlayer records over audio
// players that hold the whole sound in memory, the playing and fading lists,
// the speaking character of a voice file, its volume group, its ".wmk" mark
// file, the listeners among the kernel's processors, and the commands voice,
// voices, voice_stop and voice_sync.
#include <algorithm>

#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_message_processor.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/quillasteen/qgl_thread.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_usage_matcher.h"
#include "common/zorvikgl/zgl_audio_player.h"

namespace QuillasteenGL {

// Turns voice files into playing sounds and follows each until it is deleted. PlayVoice finds the
// speaker, has CreateVoicePlayer open the sound and its marks, lets the listeners adjust the
// volume and then starts it. m_playing and m_fading own the listed records, while callers hold
// weak Voice references that turn null on deletion. A stop either deletes a record at once or
// moves it to m_fading, from where ReleaseFadedVoices, which has to be called repeatedly, removes
// it when its fade is over.
VKL_IMPLEMENT_RUNTIME_CLASS(QGLMessageProcessor::VoicePlayer, "QuillasteenGL::QGLMessageProcessor::VoicePlayer",
                            SSystem::SObject)

namespace {

// A mark file is a small document; a larger one is refused unread.
constexpr size_t kMaxVoiceMarkFileBytes = 1u << 20;
// The fewest bytes a "mark" element takes ("<mark/>"): a table never holds
// more marks than its file could spell.
constexpr size_t kMinMarkBytes = 7;

// The file part of a path (after its last '/' or '\').
SSystem::SString VoiceFileName(const SSystem::SString& path) {
  // FindLast is negative when nothing is found, so the larger result is the last separator of
  // either sort, and a path without one is returned whole.
  int slash = std::max(path.FindLast(u'/'), path.FindLast(u'\\'));
  return slash < 0 ? path : path.Middle(static_cast<unsigned>(slash + 1));
}

// The mark file beside a voice: its directory, its title, ".wmk".
SSystem::SString MarkFilePath(const SSystem::SString& path) {
  SSystem::SString name = VoiceFileName(path);
  SSystem::SString directory = path.Left(path.GetLength() - name.GetLength());
  // The dot is sought in the file name alone, so a dot in a directory does no harm:
  // "v1.2/hello.wvz" gives "v1.2/hello.wmk".
  int dot = name.FindLast(u'.');
  SSystem::SString title = dot < 0 ? name : name.Left(static_cast<unsigned>(dot));
  SSystem::SString markPath = directory;
  markPath += title;
  markPath += u".wmk";
  return markPath;
}

bool BeginsWithNoCase(const SSystem::SString& text, const SSystem::SString& lead) {
  if (lead.GetLength() > text.GetLength()) {
    return false;
  }
  return text.Left(lead.GetLength()).CompareNoCase(lead) == 0;
}

// True if at least one pattern matches; an empty list matches nothing. MatchCompiled reports a
// match as 0.
bool AnyMatches(const std::vector<std::unique_ptr<SSystem::SUsageMatcher>>& matchers, const SSystem::SString& name) {
  for (const auto& matcher : matchers) {
    // A new parser for each pattern, so that each one reads the name from its beginning.
    SSystem::SStringParser parser(name.GetString());
    if (matcher->MatchCompiled(&parser, nullptr, nullptr) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

// --- records

void QGLMessageProcessor::VoiceMarkTable::Add(Mark mark) {
  // lower_bound stops before entries of an equal name, so the newer mark lands in front and is the
  // one Find returns. Add and Find must compare names in the same way, or the binary search fails.
  auto place = std::lower_bound(m_marks.begin(), m_marks.end(), mark.name, [](const Mark& entry, const SSystem::SString& name) {
    return SSystem::SString::Compare(entry.name.GetString(), name.GetString()) < 0;
  });
  m_marks.insert(place, std::move(mark));
}

const QGLMessageProcessor::VoiceMarkTable::Mark* QGLMessageProcessor::VoiceMarkTable::Find(const char16_t* name) const {
  auto place = std::lower_bound(m_marks.begin(), m_marks.end(), name, [](const Mark& entry, const char16_t* key) {
    return SSystem::SString::Compare(entry.name.GetString(), key) < 0;
  });
  // The search yields the first name not less than the key, which may be a different one, hence
  // the test for equality. The pointer refers into the vector and holds only until the next Add.
  return place != m_marks.end() && place->name.Compare(name) == 0 ? &*place : nullptr;
}

QGLMessageProcessor::VoicePlayer::VoicePlayer(ZorvikGL::ZGLAudioPlayer* audio, const char16_t* file,
                                              const CharacterDefinition* speaker,
                                              std::unique_ptr<VoiceMarkTable> table, int creationFlags)
    : player(audio), path(file), character(speaker), marks(std::move(table)), flags(creationFlags) {}

QGLMessageProcessor::VoicePlayer::~VoicePlayer() = default;

// --- finding, creating and announcing

const QGLMessageProcessor::CharacterDefinition* QGLMessageProcessor::FindVoiceCharacter(const char16_t* fileName) {
  // The first character in the configured order that passes wins. A non-empty lead must begin the
  // name, an exception rules the character out even if a filter matches, and a character without
  // filters is never chosen.
  SSystem::SString name(fileName != nullptr ? fileName : u"");
  for (const auto& character : m_characters) {
    if (!character->voiceFileLead.IsEmpty() && !BeginsWithNoCase(name, character->voiceFileLead)) {
      continue;
    }
    if (AnyMatches(character->voiceFileException, name)) {
      continue;
    }
    if (AnyMatches(character->voiceFileFilter, name)) {
      return character.get();
    }
  }
  return nullptr;
}

void QGLMessageProcessor::ReadVoiceMarks(VoiceMarkTable& table, SSystem::SXMLDocument* marks) {
  // 1048576 / 7 gives at most 149796 marks, counting those already in the table.
  size_t limit = kMaxVoiceMarkFileBytes / kMinMarkBytes;
  for (SSystem::SXMLDocument* child : marks->m_arrayChildren) {
    if (table.GetCount() >= limit) {
      return;
    }
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement || child->m_strTag != u"mark" ||
        child->FindAttribute(u"name") == nullptr) {
      continue;
    }
    VoiceMarkTable::Mark mark;
    mark.name = child->GetAttrString(u"name");
    // Negative values become 0 because IsVoiceMarkReached compares the position as unsigned: -1
    // would turn into a huge number that no voice reaches.
    mark.position = std::max<int64_t>(0, child->GetAttrInteger(u"pos", 0));
    mark.length = std::max<int64_t>(0, child->GetAttrInteger(u"length", 0));
    table.Add(std::move(mark));
  }
}

// Returns a new record that the caller must take over, or null when there is no kernel, no module
// manager or no sound to open.
QGLMessageProcessor::VoicePlayer* QGLMessageProcessor::CreateVoicePlayer(const char16_t* path,
                                                                        const CharacterDefinition* character,
                                                                        int flags) {
  QGLModuleManager* manager = m_pKernel != nullptr ? m_pKernel->GetModuleManager() : nullptr;
  if (manager == nullptr) {
    return nullptr;
  }
  std::unique_ptr<ZorvikGL::ZGLAudioPlayer> player =
      OpenModuleAudio(path, ZorvikGL::ZGLAudioPlayerInterface::modeOpenStatic);
  if (player == nullptr) {
    return nullptr;
  }
  std::unique_ptr<VoiceMarkTable> marks;
  SSystem::SString markPath = MarkFilePath(SSystem::SString(path));
  // Marks are optional: if the file is missing, too large, unreadable or without a "marks"
  // element, the voice still plays and its marks stay null.
  if (std::unique_ptr<SSystem::SFileInterface> markFile{manager->OpenModuleFile(markPath.GetString())}) {
    SSystem::SXMLDocument document;
    // The length is checked first to refuse a large file unread, and the read itself is bounded as
    // well, so the limit doesn't rest on the reported length alone.
    if (markFile->GetLength() <= kMaxVoiceMarkFileBytes &&
        document.ReadDocumentUpTo(markFile.get(), kMaxVoiceMarkFileBytes, nullptr) == 0) {
      int index = document.FindChild(SSystem::SXMLDocument::nodeElement, u"marks");
      if (index >= 0) {
        marks = std::make_unique<VoiceMarkTable>();
        ReadVoiceMarks(*marks, document.m_arrayChildren[static_cast<unsigned>(index)]);
      }
    }
  }
  return new VoicePlayer(player.release(), path, character, std::move(marks), flags);
}

template <class Function>
void QGLMessageProcessor::ForEachListener(Function function) {
  if (m_pKernel == nullptr) {
    return;
  }
  // Walks a local copy of the list, so a listener that changes the kernel's list doesn't upset the
  // loop.
  std::vector<QGLEpicProcessor*> processors = m_pKernel->GetProcessors();
  for (QGLEpicProcessor* processor : processors) {
    // DynamicCast gives an untyped pointer, so the class asked for here and the type cast to below
    // must be the same.
    if (void* listener = processor->DynamicCast(&VoiceListener::m_RuntimeClass)) {
      function(static_cast<VoiceListener*>(listener));
    }
  }
}

void QGLMessageProcessor::OnVoiceCreated(Voice& voice) {
  VoicePlayer* player = voice.Get();
  if (player != nullptr && player->player != nullptr && player->character != nullptr) {
    uint32_t line = static_cast<uint32_t>(player->character->volumeLine + m_nBaseCharVolLine) % 32u;
    player->player->m_nLineMask = 0x43u | (1u << line);
    player->player->ApplyVolume();
  }
  ForEachListener([&voice](VoiceListener* listener) { listener->OnVoiceCreated(voice); });
}

void QGLMessageProcessor::AdjustVoiceVolume(Voice& voice, float volumes[2]) {
  // The listeners receive the same array one after another, so each sees and may change further
  // what the earlier ones left.
  ForEachListener([&](VoiceListener* listener) { listener->OnVoiceVolume(voice, volumes); });
}

void QGLMessageProcessor::OnVoiceStarted(Voice& voice) {
  ForEachListener([&voice](VoiceListener* listener) { listener->OnVoiceStarted(voice); });
}

void QGLMessageProcessor::OnVoiceStopped(Voice& voice) {
  ForEachListener([&voice](VoiceListener* listener) { listener->OnVoiceStopped(voice); });
}

// The record must still be alive here, as listeners reach it through a weak reference; callers
// delete it afterwards.
void QGLMessageProcessor::AnnounceStopped(VoicePlayer* player) {
  Voice voice(player);
  OnVoiceStopped(voice);
}

// --- playing and stopping

QGLMessageProcessor::Voice& QGLMessageProcessor::PlayVoice(Voice& voice, const char16_t* path, int flags) {
  // Cleared first, so that a voice that can't be opened leaves the caller with a null reference
  // rather than the previous voice.
  voice = nullptr;
  SSystem::SString file(path != nullptr ? path : u"");
  SSystem::SString name = VoiceFileName(file);
  int dot = name.FindLast(u'.');
  // A name without an extension gets one: "a.b/line01" becomes "a.b/line01.wvz". The bare name is
  // extended too, so the character patterns see the same ending as the file.
  if (dot < 0 || static_cast<unsigned>(dot) + 1 == name.GetLength()) {
    file += u".wvz";
    name += u".wvz";
  }
  const CharacterDefinition* character = FindVoiceCharacter(name.GetString());
  VoicePlayer* player = CreateVoicePlayer(file.GetString(), character, flags);
  if (player == nullptr) {
    return voice;
  }
  voice = player;
  // The listeners meet the voice and set its volume before Play, so its first sound already has
  // the adjusted level.
  OnVoiceCreated(voice);
  float volumes[2] = {1.0f, 1.0f};
  AdjustVoiceVolume(voice, volumes);
  player->player->SetVolume(volumes, 2);
  bool started = false;
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    // A prepared voice stays out of m_playing, so it has no owning list until StartVoice enters
    // it.
    if ((flags & voicePrepared) == 0) {
      m_playing.emplace_back(player);
      player->player->Play(0);
      player->started = started = true;
    }
  }
  // The local flag carries the decision out of the locked block, so the record needn't be read
  // again without the lock.
  if (started) {
    OnVoiceStarted(voice);
  }
  return voice;
}

void QGLMessageProcessor::PlayVoices(const SSystem::SString* paths, unsigned count, int flags) {
  for (unsigned i = 0; i < count; ++i) {
    Voice voice;
    PlayVoice(voice, paths[i].GetString(), flags);
  }
}

// Call with the lock held and the voice already taken off its list. The lock may be open for a
// while inside, so the caller must not rely on iterators or sizes from before the call.
void QGLMessageProcessor::FadeOrDelete(std::unique_ptr<VoicePlayer> voice, int fade) {
  if (fade != 0 && voice->player != nullptr) {
    const float silent[2] = {0.0f, 0.0f};
    // The stop is not announced yet: a fading voice is still heard, and ReleaseFadedVoices
    // announces it at the end.
    voice->player->SetChannelVolumes(silent, 2, static_cast<unsigned>(fade));
    m_fading.push_back(std::move(voice));
    return;
  }
  m_lock.Unlock();
  AnnounceStopped(voice.get());
  voice.reset();
  m_lock.Lock();
}

void QGLMessageProcessor::StopVoices(int fade) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The list is looked at afresh each turn because FadeOrDelete may open the lock. A voice that a
  // listener starts meanwhile is therefore stopped too. Voices already fading are left to finish.
  while (!m_playing.empty()) {
    std::unique_ptr<VoicePlayer> voice = std::move(m_playing.back());
    m_playing.pop_back();
    FadeOrDelete(std::move(voice), fade);
  }
}

int QGLMessageProcessor::StopVoice(Voice& voice, int fade) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  VoicePlayer* target = voice.Get();
  auto found = std::find_if(m_playing.begin(), m_playing.end(),
                            [target](const std::unique_ptr<VoicePlayer>& entry) { return entry.get() == target; });
  // Returns 1 for a voice that isn't in m_playing, which includes one that is fading or merely
  // prepared.
  if (target == nullptr || found == m_playing.end()) {
    return 1;
  }
  // Ownership is taken before the erase, which would otherwise destroy the record without a fade
  // or an announcement.
  std::unique_ptr<VoicePlayer> taken = std::move(*found);
  m_playing.erase(found);
  FadeOrDelete(std::move(taken), fade);
  return 0;
}

int QGLMessageProcessor::StartVoice(Voice& voice) {
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    VoicePlayer* player = voice.Get();
    if (player == nullptr || player->player == nullptr) {
      return 1;
    }
    bool listed = std::any_of(m_playing.begin(), m_playing.end(),
                              [player](const std::unique_ptr<VoicePlayer>& entry) { return entry.get() == player; });
    // A record already in m_playing is just played again from position 0; a second unique_ptr to
    // it would delete it twice.
    if (!listed) {
      m_playing.emplace_back(player);
    }
    player->player->Play(0);
    player->started = true;
  }
  OnVoiceStarted(voice);
  return 0;
}

// A voice counts as playing only while it is in m_playing and still sounds; one that is fading out
// does not.
bool QGLMessageProcessor::IsVoicePlaying(Voice& voice) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  VoicePlayer* player = voice.Get();
  return player != nullptr &&
         std::any_of(m_playing.begin(), m_playing.end(),
                     [player](const std::unique_ptr<VoicePlayer>& entry) { return entry.get() == player; }) &&
         player->player->IsPlaying();
}

bool QGLMessageProcessor::IsAnyVoicePlaying() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // An entry can have run to its end and still be listed, so each player is asked. Fading voices
  // are not considered, so voice_sync doesn't wait for a fade.
  return std::any_of(m_playing.begin(), m_playing.end(),
                     [](const std::unique_ptr<VoicePlayer>& entry) { return entry->player->IsPlaying(); });
}

bool QGLMessageProcessor::IsVoiceMarkReached(const char16_t* name) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  bool anyPlaying = false;
  for (const auto& voice : m_playing) {
    if (!voice->player->IsPlaying()) {
      continue;
    }
    anyPlaying = true;
    const VoiceMarkTable::Mark* mark = voice->marks != nullptr ? voice->marks->Find(name) : nullptr;
    // With a mark at 48000, a voice at 47999 hasn't reached it and one at 48000 has. One voice
    // past its own mark of that name is enough.
    if (mark != nullptr && voice->player->GetPosition() >= static_cast<uint64_t>(mark->position)) {
      return true;
    }
  }
  // With nothing playing the mark counts as reached, so a wait for a name that no voice has ends
  // with the last voice instead of lasting forever.
  return !anyPlaying;
}

int QGLMessageProcessor::SetVoiceVolume(Voice& voice, double left, double right) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  VoicePlayer* player = voice.Get();
  if (player == nullptr || player->player == nullptr) {
    return 1;
  }
  float volumes[2] = {static_cast<float>(left), static_cast<float>(right)};
  AdjustVoiceVolume(voice, volumes);
  player->player->SetVolume(volumes, 2);
  return 0;
}

void QGLMessageProcessor::ReleaseFadedVoices() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (size_t i = 0; i < m_fading.size();) {
    ZorvikGL::ZGLAudioPlayer* player = m_fading[i]->player.get();
    // A voice stays while it both sounds and fades; reaching the end of the sound or the end of
    // the fade releases it.
    if (player->IsPlaying() && player->IsFading()) {
      ++i;
      continue;
    }
    std::unique_ptr<VoicePlayer> voice = std::move(m_fading[i]);
    // The index isn't advanced, since the next voice moves into this place. An index checked
    // against the size each turn also survives changes made while the lock is open below, which an
    // iterator would not.
    m_fading.erase(m_fading.begin() + static_cast<std::ptrdiff_t>(i));
    m_lock.Unlock();
    AnnounceStopped(voice.get());
    voice.reset();
    m_lock.Lock();
  }
}

// Drops both lists at once, with no fade and no call to the listeners.
void QGLMessageProcessor::DeleteVoices() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  m_playing.clear();
  m_fading.clear();
}

// Counts listed records, including those whose sound has ended.
unsigned QGLMessageProcessor::GetPlayingVoiceCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return static_cast<unsigned>(m_playing.size());
}

unsigned QGLMessageProcessor::GetFadingVoiceCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return static_cast<unsigned>(m_fading.size());
}

// --- commands

int QGLMessageProcessor::CmdVoice(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  // The text is expanded before the old voices are stopped, and those go at once, without a fade.
  SSystem::SString source = message->ExpandText(thread, Attribute(code, u"src"));
  message->StopVoices(0);
  // Just a weak reference: the sound goes on after it leaves scope because m_playing owns the
  // record.
  Voice voice;
  message->PlayVoice(voice, source.GetString(), 0);
  return QGL_RESULT_NEXT;
}

int QGLMessageProcessor::CmdVoices(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  std::vector<SSystem::SString> sources;
  for (unsigned i = 0;; ++i) {
    SSystem::SString name;
    name.Format(u"src%d", i);
    const char16_t* source = Attribute(code, name.GetString());
    // The numbering must run without gaps from src0: given src0 and src2, only src0 plays.
    if (source == nullptr) {
      break;
    }
    sources.push_back(message->ExpandText(thread, source));
  }
  message->StopVoices(0);
  message->PlayVoices(sources.data(), static_cast<unsigned>(sources.size()), 0);
  return QGL_RESULT_NEXT;
}

int QGLMessageProcessor::CmdVoiceStop(QGLEpicProcessor* processor, QGLThread*, QGLCode* code) {
  int64_t fade = code->GetAttrInteger(u"fadeout", 500);
  // Clamped to what an int holds: -20 becomes 0, an immediate stop, where a negative value would
  // turn huge in FadeOrDelete's unsigned cast.
  Of(processor)->StopVoices(static_cast<int>(std::clamp<int64_t>(fade, 0, INT32_MAX)));
  return QGL_RESULT_NEXT;
}

int QGLMessageProcessor::CmdVoiceSync(QGLEpicProcessor* processor, QGLThread* thread, QGLCode* code) {
  QGLMessageProcessor* message = Of(processor);
  const char16_t* mark = Attribute(code, u"id");
  QGLKernel* kernel = message->GetKernel();
  // A skip is tested before any mark or voice. It silences the voices only when no mark was given;
  // with a mark just the wait ends and the voices play on, since the script waited for a point
  // within them.
  if (kernel != nullptr && thread->IsSkippable(QGL_WAIT_EVENT) && kernel->IsSkipRequested(QGL_WAIT_EVENT)) {
    if (mark == nullptr) {
      message->StopVoices(0);
    }
    kernel->NotifySkipped(QGL_WAIT_EVENT);
    return QGL_RESULT_NEXT;
  }
  if (mark != nullptr) {
    return message->IsVoiceMarkReached(mark) ? QGL_RESULT_NEXT : QGL_RESULT_WAIT;
  }
  return message->IsAnyVoicePlaying() ? QGL_RESULT_WAIT : QGL_RESULT_NEXT;
}

}  // namespace QuillasteenGL
