# Sourced by the render benchmarks: Debian's ffmpeg encoding a job's dumped frames and sound
# the way morlix-render's encoder does (colour conversion, profile, key frames, sound,
# container), so a floor measured with it is the encoder's own work without the job around it.

# The x264 settings the encoder used before they were chosen by measurement
# (tools/bench.d/encode-study.sh); the render benchmark's goals are set against them.
X264_BASELINE=(-preset veryfast -crf 20)

# The encoder's full-range sRGB to BT.709 limited range, 4:2:0.
TO_YUV='scale=out_color_matrix=bt709:out_range=tv:flags=bilinear+accurate_rnd,format=yuv420p'

# encode_floor SIZE FRAMES AUDIO OUT X264_ARGS..., on the caller's cores through its `pin`.
encode_floor() {
  local size="$1" frames="$2" audio="$3" out="$4"
  shift 4
  pin ffmpeg -nostdin -v error -y \
    -f rawvideo -pix_fmt rgba -s "$size" -r 30 -i "$frames" \
    -f f32le -ar 48000 -ac 2 -i "$audio" \
    -vf "$TO_YUV" -c:v libx264 "$@" -profile:v high -g 60 \
    -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
    -c:a aac -b:a 192k -aac_is 0 -aac_ms 0 -movflags +faststart "$out"
}

# The x264 settings an MP4 was made with, from the encoder's own note in the stream, less
# the thread counts (which follow the cores, not the settings).
x264_settings_of() {
  grep -a -o 'options: [^[:cntrl:]]*' "$1" | head -n 1 | tr ' ' '\n' |
    grep -v -E '^(options:|threads=|lookahead_threads=|sliced_threads=)' | tr '\n' ' '
}
