#!/usr/bin/env bash
# Builds the system, codec, image, sprite and form, scene, scene sprite, script, Palimor, Quillasteen, platform, window, OpenGL, 3D geometry and server tests with ThreadSanitizer
# and runs them
# (arguments go to each test binary, e.g. --gtest_filter=SSyncReference*).
# Not part of CI: a TSan build cannot share a process with ASan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
flags="-O1 -g -fsanitize=thread -fno-omit-frame-pointer -DZORVIK_STD_ALLOCATOR=1"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DZORVIK_TESTS=ON -DZORVIK_BENCH=OFF >/dev/null
cmake --build build/tsan --target test_system test_codec test_zorvikgl test_sprite test_script_vm test_palimor test_quillasteen \
  test_platform test_app test_window test_opengl test_render3d test_scene test_scene_sprite
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# The environment machine's "sound" section reaches the sound server too.
for binary in build/tsan/tests/test_system build/tsan/tests/test_codec build/tsan/tests/test_zorvikgl \
  build/tsan/tests/test_sprite build/tsan/tests/test_script_vm build/tsan/tests/test_palimor build/tsan/tests/test_quillasteen \
  build/tsan/tests/test_platform build/tsan/tests/test_render3d; do
  TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/common/zorvikgl/tsan.supp" "$binary" --gtest_brief=1 "$@"
done
# The scene tests run in gtest's shards, one process after another
# (TSAN_SCENE_SHARDS, 16 by default), so that no process gathers what all of
# them leave behind. One test reads a document of 65,536 styles, which under
# ThreadSanitizer takes about 17 GB by itself; it is about the styles' cap,
# not threads, and is left to the other builds unless a --gtest_filter given
# here names the tests.
scene_shards=${TSAN_SCENE_SHARDS:-16}
for ((shard = 0; shard < scene_shards; shard++)); do
  GTEST_TOTAL_SHARDS=$scene_shards GTEST_SHARD_INDEX=$shard \
    GTEST_FILTER=-DocumentTest.PartsPastTheirCapsAreReportedAndTheRestLoads \
    TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/common/zorvikgl/tsan.supp" \
    build/tsan/tests/test_scene --gtest_brief=1 "$@"
done
# The windows take the focus and the pointer: a desktop of their own.
scripts/desktop-session.sh build/tsan/tests/test_window --gtest_brief=1 "$@"
TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/opengl/tsan.supp" LIBGL_ALWAYS_SOFTWARE=1 \
  scripts/desktop-session.sh build/tsan/tests/test_opengl --gtest_brief=1 "$@"
# The sprite windows: scripts run on the test's thread while the window's
# thread clicks their buttons and calls their listeners.
TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/opengl/tsan.supp" LIBGL_ALWAYS_SOFTWARE=1 \
  scripts/desktop-session.sh build/tsan/tests/test_sprite --gtest_brief=1 --gtest_filter='OwnDesktop*' "$@"
# The scene sprite: frames prepared and rendered on the device's thread,
# a window driven by XTest.
TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/opengl/tsan.supp" LIBGL_ALWAYS_SOFTWARE=1 \
  build/tsan/tests/test_scene_sprite --gtest_brief=1 --gtest_filter='-OwnDesktop*' "$@"
TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/opengl/tsan.supp" LIBGL_ALWAYS_SOFTWARE=1 \
  scripts/desktop-session.sh build/tsan/tests/test_scene_sprite --gtest_brief=1 --gtest_filter='OwnDesktop*' "$@"
# The sound players, heard on the desktop's null sink.
TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/common/zorvikgl/tsan.supp" \
  scripts/desktop-session.sh build/tsan/tests/test_zorvikgl --gtest_brief=1 --gtest_filter='Live*' "$@"
# So do the GTK dialogs, typed into and clicked through XTest.
scripts/desktop-session.sh build/tsan/tests/test_system --gtest_brief=1 --gtest_filter='OwnDesktop*' "$@"
# The server's tests, last: its sessions stream the desktop and its sound, as
# in CI. The video pacing case measures frames against the few milliseconds
# one frame's datagrams take to leave, which ThreadSanitizer's pace exceeds
# many times over; it is left to the other builds unless a --gtest_filter
# given here names the tests.
TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$PWD/tests/common/zorvikgl/tsan.supp" \
  GTEST_FILTER=-OwnDesktopVideo.FramesLeaveAnIntervalApartFromTheFirstOn \
  scripts/desktop-session.sh build/tsan/tests/test_app --gtest_brief=1 "$@"
