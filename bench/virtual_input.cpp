// 1,000,000 synthetic input events (key presses and releases, stick moves
// across the half-way mark) through the virtual input's prefilter and input
// map, against SDL2 turning the same events into game-controller events
// through a mapping of its own (a virtual joystick with an added mapping,
// keys pushed into its event queue), each side draining its queue as it
// goes.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "common/system/s_initialize.h"
#include "common/zorvikglx/sprite/zglx_virtual_input.h"

namespace {

using ZorvikGL::ZGLVirtualInput;

constexpr int kEvents = 1000000;
// Eight events are two whole cycles of four, and 1,000,000 is a multiple of 8, so each pass ends
// with the key up, the stick centred and a drain after its last event.
constexpr int kDrainEvery = 8;

// Event i: keys on even numbers, the stick on odd ones.
bool IsKeyEvent(int i) { return (i & 1) == 0; }
// Bit 1 splits both kinds into pairs, so events repeat in fours: 0 presses the key, 1 pushes the
// stick, 2 releases the key, 3 centres the stick.
bool IsPress(int i) { return (i & 2) == 0; }

void BM_VirtualInput(benchmark::State& state) {
  SSystem::Initialize();
  {
    ZGLVirtualInput input;
    const auto key = [](int64_t code) { return ZGLVirtualInput::InputEvent{ZGLVirtualInput::deviceKeyboard, 0, code, {}}; };
    const auto joy = [](int64_t code) { return ZGLVirtualInput::InputEvent{ZGLVirtualInput::deviceJoystick, 0, code, {}}; };
    // Z has to pass both tables: the filter pairs it with space, and the map pairs space, not Z,
    // with button 0.
    input.AddFilter(key('Z'), key(' '));
    input.AddInputMap(key(' '), joy(ZGLVirtualInput::joyButton0));
    input.AddInputMap(joy(ZGLVirtualInput::joyLeft), joy(ZGLVirtualInput::joyButton0 + 1));
    input.SetInputQueueLimit(64);
    ZorvikGL::ZGLSpriteKeyListener* keys = input.GetInputFilter().GetKeyListener();
    ZGLVirtualInput::InputFilter& filter = input.GetInputFilter();
    ZGLVirtualInput::InputEvent drained;
    for (auto _ : state) {
      for (int i = 0; i < kEvents; ++i) {
        if (IsKeyEvent(i)) {
          if (IsPress(i)) {
            keys->OnKeyDown(nullptr, 'Z', 0);
          } else {
            keys->OnKeyUp(nullptr, 'Z', 0);
          }
        } else {
          filter.ApplyRaw(joy(ZGLVirtualInput::joyLeft), IsPress(i));
        }
        if (i % kDrainEvery == kDrainEvery - 1) {
          while (input.GetInputEvent(drained)) {
          }
        }
      }
      benchmark::DoNotOptimize(input.GetJoyButtonPushed(ZGLVirtualInput::joyButton0, 0));
    }
  }
  // The block above has closed, so the input is destroyed before the engine shuts down.
  SSystem::Finalize();
  state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_SDLGameController(benchmark::State& state) {
  // Set before SDL_Init, because the joystick drivers are chosen when the subsystem starts.
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
  if (SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
  char guid[64];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
  char mapping[256];
  // The mapping is matched by GUID and has to be added before the controller is opened.
  std::snprintf(mapping, sizeof mapping, "%s,bench pad,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1", guid);
  SDL_GameControllerAddMapping(mapping);
  SDL_GameController* controller = SDL_GameControllerOpen(index);
  // A failed open is carried on as a null joystick, so one check covers both calls.
  SDL_Joystick* joystick = controller != nullptr ? SDL_GameControllerGetJoystick(controller) : nullptr;
  if (joystick == nullptr) {
    state.SkipWithError(SDL_GetError());
    SDL_Quit();
    return;
  }
  SDL_Event event{};
  for (auto _ : state) {
    for (int i = 0; i < kEvents; ++i) {
      if (IsKeyEvent(i)) {
        SDL_Event key{};
        key.type = IsPress(i) ? SDL_KEYDOWN : SDL_KEYUP;
        key.key.keysym.sym = SDLK_z;
        key.key.keysym.scancode = SDL_SCANCODE_Z;
        // SDL copies the event, so the local may go out of scope; keys pass through the queue
        // without touching the controller mapping.
        SDL_PushEvent(&key);
      } else {
        // -20000 lies past half of the axis's -32768.
        SDL_JoystickSetVirtualAxis(joystick, 0, IsPress(i) ? -20000 : 0);
        // Setting the axis only stores a value; the update turns it into events. Without one per
        // move, the four moves between drains would collapse into the last, which is 0.
        SDL_JoystickUpdate();
      }
      if (i % kDrainEvery == kDrainEvery - 1) {
        while (SDL_PollEvent(&event) != 0) {
        }
      }
    }
    benchmark::DoNotOptimize(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX));
  }
  SDL_GameControllerClose(controller);
  SDL_JoystickDetachVirtual(index);
  SDL_Quit();
  state.SetItemsProcessed(state.iterations() * kEvents);
}

}  // namespace

BENCHMARK(BM_VirtualInput)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SDLGameController)->Unit(benchmark::kMillisecond)->Iterations(3);
