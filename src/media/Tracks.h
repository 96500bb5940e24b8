#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace media {

enum class TrackKind { Video, Audio, Subtitle, CoverArt, Other };

// One stream of a source as the probe found it.
struct TrackInfo {
    // The stream's index in the file: the track number quorvel-cli prints and takes.
    int Index = -1;
    TrackKind Kind = TrackKind::Other;
    // FFmpeg's codec name ("aac", "subrip", "dvd_subtitle").
    std::string Codec;
    // As tagged ("eng", "ger"); empty when untagged or "und".
    std::string Language;
    std::string Title;
    bool Default = false;
    bool Forced = false;
    // The sound track FFmpeg ranks first: the one a player, and a conversion without a choice, takes.
    bool Best = false;
    // Audio.
    int Channels = 0;
    int SampleRate = 0;
    // Bits per second; 0 when unknown.
    std::int64_t BitRate = 0;
    // Video and cover art, as stored.
    int Width = 0;
    int Height = 0;
    // Subtitles: text (SRT, ASS, WebVTT, mov_text) or pictures (DVD, PGS, DVB).
    bool TextSubtitle = false;

    bool operator==(const TrackInfo&) const = default;
};

struct ChapterInfo {
    // Microseconds.
    std::int64_t Start = 0;
    std::int64_t End = 0;
    std::string Title;

    bool operator==(const ChapterInfo&) const = default;
};

// Name and value in the file's order; names as FFmpeg reports them ("title", "artist").
using TagList = std::vector<std::pair<std::string, std::string>>;

// What an output container takes, asked of the muxer. The container is `containerFormat` when set, else the
// one FFmpeg guesses from the name `outputPath` (only its extension matters). False when neither is known.
bool ContainerTakesCodec(const std::string& containerFormat, const std::string& outputPath,
                         const std::string& codec);

// How a subtitle track of `codec` (text or pictures) goes into that container: "copy" when it takes the
// codec as it is, the name of a text codec to convert to (mov_text, ass, subrip, webvtt) when it takes one of
// those and the track is text, empty when it cannot hold the track.
std::string SubtitleTarget(const std::string& containerFormat, const std::string& outputPath,
                           const std::string& codec, bool text);

// Whether the container stores a picture beside the sound as cover art (MP3, M4A, FLAC, OGG where FFmpeg
// can) for a cover of `codec` ("mjpeg", "png").
bool ContainerTakesCoverArt(const std::string& containerFormat, const std::string& outputPath,
                            const std::string& codec);

} // namespace media
