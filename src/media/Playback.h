#pragma once

// Threads of one open file: the reader demuxes into two packet queues; a decoder per stream turns packets
// into frames; the presenter shows each picture when the clock reaches it and reports positions and the
// end; SDL's callback plays the sound and sets the clock. A seek gives everything a new serial: packets,
// frames and sound of an older serial are dropped wherever they are met.

#include "media/FFmpegPtr.h"
#include "media/Orientation.h"
#include "media/PlaybackQueues.h"
#include "media/PlaybackScaler.h"
#include "media/Player.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace media::playback {

constexpr std::int64_t kPositionInterval = 100000;
constexpr std::size_t kMaxQueuedBytes = 15 * 1024 * 1024;
constexpr std::size_t kVideoFrames = 3;
constexpr std::size_t kAudioChunks = 12;

struct SwrDeleter {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

// One open file and its threads.
class Playback {
public:
    Playback(Player& player, std::uint64_t serial, VideoSink* sink, Size screen, bool paused,
             const std::atomic<int>& volume, const std::atomic<bool>& mute)
        : player_(player), id_(serial), sink_(sink), screen_(screen), volume_(volume), mute_(mute),
          paused_(paused), audioPaused_(paused) {}
    ~Playback() { shutdown(); }
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // `audioStream`: the sound track to play, a stream index; -1 or one that is no sound: FFmpeg's best.
    void open(const std::string& path, int audioStream);
    void start();

    FileOpenInfo info() const { return info_; }
    VideoSink* sink() const { return sink_; }
    int videoStream() const { return videoIndex_; }
    int audioStream() const { return audioIndex_; }
    std::int64_t duration() const { return duration_; }
    bool hasAudioOutput() const { return audioMode_ == AudioMode::Device; }
    bool paused() const {
        std::lock_guard lock(mutex_);
        return paused_;
    }

    void pause();
    void resume();
    void step();
    void seek(std::int64_t microseconds);
    bool currentFrame(RgbImage& out) const;

private:
    enum class AudioMode { Undecided, Device, Silent };
    // What the presenter acts on, read in one go.
    struct Control {
        bool paused = false;
        bool ended = false;
        int steps = 0;
        int serial = 0;
        std::int64_t target = kNoTime;
    };
    // The presenter's own bookkeeping.
    struct Presenter {
        std::optional<VideoFrame> next;
        int settledSerial = -1;
        int videoEndSerial = -1;
        std::int64_t shownEnd = 0;
        std::int64_t lastTick = 0;
        // The sound sets the clock in steps that may go back a little; the reported position does not.
        std::int64_t position = 0;
    };
    // A decoder thread's own bookkeeping.
    struct DecodeState {
        int serial = 0;
        std::int64_t target = kNoTime;
        std::int64_t nextPts = 0;
        bool reached = false;
        // The first picture of a serial, decoded on its own to be shown at once, comes again from the
        // decoder's restart and is dropped then.
        bool firstPacket = true;
        bool early = false;
        std::int64_t shownEarly = kNoTime;
    };

    void shutdown();
    std::int64_t clampPosition(std::int64_t pts) const {
        return std::clamp<std::int64_t>(pts, 0, duration_ > 0 ? duration_ : INT64_MAX);
    }
    Control control() const;
    void updateClockLocked() { clock_.setRunning(!paused_ && !ended_); }

    void readLoop();
    void readStart();
    void queue(PacketPtr packet);
    bool performSeek();
    bool queuesFull() const;

    template <class ShowAtOnce, class OnFrame, class OnFlush, class OnEnd>
    void decode(AVCodecContext* codec, PacketQueue& packets, ShowAtOnce showAtOnce, OnFrame onFrame,
                OnFlush onFlush, OnEnd onEnd);
    void videoLoop();
    void audioLoop();
    std::int64_t framePts(const AVFrame* frame, const AVStream* stream, DecodeState& state) const;
    bool deliverAudio(AVFrame* frame, DecodeState& state);
    bool convertAudio(const AVFrame* frame, std::vector<std::uint8_t>& out);
    void markAudioReached(DecodeState& state);

    bool openAudioDevice(const AVCodecContext* codec);
    static void SDLCALL audioCallback(void* self, Uint8* stream, int length);
    void fillAudio(Uint8* out, int length);

    void presentLoop();
    std::int64_t presentVideo(Presenter& p, const Control& c);
    std::int64_t consumeSilentAudio(const Control& c);
    void settle(Presenter& p, const Control& c);
    void checkEnd(Presenter& p, const Control& c);
    void show(VideoFrame& frame, Presenter& p);
    void emitPosition(int serial, std::int64_t pts, bool whilePlaying);

    Player& player_;
    const std::uint64_t id_;
    VideoSink* const sink_;
    const Size screen_;
    const std::atomic<int>& volume_;
    const std::atomic<bool>& mute_;

    // Set by open(), then read-only.
    InputContextPtr ic_;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    AVStream* video_ = nullptr;
    AVStream* audio_ = nullptr;
    CodecContextPtr videoCodec_;
    CodecContextPtr audioCodec_;
    Orientation orientation_;
    // Set by open(), or by the reader before it queues the first packet.
    std::int64_t startTime_ = kNoTime;
    std::int64_t duration_ = 0;
    FileOpenInfo info_;

    std::atomic<bool> abort_{false};
    std::atomic<int> serial_{0};
    Signal readerSignal_;
    Signal presenterSignal_;
    Clock clock_;
    PacketQueue videoPackets_{abort_, readerSignal_};
    PacketQueue audioPackets_{abort_, readerSignal_};
    FrameQueue<VideoFrame> videoFrames_{kVideoFrames, serial_, abort_, presenterSignal_};
    FrameQueue<AudioChunk> audioChunks_{kAudioChunks, serial_, abort_, presenterSignal_};

    // Control state, written by the control calls, the reader and the presenter.
    mutable std::mutex mutex_;
    bool paused_;
    bool ended_ = false;
    int steps_ = 0;
    std::int64_t pendingSeek_ = kNoTime;
    std::int64_t target_ = kNoTime;
    // Keeps events in the order they happen: a position is never reported after the pause that
    // stopped it. Recursive, so a handler may call back into the player.
    std::recursive_mutex eventMutex_;

    // Sound.
    std::atomic<AudioMode> audioMode_{AudioMode::Undecided};
    std::atomic<bool> audioPaused_;
    std::atomic<int> audioReachedSerial_{-1};
    std::atomic<int> audioEndSerial_{-1};
    // After a step the sound skips to the picture.
    std::atomic<std::int64_t> audioSkipTo_{kNoTime};
    bool sdlAudio_ = false;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec spec_{};
    int bytesPerSecond_ = 0;
    int bytesPerSample_ = 0;
    AVChannelLayout deviceLayout_{};
    SwrPtr resampler_;
    // Only the callback touches these.
    std::optional<AudioChunk> playing_;
    std::size_t playingOffset_ = 0;

    // The picture now shown, for snapshots.
    mutable std::mutex shownMutex_;
    FramePtr shown_;
    AVRational shownSar_{0, 1};
    Scaler previewScaler_;

    std::thread reader_;
    std::thread videoDecoder_;
    std::thread audioDecoder_;
    std::thread presenter_;
};

} // namespace media::playback
