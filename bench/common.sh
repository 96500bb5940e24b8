# Shared by the benchmark scripts: generated inputs and medians. Sourced once `work` (the work folder) is set;
# bench_source also reads `seconds` (length of the sources).

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

# Prints the path of a generated H.264/AAC source of the given size and video bit rate, made once.
bench_source() { # size bit-rate
    local path="$work/source-$1-${seconds}s.mp4"
    if [ ! -f "$path" ]; then
        ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$1:rate=25:duration=$seconds" \
            -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" -ac 2 \
            -c:v libx264 -preset veryfast -b:v "$2" -pix_fmt yuv420p -c:a aac -b:a 160k "$path"
    fi
    echo "$path"
}

# Prints the path of a folder of the given number of small MP4 files, made once: copies of one generated
# 1 s clip. Probing reads a file's header and first packets, so a copy costs what a distinct file would.
bench_folder() { # files
    local folder="$work/folder-$1"
    if [ "$(find "$folder" -name '*.mp4' 2>/dev/null | wc -l)" != "$1" ]; then
        rm -rf "$folder"
        mkdir -p "$folder"
        ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=160x120:rate=25:duration=1" \
            -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" \
            -c:v libx264 -preset ultrafast -c:a aac -shortest "$work/clip.mp4"
        for i in $(seq "$1"); do cp "$work/clip.mp4" "$folder/clip$i.mp4"; done
    fi
    echo "$folder"
}
