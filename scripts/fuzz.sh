#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each, one after another, for a bounded time:
#   scripts/fuzz.sh [seconds-per-target] [target...]     (default 60 s, every target)
# Seeds come from fuzz/corpus/<name> and, for the media targets, from tiny files made here with the ffmpeg
# command line; what a run finds new is kept in build-fuzz/corpus/<name>. A crash, leak, hang or broken
# check leaves its input in build-fuzz/crashes/<name>/ and fails the script; replay it with
#   build-fuzz/bin/fuzz_<name> build-fuzz/crashes/<name>/<file>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
all=(format_dat ini_file clip_time update_manifest signed_update_list uninstall_list update_journal job_list probe
    convert)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
dir="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")

# Media seeds: a second or less of tiny pictures and sound in the containers users bring most.
media="$dir/media-seeds"
if [ ! -f "$media/done" ]; then
    mkdir -p "$media"
    src=(-f lavfi -i "testsrc2=size=32x24:rate=10:duration=0.5" -f lavfi -i "sine=frequency=440:duration=0.5")
    q=(-hide_banner -loglevel error -y)
    ffmpeg "${q[@]}" "${src[@]}" -c:v libx264 -preset ultrafast -c:a aac -b:a 16k -shortest "$media/h264.mp4"
    ffmpeg "${q[@]}" "${src[@]}" -c:v mpeg4 -c:a libmp3lame -b:a 16k -shortest "$media/mpeg4.avi"
    ffmpeg "${q[@]}" "${src[@]}" -c:v libvpx -c:a libvorbis -shortest "$media/vp8.webm"
    ffmpeg "${q[@]}" "${src[@]}" -c:v mjpeg -c:a pcm_s16le -shortest "$media/mjpeg.mkv"
    ffmpeg "${q[@]}" "${src[@]}" -c:v mpeg2video -c:a mp2 -shortest "$media/mpeg2.ts"
    ffmpeg "${q[@]}" -f lavfi -i "sine=frequency=440:duration=0.5" -ar 8000 -b:a 8k "$media/sound.mp3"
    ffmpeg "${q[@]}" -f lavfi -i "sine=frequency=440:duration=0.2" -ar 8000 "$media/sound.wav"
    touch "$media/done"
fi

failed=()
for t in "${targets[@]}"; do
    corpus="$dir/corpus/$t"
    crashes="$dir/crashes/$t"
    mkdir -p "$corpus" "$crashes"
    seeds=()
    [ -d "$root/fuzz/corpus/$t" ] && seeds+=("$root/fuzz/corpus/$t")
    case "$t" in
    probe | convert)
        seeds+=("$media")
        limits=(-max_len=65536 -timeout=60 -rss_limit_mb=3072)
        ;;
    *) limits=(-max_len=8192 -timeout=10) ;;
    esac
    echo "== fuzz_$t for ${seconds} s"
    if ! "$dir/bin/fuzz_$t" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -jobs=1 -print_final_stats=1 \
        "${limits[@]}" -artifact_prefix="$crashes/" 2>"$dir/fuzz_$t.log"; then
        failed+=("$t")
    fi
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$dir/fuzz_$t.log" || true
    if ls "$crashes"/* >/dev/null 2>&1; then
        echo "   found:" "$crashes"/*
        grep -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|check failed' \
            "$dir/fuzz_$t.log" || true
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]} (logs in $dir/fuzz_<name>.log)" >&2
    exit 1
fi
echo "no faults found"
