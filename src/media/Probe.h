#pragma once

#include "media/Orientation.h"
#include "media/RgbImage.h"
#include "media/Tracks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

// Opens one media file, describes it, and reads its first video stream frame by frame.
// Not thread-safe: one thread uses a probe at a time.
class Probe {
public:
    Probe();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // True when the file could be opened and its streams analysed; otherwise false and LastErrorMessage().
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;
    const std::string& LastErrorMessage() const { return lastError_; }

    // Lines ended by CR LF: "File Name: ", "File Size: ", "Duration: ", "Bit Rate: ", then one line per
    // stream ("Stream #0:<n>: Video: <codec>, ..." or "... Audio: <codec>, ..."). Empty while closed.
    const std::string& InfoText() const { return info_; }

    const std::string& FileName() const { return path_; }
    std::int64_t FileSize() const { return fileSize_; }
    // Microseconds; 0 when the file does not say.
    std::int64_t Duration() const { return duration_; }
    int StreamCount() const;
    int VideoStreamCount() const { return videoCount_; }
    int AudioStreamCount() const { return audioCount_; }
    // A single picture (PNG, JPEG and the like) read by an image reader, with no sound.
    bool IsStillPicture() const { return still_; }

    // First video stream; -1 each without one. The size is the picture as shown: a stream stored on its
    // side has width and height swapped.
    int VideoWidth() const { return videoWidth_; }
    int VideoHeight() const { return videoHeight_; }
    int VideoFrameRateNum() const { return frameRateNum_; }
    int VideoFrameRateDen() const { return frameRateDen_; }
    // How the first video stream's stored pictures are turned to be shown.
    const Orientation& VideoOrientation() const { return orientation_; }

    // First audio stream; -1 each without one. The bit rate is in bits per second, 0 when unknown.
    std::int64_t AudioBitRate() const { return audioBitRate_; }
    int AudioSampleRate() const { return audioSampleRate_; }
    int AudioChannels() const { return audioChannels_; }

    // Every stream of the file in its order, its chapters and its own tags; empty while closed.
    const std::vector<TrackInfo>& Tracks() const { return tracks_; }
    const std::vector<ChapterInfo>& Chapters() const { return chapters_; }
    const TagList& Tags() const { return tags_; }

    // Frame reader over the first video stream. False at the end of the stream (EndOfStream() then
    // true) or on failure (LastErrorMessage() says why).
    bool DecodeNextVideoFrame();
    bool EndOfStream() const { return endOfStream_; }
    // The last decoded frame, upright, at its shown size; false when there is none.
    bool CopyFrameRgb(RgbImage& out);
    // Back to the first frame; false when the file cannot be rewound.
    bool SeekToStart();

private:
    struct Media;
    bool fail(const std::string& message);
    void buildInfoText();
    void describeTracks();

    std::unique_ptr<Media> media_;
    std::string path_;
    std::string lastError_;
    std::string info_;
    std::int64_t fileSize_ = 0;
    std::int64_t duration_ = 0;
    int videoCount_ = 0;
    int audioCount_ = 0;
    bool still_ = false;
    int videoWidth_ = -1;
    int videoHeight_ = -1;
    int frameRateNum_ = -1;
    int frameRateDen_ = -1;
    Orientation orientation_;
    std::int64_t audioBitRate_ = -1;
    int audioSampleRate_ = -1;
    int audioChannels_ = -1;
    bool endOfStream_ = false;
    std::vector<TrackInfo> tracks_;
    std::vector<ChapterInfo> chapters_;
    TagList tags_;
};

// "%d Byte" up to 1024 bytes, then "%.2f KB" up to 1 MiB, "%.2f MB" up to 1 GiB, "%.2f GB" above.
std::string FormatFileSize(std::int64_t bytes);
// HH:MM:SS.mmm with hours not wrapped; "N/A" for a negative time.
std::string FormatTimeText(std::int64_t microseconds);

} // namespace media
