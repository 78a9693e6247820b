#!/usr/bin/env bash
# Writes the real images that the image codec's tests and benchmarks code into a folder:
#   scripts/image-fixtures.sh FOLDER
# Photos, grey images, text pages, palette images and images with alpha come from the data
# folder of Debian's python3-skimage (fetched with apt-get download and unpacked, never
# installed); when the package cannot be fetched, ImageMagick's built-in images stand in.
# Screenshots come from the display in DISPLAY with xterm and a text editor open on it (the
# test desktop of scripts/desktop-session.sh); without one, a drawn desktop stands in.
# Files are named by role (photo_, grey_, text_, palette_, alpha_, screen_) and kept: a
# folder that holds them already is left as it is; callers that start at once wait for the first.
set -euo pipefail
out=${1:?usage: image-fixtures.sh FOLDER}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$(dirname "$0")/.."
source_dir=$PWD
stamp="$out/.complete"
exec 9>"$out/.lock"
flock 9
[[ -e $stamp ]] && exit 0

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# name in the package's data folder -> name by role
skimage_images=(
  astronaut.png:photo_astronaut.png chelsea.png:photo_chelsea.png coffee.png:photo_coffee.png
  camera.png:grey_camera.png moon.png:grey_moon.png
  page.png:text_page.png text.png:text_text.png
  green_palette.png:palette_green.png palette_color.png:palette_color.png
  logo.png:alpha_logo.png horse.png:alpha_horse.png
)

fetch_skimage() {
  (cd "$work" && timeout 300 apt-get download python3-skimage >/dev/null 2>&1) || return 1
  dpkg -x "$work"/python3-skimage_*.deb "$work/x" || return 1
  local data
  data=$(find "$work/x" -type d -path '*/skimage/data' | head -n 1)
  [[ -n $data ]] || return 1
  local pair
  for pair in "${skimage_images[@]}"; do
    cp "$data/${pair%%:*}" "$out/${pair#*:}" || return 1
  done
}

font=$(fc-match -f '%{file}' monospace 2>/dev/null || true)

# The first lines of a file, without the characters ImageMagick reads as escapes.
printable_text() {
  head -n "$2" "$1" | tr -d '%@\\'
}

draw_stand_ins() {
  convert rose: -resize 600x400! "$out/photo_rose.png"
  convert granite: -resize 512x512! -colorspace Gray "$out/grey_granite.png"
  convert -size 560x400 xc:white -fill black ${font:+-font "$font"} -pointsize 12 \
    -annotate +8+16 "$(printable_text "$source_dir/common/codec/oxmir_image_store.h" 26)" \
    -type Grayscale -depth 8 "PNG8:$out/text_header.png"
  convert logo: -resize 320x240! -colors 16 -type Palette "PNG8:$out/palette_logo.png"
  convert logo: -resize 400x300! -transparent white "PNG32:$out/alpha_logo.png"
}

draw_screen() {
  convert -size 1280x800 xc:'#3a6ea5' \
    -fill white -draw 'rectangle 40,40 700,560' -fill '#dddddd' -draw 'rectangle 40,40 700,64' \
    -fill black ${font:+-font "$font"} -pointsize 12 \
    -annotate +48+84 "$(printable_text "$source_dir/common/codec/oxmir_image_decoder.h" 30)" \
    -fill black -draw 'rectangle 760,120 1240,700' -fill '#00d000' \
    -annotate +770+140 "$(ls -l "$source_dir/common/codec" | head -n 36)" -alpha off -depth 8 \
    "PNG24:$out/screen_drawn.png"
}

window_id() {
  xwininfo -root -tree 2>/dev/null | awk -v name="$1" 'index($0, name) { print $1; exit }'
}

wait_for_window() {
  local i
  for i in $(seq 1 100); do
    [[ -n $(window_id "$1") ]] && return 0
    sleep 0.1
  done
  return 1
}

capture_desktop() {
  [[ -n ${DISPLAY:-} ]] && command -v xterm >/dev/null && command -v mousepad >/dev/null || return 1
  xdpyinfo >/dev/null 2>&1 || return 1
  xterm -geometry 110x40+20+20 -title oxq-fixture-terminal \
    -e sh -c "ls -l --color=always /usr/bin | head -n 38; sleep 600" &
  pids+=($!)
  mousepad "$source_dir/common/codec/oxmir_image_decoder.cpp" >/dev/null 2>&1 &
  pids+=($!)
  wait_for_window oxq-fixture-terminal || return 1
  wait_for_window oxmir_image_decoder.cpp || return 1
  sleep 2  # both windows drawn
  import -window root "$out/screen_desktop.png"
  import -window "$(window_id oxq-fixture-terminal)" "$out/screen_terminal.png"
  import -window "$(window_id oxmir_image_decoder.cpp)" "$out/screen_editor.png"
}

fetch_skimage || draw_stand_ins
capture_desktop || draw_screen
touch "$stamp"
