#!/usr/bin/env bash
# Generates the sound clips of the codec tests (tests/data/codec/*.s16): raw
# signed 16-bit little-endian PCM, interleaved. Needs espeak-ng and sox; the
# clips are committed, so the tests need neither.
#   scripts/gen_sound_clips.sh [output folder]
set -euo pipefail
out=${1:-"$(dirname "$0")/../tests/data/codec"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Speech: a synthetic voice at 22050 Hz, mono.
espeak-ng -v en -s 160 -w "$work/speech.wav" "The quick brown fox jumps over the lazy dog."
sox "$work/speech.wav" -t raw -e signed -b 16 -L "$out/speech_22050_mono.s16"

# An instrument: plucked strings, a rising arpeggio that rings out, 22050 Hz mono.
notes=(E2 B2 E3 G3 B3 E4)
parts=()
for i in "${!notes[@]}"; do
  sox -n -r 22050 -c 1 -b 16 "$work/pluck$i.wav" synth 2.2 pluck "${notes[$i]}" fade 0 2.2 0.8 pad "0.$((i * 15))" 0
  parts+=("$work/pluck$i.wav")
done
sox -m "${parts[@]}" -b 16 "$work/pluck.wav" trim 0 2.5 norm -3
sox "$work/pluck.wav" -t raw -e signed -b 16 -L "$out/pluck_22050_mono.s16"

# Stereo music: a bass line and chords on different sides, a hi-hat of noise
# bursts in the middle, with reverb; 22050 Hz, 3 s.
sox -n -r 22050 -c 1 -b 16 "$work/bass.wav" synth 0.375 pluck A1 : synth 0.375 pluck A1 : \
  synth 0.375 pluck C2 : synth 0.375 pluck D2 : synth 0.375 pluck E2 : synth 0.375 pluck D2 : \
  synth 0.375 pluck C2 : synth 0.375 pluck G1 : synth 0.375 pluck A1
sox -n -r 22050 -c 1 -b 16 "$work/chords.wav" synth 1.5 square A3 square C4 square E4 fade 0.01 1.5 1.2 : \
  synth 1.5 sawtooth G3 sawtooth B3 sawtooth D4 fade 0.01 1.5 1.2
for i in 0 1 2 3 4 5 6 7 8 9 10 11; do
  sox -n -r 22050 -c 1 -b 16 "$work/hat$i.wav" synth 0.25 whitenoise vol 0.3 highpass 6000 fade 0 0.25 0.22
done
sox "$work"/hat{0,1,2,3,4,5,6,7,8,9,10,11}.wav "$work/hats.wav"
sox -M "$work/bass.wav" "$work/chords.wav" "$work/bassch.wav" remix 1v0.8,2v0.3 1v0.3,2v0.8
sox -M "$work/hats.wav" "$work/hats.wav" "$work/hats2.wav" remix 1 2
sox -m "$work/bassch.wav" "$work/hats2.wav" "$work/mix.wav"
sox "$work/mix.wav" -b 16 "$work/music.wav" reverb 30 trim 0 3 norm -1
sox "$work/music.wav" -t raw -e signed -b 16 -L "$out/music_22050_stereo.s16"
