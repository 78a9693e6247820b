#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config mold
  libgtest-dev libgmock-dev libbenchmark-dev
  liblzma-dev libzstd-dev zstd
  clang libclang-rt-14-dev
  tzdata
  # setcap: scripts/run.sh gives the server the right to bind ports below 1024
  libcap2-bin
  zlib1g-dev libssl-dev
  libcurl4-openssl-dev python3 openssl
  libpugixml-dev libtinyxml2-dev
  # the heap benchmark's peer beside glibc (loaded privately, never linked)
  libmimalloc-dev
  # the test desktop (scripts/desktop-session.sh); never dbus-x11, whose autolaunched buses outlive tests
  xvfb xauth x11-utils x11-xserver-utils dbus-daemon openbox pulseaudio pulseaudio-utils
  libx11-dev libxext-dev libxcomposite-dev libxtst-dev libxfixes-dev libxrandr-dev libxdamage-dev libxi-dev libxrender-dev
  libpulse-dev libasound2-dev libasound2-plugins libgl1-mesa-dri libegl1 libgl-dev libegl-dev libgles-dev mesa-utils
  libgtk-3-dev libayatana-appindicator3-dev imagemagick fonts-ipafont-gothic
  # system fonts (FreeType, fontconfig); the font tests render DejaVu Sans and the IPA Gothic faces
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  ffmpeg libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  # image tests and benchmarks: stb (BC1 yardstick, image reading), libyuv, the icon theme's images
  libstb-dev libyuv-dev adwaita-icon-theme
  # the Gaussian blur is checked against OpenCV's separable filter, and the shading-off
  # filter's processor blur timed against OpenCV (image processing only);
  # the software painter is timed against cairo
  libopencv-imgproc-dev libcairo2-dev
  # the glow item is timed against ImageMagick's Gaussian blur, in process
  libmagickcore-6.q16-dev
  # message markup is timed against Pango's markup drawn with cairo
  libpango1.0-dev
  # stored sprite trees are timed against Boost.Serialization
  libboost-serialization-dev
  # bone weight maps are timed against Eigen's sparse vectors
  libeigen3-dev
  # mesh reduction is timed against meshoptimizer's simplifier
  libmeshoptimizer-dev
  # the script interpreter benchmark compares with Lua 5.4
  liblua5.4-dev
  # the JIT benchmark runs LuaJIT beside it (its command only, as a black box);
  # its instruction counts come from callgrind
  luajit valgrind
  # display-mode changes are tested on Xorg with the dummy driver (scripts/dummy-display-session.sh)
  xserver-xorg-core xserver-xorg-video-dummy
  # the account service benchmark compares with the curl command line
  curl
  # the window's frame loop is timed against a plain SDL2 loop
  libsdl2-dev
  # the OpenGL device: GLU's error texts; its window's frames are timed against a plain GLFW loop
  libglu1-mesa libglfw3-dev
  # OXQ image tests and benchmarks: libpng reads the fixtures and, with libwebp, is the lossless
  # peer; xterm and mousepad are drawn on the test desktop for the screenshots
  libpng-dev libwebp-dev xterm mousepad
  # lossy OXQ and the video coder are benchmarked against libjpeg-turbo's TurboJPEG
  libturbojpeg0-dev
  # the 3D math is benchmarked against glm (headers only)
  libglm-dev
  # the spline tests check the tridiagonal solves against Eigen's dense solver (headers only)
  libeigen3-dev
  # reading skins is timed against images read from a zip archive with libzip
  libzip-dev
  # collision queries and the bone physics are timed against Bullet, the physics step against ODE
  libbullet-dev libode-dev
  # the scene graph's transformations are checked against numpy; its update and transformation
  # walk is timed against OpenSceneGraph's update and cull traversals
  python3-numpy libopenscenegraph-dev
  # the render buffer's smooth normals and texture axes are timed against assimp's post-processing
  libassimp-dev
  # GLB and VRM import parses with tinygltf over the system JSON reader
  libtinygltf-dev nlohmann-json3-dev
  # the scene sound item's panning of many moving sources is timed against OpenAL Soft's gains
  libopenal-dev
  # the boolean mesh modifier is timed against CGAL's corefinement (headers only)
  libcgal-dev
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
