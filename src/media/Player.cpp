#include "media/Player.h"

#include "media/FFmpegPtr.h"
#include "media/LocalFile.h"
#include "media/MediaError.h"
#include "media/Orientation.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// Threads of one open file: the reader demuxes into two packet queues; a decoder per stream turns packets
// into frames; the presenter shows each picture when the clock reaches it and reports positions and the
// end; SDL's callback plays the sound and sets the clock. A seek gives everything a new serial: packets,
// frames and sound of an older serial are dropped wherever they are met.

namespace media {

namespace {

constexpr std::int64_t kNoTime = INT64_MIN;
constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kPositionInterval = 100000;
// The reader stops once every stream holds this much, or all together hold kMaxQueuedBytes.
constexpr int kEnoughPackets = 25;
constexpr std::size_t kMaxQueuedBytes = 15 * 1024 * 1024;
constexpr std::size_t kVideoFrames = 3;
constexpr std::size_t kAudioChunks = 12;

std::int64_t now() {
    return av_gettime_relative();
}

// A counter to wait on: a waiter notes count() before it looks at what it waits for, so a notify that
// comes in between is not lost.
class Signal {
public:
    std::uint64_t count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    void notify() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    void wait(std::uint64_t seen, std::int64_t microseconds) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::microseconds(std::max<std::int64_t>(microseconds, 0)),
                          [&] { return count_ != seen; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::uint64_t count_ = 0;
};

// Playing time in microseconds from the file's start: a position taken at a moment, running on with the
// system time while playback runs.
class Clock {
public:
    std::int64_t get() const {
        std::lock_guard lock(mutex_);
        return running_ ? pts_ + (now() - at_) : pts_;
    }
    void set(std::int64_t pts, std::int64_t at = now()) {
        std::lock_guard lock(mutex_);
        pts_ = pts;
        at_ = at;
    }
    void setRunning(bool running) {
        std::lock_guard lock(mutex_);
        if (running == running_)
            return;
        const std::int64_t t = now();
        if (!running)
            pts_ += t - at_;
        at_ = t;
        running_ = running;
    }

private:
    mutable std::mutex mutex_;
    std::int64_t pts_ = 0;
    std::int64_t at_ = 0;
    bool running_ = false;
};

struct QueuedPacket {
    // Flush: a seek happened; decoders drop what they hold and take the serial and target.
    enum class Kind { Data, Flush, End } kind = Kind::Data;
    PacketPtr packet;
    int serial = 0;
    std::int64_t target = kNoTime;
};

class PacketQueue {
public:
    PacketQueue(const std::atomic<bool>& abort, Signal& reader) : abort_(abort), reader_(reader) {}

    void put(PacketPtr packet) {
        {
            std::lock_guard lock(mutex_);
            bytes_ += std::size_t(packet->size);
            duration_ += std::max<std::int64_t>(packet->duration, 0);
            items_.push_back({QueuedPacket::Kind::Data, std::move(packet), 0, kNoTime});
        }
        ready_.notify_one();
    }
    void putEnd() {
        {
            std::lock_guard lock(mutex_);
            items_.push_back({QueuedPacket::Kind::End, nullptr, 0, kNoTime});
        }
        ready_.notify_one();
    }
    void flush(int serial, std::int64_t target) {
        {
            std::lock_guard lock(mutex_);
            items_.clear();
            bytes_ = 0;
            duration_ = 0;
            items_.push_back({QueuedPacket::Kind::Flush, nullptr, serial, target});
        }
        ready_.notify_one();
    }
    // Waits for the next item; false once playback is being closed.
    bool get(QueuedPacket& out) {
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return abort_ || !items_.empty(); });
            if (abort_)
                return false;
            out = std::move(items_.front());
            items_.pop_front();
            if (out.packet) {
                bytes_ -= std::size_t(out.packet->size);
                duration_ -= std::max<std::int64_t>(out.packet->duration, 0);
            }
        }
        reader_.notify();
        return true;
    }
    void wake() {
        std::lock_guard lock(mutex_);
        ready_.notify_all();
    }
    std::size_t bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    bool enough(AVRational timeBase) const {
        std::lock_guard lock(mutex_);
        return items_.size() > std::size_t(kEnoughPackets) &&
               (duration_ == 0 || av_rescale_q(duration_, timeBase, AV_TIME_BASE_Q) > kSecond);
    }

private:
    const std::atomic<bool>& abort_;
    Signal& reader_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<QueuedPacket> items_;
    std::size_t bytes_ = 0;
    std::int64_t duration_ = 0;
};

struct VideoFrame {
    int serial = 0;
    bool end = false;
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    AVRational sar{0, 1};
    FramePtr frame;
};

struct AudioChunk {
    int serial = 0;
    bool end = false;
    std::int64_t pts = 0;
    std::int64_t duration = 0;
    // In the device's format; empty when no device plays it.
    std::vector<std::uint8_t> samples;
};

// Decoded frames waiting to be shown or heard. A producer waits while it is full, unless its item
// belongs to an older serial: that one is dropped at once, so a seek never waits on a full queue.
template <class T> class FrameQueue {
public:
    FrameQueue(std::size_t capacity, const std::atomic<int>& serial, const std::atomic<bool>& abort,
               Signal& consumer)
        : capacity_(capacity), serial_(serial), abort_(abort), consumer_(consumer) {}

    // False once playback is being closed.
    bool push(T item) {
        {
            std::unique_lock lock(mutex_);
            space_.wait(lock, [&] { return abort_ || items_.size() < capacity_ || item.serial != serial_; });
            if (abort_)
                return false;
            if (item.serial != serial_)
                return true;
            items_.push_back(std::move(item));
        }
        consumer_.notify();
        return true;
    }
    // The front item when `take` says so.
    template <class Take> std::optional<T> popIf(Take take) {
        std::optional<T> item;
        {
            std::lock_guard lock(mutex_);
            if (items_.empty() || !take(items_.front()))
                return item;
            item = std::move(items_.front());
            items_.pop_front();
        }
        space_.notify_all();
        return item;
    }
    std::optional<T> pop() {
        return popIf([](const T&) { return true; });
    }
    template <class Look> auto peek(Look look) const {
        std::lock_guard lock(mutex_);
        return look(items_.empty() ? nullptr : &items_.front());
    }
    // Drops what an older serial left.
    void purge(int serial) {
        {
            std::lock_guard lock(mutex_);
            std::erase_if(items_, [serial](const T& item) { return item.serial != serial; });
        }
        space_.notify_all();
    }
    void wake() {
        std::lock_guard lock(mutex_);
        space_.notify_all();
    }

private:
    const std::size_t capacity_;
    const std::atomic<int>& serial_;
    const std::atomic<bool>& abort_;
    Signal& consumer_;
    mutable std::mutex mutex_;
    std::condition_variable space_;
    std::deque<T> items_;
};

struct SwrDeleter {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

struct Size {
    int width = 0;
    int height = 0;
};

// The stored picture's size with the sample aspect applied.
Size displaySize(int width, int height, AVRational sar) {
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
        width = std::max(1, int(std::lround(double(width) * sar.num / sar.den)));
    return {width, height};
}

// The largest size with the picture's proportions that fits the area.
Size fitInto(Size picture, Size area) {
    if (area.width <= 0 || area.height <= 0 || picture.width <= 0 || picture.height <= 0)
        return picture;
    const double scale = std::min(double(area.width) / picture.width, double(area.height) / picture.height);
    return {std::clamp(int(std::lround(picture.width * scale)), 1, area.width),
            std::clamp(int(std::lround(picture.height * scale)), 1, area.height)};
}

Size upright(Size stored, const Orientation& o) {
    return o.swapsSides() ? Size{stored.height, stored.width} : stored;
}

RgbImage newImage(Size size) {
    RgbImage image;
    image.Width = size.width;
    image.Height = size.height;
    image.Stride = (size.width * 3 + 31) & ~31;
    // Scalers may write a little past the last row's end.
    image.Pixels.resize(std::size_t(image.Stride) * size.height + 64);
    return image;
}

// Turns decoded pictures into RGB at a given size (stored orientation), with the colours the stream declares.
class Scaler {
public:
    Scaler() = default;
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;
    ~Scaler() { sws_freeContext(context_); }

    bool scale(const AVFrame* frame, Size size, int flags, RgbImage& out) {
        context_ =
            sws_getCachedContext(context_, frame->width, frame->height, AVPixelFormat(frame->format),
                                 size.width, size.height, AV_PIX_FMT_RGB24, flags, nullptr, nullptr, nullptr);
        if (!context_)
            return false;
        const std::array<int, 7> key = {
            frame->width, frame->height,          frame->format,          size.width,
            size.height,  int(frame->colorspace), int(frame->color_range)};
        // Setting the colour details rebuilds the scaler's tables: only when something changed.
        if (key != key_) {
            key_ = key;
            const int* coefficients = sws_getCoefficients(
                frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(frame->colorspace));
            sws_setColorspaceDetails(context_, coefficients, frame->color_range == AVCOL_RANGE_JPEG,
                                     coefficients, 1, 0, 1 << 16, 1 << 16);
        }
        out = newImage(size);
        std::uint8_t* planes[4] = {out.Pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {out.Stride, 0, 0, 0};
        return sws_scale(context_, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
    }

private:
    SwsContext* context_ = nullptr;
    std::array<int, 7> key_{};
};

CodecContextPtr openDecoder(const AVStream* stream, bool threaded) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return nullptr;
    context->pkt_timebase = stream->time_base;
    // One thread a core: FFmpeg's own choice of one more costs tens of milliseconds in the open, which the
    // first picture waits for, and the pane needs no more.
    context->thread_count = threaded ? std::clamp(av_cpu_count(), 1, 4) : 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

// The video stream to show: a cover picture of a sound file is not one.
int chooseVideoStream(AVFormatContext* ic) {
    const int best = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    auto usable = [ic](int i) {
        return i >= 0 && !(ic->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC);
    };
    if (usable(best))
        return best;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && usable(int(i)))
            return int(i);
    return -1;
}

// Stream facts missing from the container's header that only reading some of the file gives.
bool needsStreamInfo(const AVFormatContext* ic) {
    if (ic->nb_streams == 0 || (ic->ctx_flags & AVFMTCTX_NOHEADER) || ic->duration == AV_NOPTS_VALUE)
        return true;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVCodecParameters* p = ic->streams[i]->codecpar;
        if (p->codec_id == AV_CODEC_ID_NONE)
            return true;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && (p->width <= 0 || p->height <= 0))
            return true;
        if (p->codec_type == AVMEDIA_TYPE_AUDIO && (p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0))
            return true;
    }
    return false;
}

// Where the file's time starts, when the header says; without the stream-info pass only the streams may.
std::int64_t statedStart(const AVFormatContext* ic, std::initializer_list<const AVStream*> streams) {
    if (ic->start_time != AV_NOPTS_VALUE)
        return ic->start_time;
    std::int64_t start = INT64_MAX;
    for (const AVStream* s : streams)
        if (s && s->start_time != AV_NOPTS_VALUE)
            start = std::min(start, av_rescale_q(s->start_time, s->time_base, AV_TIME_BASE_Q));
    return start == INT64_MAX ? kNoTime : start;
}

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

void Playback::open(const std::string& path, int audioStream) {
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw std::bad_alloc();
    raw->interrupt_callback.callback = [](void* self) -> int {
        return static_cast<Playback*>(self)->abort_.load();
    };
    raw->interrupt_callback.opaque = this;
    std::string refusal;
    int ret = openLocalInput(&raw, path, nullptr, &refusal);
    if (!refusal.empty())
        throw MediaError(refusal);
    if (ret < 0)
        throw MediaError("Could not open \"" + path + "\"", ret);
    ic_.reset(raw);
    // Selecting a job shows its picture at once: a container that states every stream is not read ahead.
    if (needsStreamInfo(ic_.get())) {
        ret = avformat_find_stream_info(ic_.get(), nullptr);
        if (ret < 0)
            throw MediaError("Could not analyse \"" + path + "\"", ret);
    }

    // A stream whose decoder will not open is left out, and the window is told, so a missing picture or
    // missing sound is not taken for a fault of the player.
    auto undecodable = [this](int index, const char* what) {
        const char* codec = avcodec_get_name(ic_->streams[index]->codecpar->codec_id);
        info_.unplayable += std::string(info_.unplayable.empty() ? "" : "; ") + "the " + what + " (" + codec +
                            ") cannot be decoded";
    };
    videoIndex_ = chooseVideoStream(ic_.get());
    if (videoIndex_ >= 0) {
        videoCodec_ = openDecoder(ic_->streams[videoIndex_], true);
        if (!videoCodec_) {
            undecodable(videoIndex_, "picture");
            videoIndex_ = -1;
        }
    }
    const bool chosen = audioStream >= 0 && unsigned(audioStream) < ic_->nb_streams &&
                        ic_->streams[audioStream]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    audioIndex_ =
        chosen
            ? audioStream
            : std::max(av_find_best_stream(ic_.get(), AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0), -1);
    if (audioIndex_ >= 0) {
        audioCodec_ = openDecoder(ic_->streams[audioIndex_], false);
        if (!audioCodec_) {
            undecodable(audioIndex_, "sound");
            audioIndex_ = -1;
        }
    }
    if (videoIndex_ < 0 && audioIndex_ < 0)
        throw MediaError("\"" + path + "\" has no video or audio stream that can be played" +
                         (info_.unplayable.empty() ? "" : ": " + info_.unplayable));
    for (unsigned i = 0; i < ic_->nb_streams; ++i)
        if (int(i) != videoIndex_ && int(i) != audioIndex_)
            ic_->streams[i]->discard = AVDISCARD_ALL;
    video_ = videoIndex_ >= 0 ? ic_->streams[videoIndex_] : nullptr;
    audio_ = audioIndex_ >= 0 ? ic_->streams[audioIndex_] : nullptr;

    startTime_ = statedStart(ic_.get(), {video_, audio_});
    duration_ = ic_->duration == AV_NOPTS_VALUE ? 0 : std::max<std::int64_t>(ic_->duration, 0);
    info_.duration = duration_;
    if (video_) {
        orientation_ = streamOrientation(video_);
        const Size shown = upright(displaySize(video_->codecpar->width, video_->codecpar->height,
                                               av_guess_sample_aspect_ratio(ic_.get(), video_, nullptr)),
                                   orientation_);
        const Size area = screen_.width > 0 && screen_.height > 0 ? screen_
                          : sink_ ? Size{sink_->sinkWidth(), sink_->sinkHeight()}
                                  : shown;
        const Size drawn = fitInto(shown, area);
        info_.frameWidth = shown.width;
        info_.frameHeight = shown.height;
        info_.screenWidth = drawn.width;
        info_.screenHeight = drawn.height;
    }
}

void Playback::start() {
    clock_.setRunning(!paused_);
    reader_ = std::thread(&Playback::readLoop, this);
    if (video_)
        videoDecoder_ = std::thread(&Playback::videoLoop, this);
    if (audio_)
        audioDecoder_ = std::thread(&Playback::audioLoop, this);
    presenter_ = std::thread(&Playback::presentLoop, this);
}

void Playback::shutdown() {
    abort_ = true;
    videoPackets_.wake();
    audioPackets_.wake();
    videoFrames_.wake();
    audioChunks_.wake();
    readerSignal_.notify();
    presenterSignal_.notify();
    for (std::thread* t : {&reader_, &videoDecoder_, &audioDecoder_, &presenter_})
        if (t->joinable())
            t->join();
    if (device_)
        SDL_CloseAudioDevice(device_);
    if (sdlAudio_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    av_channel_layout_uninit(&deviceLayout_);
}

Playback::Control Playback::control() const {
    std::lock_guard lock(mutex_);
    return {paused_, ended_, steps_, serial_, target_};
}

void Playback::pause() {
    std::lock_guard events(eventMutex_);
    {
        std::lock_guard lock(mutex_);
        if (paused_)
            return;
        paused_ = audioPaused_ = true;
        updateClockLocked();
    }
    presenterSignal_.notify();
    if (player_.OnState)
        player_.OnState(id_, PlayState::psPause);
}

void Playback::resume() {
    std::lock_guard events(eventMutex_);
    {
        std::lock_guard lock(mutex_);
        if (!paused_)
            return;
        paused_ = audioPaused_ = false;
        // Resuming at the end plays nothing and reports the end again.
        ended_ = false;
        steps_ = 0;
        updateClockLocked();
    }
    presenterSignal_.notify();
    if (player_.OnState)
        player_.OnState(id_, PlayState::psResume);
}

void Playback::step() {
    std::lock_guard events(eventMutex_);
    {
        std::lock_guard lock(mutex_);
        if (!paused_ || !video_)
            return;
        ++steps_;
    }
    presenterSignal_.notify();
    if (player_.OnState)
        player_.OnState(id_, PlayState::psStep);
}

void Playback::seek(std::int64_t microseconds) {
    {
        std::lock_guard lock(mutex_);
        // A newer request replaces one the reader has not taken yet.
        pendingSeek_ = clampPosition(microseconds);
    }
    readerSignal_.notify();
}

bool Playback::currentFrame(RgbImage& out) const {
    std::lock_guard lock(shownMutex_);
    if (!shown_)
        return false;
    Scaler scaler;
    RgbImage stored;
    if (!scaler.scale(shown_.get(), displaySize(shown_->width, shown_->height, shownSar_),
                      SWS_BICUBIC | SWS_ACCURATE_RND, stored))
        return false;
    out = turnUpright(stored, orientation_);
    return true;
}

// Reader

void Playback::readLoop() {
    if (startTime_ == kNoTime)
        readStart();
    PacketPtr packet = makePacket();
    bool atEnd = false;
    while (!abort_) {
        const std::uint64_t seen = readerSignal_.count();
        if (performSeek()) {
            atEnd = false;
            continue;
        }
        if (atEnd || queuesFull()) {
            readerSignal_.wait(seen, kSecond);
            continue;
        }
        const int ret = av_read_frame(ic_.get(), packet.get());
        if (ret == AVERROR(EAGAIN)) {
            readerSignal_.wait(seen, 10000);
            continue;
        }
        if (ret < 0) {
            // The end, or a read error: either way everything read so far is played out.
            atEnd = true;
            if (video_)
                videoPackets_.putEnd();
            if (audio_)
                audioPackets_.putEnd();
            continue;
        }
        PacketPtr queued = makePacket();
        av_packet_move_ref(queued.get(), packet.get());
        queue(std::move(queued));
    }
}

// The first timestamps of the streams give the start; nothing is decoded before it is known.
void Playback::readStart() {
    std::vector<PacketPtr> early;
    std::int64_t start = INT64_MAX;
    bool videoSeen = !video_;
    bool audioSeen = !audio_;
    while (!abort_ && !(videoSeen && audioSeen) && early.size() < 500) {
        PacketPtr packet = makePacket();
        if (av_read_frame(ic_.get(), packet.get()) < 0)
            break;
        const int index = packet->stream_index;
        if (index != videoIndex_ && index != audioIndex_)
            continue;
        const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts != AV_NOPTS_VALUE) {
            start = std::min(start, av_rescale_q(ts, ic_->streams[index]->time_base, AV_TIME_BASE_Q));
            (index == videoIndex_ ? videoSeen : audioSeen) = true;
        }
        early.push_back(std::move(packet));
    }
    startTime_ = start == INT64_MAX ? 0 : start;
    for (PacketPtr& packet : early)
        queue(std::move(packet));
}

void Playback::queue(PacketPtr packet) {
    if (packet->stream_index == videoIndex_)
        videoPackets_.put(std::move(packet));
    else if (packet->stream_index == audioIndex_)
        audioPackets_.put(std::move(packet));
}

bool Playback::performSeek() {
    std::int64_t target;
    {
        std::lock_guard lock(mutex_);
        if (pendingSeek_ == kNoTime)
            return false;
        target = pendingSeek_;
        pendingSeek_ = kNoTime;
    }
    // The key frame at or before the target; the decoders skip what lies before the target itself.
    const std::int64_t ts = target + startTime_;
    avformat_seek_file(ic_.get(), -1, INT64_MIN, ts, ts, 0);
    int serial;
    {
        std::lock_guard lock(mutex_);
        serial = serial_ + 1;
        serial_ = serial;
        target_ = target;
    }
    videoPackets_.flush(serial, target);
    audioPackets_.flush(serial, target);
    videoFrames_.purge(serial);
    audioChunks_.purge(serial);
    audioSkipTo_ = kNoTime;
    presenterSignal_.notify();
    return true;
}

bool Playback::queuesFull() const {
    if (videoPackets_.bytes() + audioPackets_.bytes() > kMaxQueuedBytes)
        return true;
    return (!video_ || videoPackets_.enough(video_->time_base)) &&
           (!audio_ || audioPackets_.enough(audio_->time_base));
}

// Decoders

template <class ShowAtOnce, class OnFrame, class OnFlush, class OnEnd>
void Playback::decode(AVCodecContext* codec, PacketQueue& packets, ShowAtOnce showAtOnce, OnFrame onFrame,
                      OnFlush onFlush, OnEnd onEnd) {
    FramePtr frame = makeFrame();
    auto receiveAll = [&] {
        while (avcodec_receive_frame(codec, frame.get()) >= 0) {
            const bool more = onFrame(frame.get());
            av_frame_unref(frame.get());
            if (!more)
                return false;
        }
        return true;
    };
    QueuedPacket item;
    while (packets.get(item)) {
        if (item.kind == QueuedPacket::Kind::Flush) {
            avcodec_flush_buffers(codec);
            onFlush(item.serial, item.target);
            continue;
        }
        const bool end = item.kind == QueuedPacket::Kind::End;
        if (!end && showAtOnce(*item.packet)) {
            // Drained at once, a key picture comes out without waiting for the pictures that follow it in
            // decoding order; then the decoder starts over at the same packet.
            avcodec_send_packet(codec, item.packet.get());
            avcodec_send_packet(codec, nullptr);
            const bool more = receiveAll();
            avcodec_flush_buffers(codec);
            if (!more)
                return;
        }
        // A damaged packet is refused and skipped; the decoder picks up again at a later one.
        avcodec_send_packet(codec, end ? nullptr : item.packet.get());
        item.packet.reset();
        if (!receiveAll())
            return;
        if (end) {
            if (!onEnd())
                return;
            // Drained decoders take packets again only after a flush.
            avcodec_flush_buffers(codec);
        }
    }
}

std::int64_t Playback::framePts(const AVFrame* frame, const AVStream* stream, DecodeState& state) const {
    const std::int64_t ts = frame->best_effort_timestamp;
    return ts == AV_NOPTS_VALUE ? state.nextPts
                                : av_rescale_q(ts, stream->time_base, AV_TIME_BASE_Q) - startTime_;
}

void Playback::videoLoop() {
    DecodeState state;
    // After a seek: the last picture before the target, shown when the next one lies past it.
    std::optional<VideoFrame> held;
    const AVRational rate = av_guess_frame_rate(ic_.get(), video_, nullptr);
    const std::int64_t defaultDuration =
        rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), AV_TIME_BASE_Q) : 40000;
    auto onFrame = [&](AVFrame* decoded) {
        VideoFrame f;
        f.serial = state.serial;
        f.pts = framePts(decoded, video_, state);
        f.duration = decoded->pkt_duration > 0
                         ? av_rescale_q(decoded->pkt_duration, video_->time_base, AV_TIME_BASE_Q)
                         : defaultDuration;
        f.sar = av_guess_sample_aspect_ratio(ic_.get(), video_, decoded);
        f.frame = makeFrame();
        av_frame_move_ref(f.frame.get(), decoded);
        state.nextPts = f.pts + f.duration;
        if (std::exchange(state.early, false)) {
            state.shownEarly = f.pts;
        } else if (state.shownEarly != kNoTime) {
            if (f.pts <= state.shownEarly)
                return true;
            state.shownEarly = kNoTime;
        }
        if (state.target != kNoTime) {
            if (f.pts < state.target) {
                held = std::move(f);
                return true;
            }
            if (f.pts > state.target && held && !videoFrames_.push(std::move(*held)))
                return false;
            held.reset();
            state.target = kNoTime;
        }
        return videoFrames_.push(std::move(f));
    };
    // The first picture of a file, or after a seek to a key picture, without waiting for its successors:
    // with B-pictures these cost as much again as the key picture itself.
    // Not for fields coded apart: one field alone would come out line-doubled.
    const bool wholePictures = video_->codecpar->field_order == AV_FIELD_UNKNOWN ||
                               video_->codecpar->field_order == AV_FIELD_PROGRESSIVE;
    auto showAtOnce = [&](const AVPacket& packet) {
        if (!std::exchange(state.firstPacket, false) || !wholePictures || !(packet.flags & AV_PKT_FLAG_KEY) ||
            packet.pts == AV_NOPTS_VALUE)
            return false;
        const std::int64_t pts = av_rescale_q(packet.pts, video_->time_base, AV_TIME_BASE_Q) - startTime_;
        state.early = state.target == kNoTime || pts >= state.target;
        return state.early;
    };
    auto onFlush = [&](int serial, std::int64_t target) {
        state = DecodeState{};
        state.serial = serial;
        state.target = target;
        held.reset();
    };
    auto onEnd = [&] {
        // A seek past the last picture shows the last picture.
        if (held && !videoFrames_.push(std::move(*held)))
            return false;
        held.reset();
        state.target = kNoTime;
        VideoFrame end;
        end.serial = state.serial;
        end.end = true;
        return videoFrames_.push(std::move(end));
    };
    decode(videoCodec_.get(), videoPackets_, showAtOnce, onFrame, onFlush, onEnd);
}

void Playback::audioLoop() {
    const bool device = openAudioDevice(audioCodec_.get());
    audioMode_ = device ? AudioMode::Device : AudioMode::Silent;
    presenterSignal_.notify();
    DecodeState state;
    auto onFlush = [&](int serial, std::int64_t target) {
        state.serial = serial;
        state.target = target;
        state.reached = false;
        // What the resampler still holds belongs before the seek.
        resampler_.reset();
    };
    auto onEnd = [&] {
        AudioChunk end;
        end.serial = state.serial;
        end.end = true;
        const bool ok = audioChunks_.push(std::move(end));
        markAudioReached(state);
        return ok;
    };
    decode(
        audioCodec_.get(), audioPackets_, [](const AVPacket&) { return false; },
        [&](AVFrame* frame) { return deliverAudio(frame, state); }, onFlush, onEnd);
}

void Playback::markAudioReached(DecodeState& state) {
    if (state.reached)
        return;
    state.reached = true;
    audioReachedSerial_ = state.serial;
    presenterSignal_.notify();
}

bool Playback::deliverAudio(AVFrame* frame, DecodeState& state) {
    if (frame->sample_rate <= 0 || frame->nb_samples <= 0)
        return true;
    AudioChunk chunk;
    chunk.serial = state.serial;
    chunk.pts = framePts(frame, audio_, state);
    chunk.duration = av_rescale(frame->nb_samples, kSecond, frame->sample_rate);
    state.nextPts = chunk.pts + chunk.duration;
    std::int64_t skip = 0;
    if (state.target != kNoTime) {
        if (chunk.pts + chunk.duration <= state.target)
            return true;
        skip = std::max<std::int64_t>(state.target - chunk.pts, 0);
        state.target = kNoTime;
    }
    if (audioMode_ == AudioMode::Device) {
        if (!convertAudio(frame, chunk.samples))
            return true;
        const std::size_t skipBytes =
            std::size_t(av_rescale(skip, spec_.freq, kSecond)) * std::size_t(bytesPerSample_);
        chunk.samples.erase(chunk.samples.begin(),
                            chunk.samples.begin() + std::min(skipBytes, chunk.samples.size()));
    }
    chunk.pts += skip;
    chunk.duration -= skip;
    const bool ok = audioChunks_.push(std::move(chunk));
    markAudioReached(state);
    return ok;
}

bool Playback::convertAudio(const AVFrame* frame, std::vector<std::uint8_t>& out) {
    if (!resampler_) {
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            av_channel_layout_check(&frame->ch_layout) == 0)
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        SwrContext* raw = nullptr;
        const int ret = swr_alloc_set_opts2(&raw, &deviceLayout_, AV_SAMPLE_FMT_S16, spec_.freq, &in,
                                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        resampler_.reset(raw);
        if (ret < 0 || swr_init(resampler_.get()) < 0) {
            resampler_.reset();
            return false;
        }
    }
    const int room = swr_get_out_samples(resampler_.get(), frame->nb_samples);
    if (room <= 0)
        return false;
    out.resize(std::size_t(room) * std::size_t(bytesPerSample_));
    std::uint8_t* planes[1] = {out.data()};
    const int got = swr_convert(resampler_.get(), planes, room,
                                const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got < 0)
        return false;
    out.resize(std::size_t(got) * std::size_t(bytesPerSample_));
    return true;
}

// Sound output

bool Playback::openAudioDevice(const AVCodecContext* codec) {
    // SDL would otherwise take over SIGINT and SIGTERM, and the program would no longer end on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    sdlAudio_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = codec->sample_rate > 0 ? codec->sample_rate : 48000;
    wanted.format = AUDIO_S16SYS;
    // The pane needs no surround: more channels are mixed down to stereo.
    wanted.channels = Uint8(std::clamp(codec->ch_layout.nb_channels, 1, 2));
    // Some 30 callbacks a second keep the clock fine without waking often.
    wanted.samples = Uint16(std::max(512, 2 << av_log2(unsigned(wanted.freq / 30))));
    wanted.callback = &Playback::audioCallback;
    wanted.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &spec_,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0)
        return false;
    bytesPerSample_ = spec_.channels * 2;
    bytesPerSecond_ = spec_.freq * bytesPerSample_;
    av_channel_layout_default(&deviceLayout_, spec_.channels);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SDLCALL Playback::audioCallback(void* self, Uint8* stream, int length) {
    static_cast<Playback*>(self)->fillAudio(stream, length);
}

void Playback::fillAudio(Uint8* out, int length) {
    const std::int64_t calledAt = now();
    const int serial = serial_;
    std::int64_t startPts = kNoTime;
    int written = 0;
    while (!audioPaused_ && written < length) {
        if (playing_ && (playing_->serial != serial || playingOffset_ >= playing_->samples.size()))
            playing_.reset();
        if (!playing_) {
            playing_ = audioChunks_.pop();
            playingOffset_ = 0;
            if (!playing_)
                break;
            if (playing_->serial != serial)
                continue;
            if (playing_->end) {
                playing_.reset();
                audioEndSerial_ = serial;
                presenterSignal_.notify();
                break;
            }
        }
        const std::int64_t skipTo = audioSkipTo_.exchange(kNoTime);
        if (skipTo != kNoTime) {
            const std::int64_t at =
                playing_->pts + av_rescale(std::int64_t(playingOffset_), kSecond, bytesPerSecond_);
            if (skipTo > at) {
                playingOffset_ +=
                    std::size_t(av_rescale(skipTo - at, spec_.freq, kSecond)) * std::size_t(bytesPerSample_);
                if (playingOffset_ >= playing_->samples.size()) {
                    // The skip goes on into the next chunks, unless a newer one has come meanwhile.
                    std::int64_t none = kNoTime;
                    audioSkipTo_.compare_exchange_strong(none, skipTo);
                    continue;
                }
            }
        }
        if (startPts == kNoTime)
            startPts = playing_->pts + av_rescale(std::int64_t(playingOffset_), kSecond, bytesPerSecond_);
        const int n = int(
            std::min<std::size_t>(std::size_t(length - written), playing_->samples.size() - playingOffset_));
        const std::uint8_t* from = playing_->samples.data() + playingOffset_;
        const int volume = mute_ ? 0 : std::clamp(volume_.load(), 0, SDL_MIX_MAXVOLUME);
        if (volume == SDL_MIX_MAXVOLUME) {
            std::memcpy(out + written, from, std::size_t(n));
        } else {
            std::memset(out + written, spec_.silence, std::size_t(n));
            if (volume > 0)
                SDL_MixAudioFormat(out + written, from, spec_.format, Uint32(n), volume);
        }
        written += n;
        playingOffset_ += std::size_t(n);
    }
    if (written < length)
        std::memset(out + written, spec_.silence, std::size_t(length - written));
    // What is written now is heard after the buffer the device already holds.
    if (startPts != kNoTime)
        clock_.set(startPts - av_rescale(spec_.samples, kSecond, spec_.freq), calledAt);
}

// Presenter

void Playback::presentLoop() {
    Presenter p;
    while (!abort_) {
        const std::uint64_t seen = presenterSignal_.count();
        const Control c = control();
        std::int64_t wait = c.paused || c.ended ? kSecond : kPositionInterval;
        if (video_) {
            const std::int64_t w = presentVideo(p, c);
            if (w == 0)
                continue;
            wait = std::min(wait, w);
        } else if (audio_ && audioReachedSerial_ == c.serial && p.settledSerial != c.serial) {
            settle(p, c);
            continue;
        }
        if (audio_ && audioMode_ == AudioMode::Silent)
            wait = std::min(wait, consumeSilentAudio(c));
        if (!c.paused && !c.ended && p.settledSerial == c.serial) {
            const std::int64_t t = now();
            if (t - p.lastTick >= kPositionInterval) {
                p.lastTick = t;
                p.position = std::max(p.position, clampPosition(clock_.get()));
                emitPosition(c.serial, p.position, true);
            }
            wait = std::min(wait, p.lastTick + kPositionInterval - t);
            checkEnd(p, c);
        }
        presenterSignal_.wait(seen, std::max<std::int64_t>(wait, 1000));
    }
}

// Shows what is due; returns how long to wait before looking again, 0 to look again at once.
std::int64_t Playback::presentVideo(Presenter& p, const Control& c) {
    if (p.next && p.next->serial != c.serial)
        p.next.reset();
    if (!p.next)
        p.next = videoFrames_.pop();
    if (p.next && p.next->serial != c.serial) {
        p.next.reset();
        return 0;
    }
    if (!p.next)
        return kSecond;
    VideoFrame& f = *p.next;
    if (p.settledSerial != c.serial) {
        // The first picture after opening or a seek shows at once, paused or not.
        if (f.end)
            p.videoEndSerial = c.serial;
        else
            show(f, p);
        clock_.set(c.target != kNoTime ? c.target : f.end ? 0 : f.pts);
        p.next.reset();
        settle(p, c);
        return 0;
    }
    if (f.end) {
        p.videoEndSerial = c.serial;
        p.next.reset();
        if (c.paused && c.steps > 0) {
            std::lock_guard lock(mutex_);
            steps_ = 0;
        }
        return kSecond;
    }
    if (c.paused) {
        if (c.steps == 0)
            return kSecond;
        show(f, p);
        clock_.set(f.pts);
        audioSkipTo_ = f.pts;
        p.next.reset();
        std::lock_guard lock(mutex_);
        steps_ = std::max(steps_ - 1, 0);
        return 0;
    }
    const std::int64_t clock = clock_.get();
    if (f.pts > clock)
        return f.pts - clock;
    // Late: a picture whose successor is due as well is dropped before it costs a conversion.
    const bool successorDue = videoFrames_.peek(
        [&](const VideoFrame* n) { return n && n->serial == c.serial && !n->end && n->pts <= clock; });
    if (!successorDue)
        show(f, p);
    p.next.reset();
    return 0;
}

std::int64_t Playback::consumeSilentAudio(const Control& c) {
    if (c.paused || c.ended)
        return kSecond;
    const std::int64_t clock = clock_.get();
    while (auto chunk = audioChunks_.popIf([&](const AudioChunk& a) {
        return a.serial != c.serial || a.end || a.pts + a.duration <= clock;
    })) {
        if (chunk->serial == c.serial && chunk->end)
            audioEndSerial_ = c.serial;
    }
    return audioChunks_.peek([&](const AudioChunk* a) {
        return a ? std::max<std::int64_t>(a->pts + a->duration - clock, 0) : kSecond;
    });
}

void Playback::settle(Presenter& p, const Control& c) {
    p.settledSerial = c.serial;
    p.lastTick = now();
    p.position = c.target != kNoTime ? c.target : 0;
    {
        std::lock_guard lock(mutex_);
        ended_ = false;
        updateClockLocked();
    }
    if (c.target != kNoTime)
        emitPosition(c.serial, c.target, false);
    if (!video_)
        clock_.set(c.target != kNoTime ? c.target : 0);
}

void Playback::checkEnd(Presenter& p, const Control& c) {
    const bool videoDone = !video_ || (p.videoEndSerial == c.serial && !p.next && clock_.get() >= p.shownEnd);
    const bool audioDone = !audio_ || audioEndSerial_ == c.serial;
    if (!videoDone || !audioDone)
        return;
    std::lock_guard events(eventMutex_);
    {
        std::lock_guard lock(mutex_);
        if (paused_ || ended_ || serial_ != c.serial || pendingSeek_ != kNoTime)
            return;
        ended_ = true;
        updateClockLocked();
    }
    p.position = std::max(p.position, clampPosition(clock_.get()));
    if (player_.OnPosition)
        player_.OnPosition(id_, p.position);
    if (player_.OnState)
        player_.OnState(id_, PlayState::psEnd);
}

void Playback::show(VideoFrame& f, Presenter& p) {
    p.shownEnd = f.pts + f.duration;
    std::shared_ptr<RgbImage> picture;
    if (sink_) {
        const Size stored = displaySize(f.frame->width, f.frame->height, f.sar);
        const Size area =
            screen_.width > 0 && screen_.height > 0 ? screen_ : Size{sink_->sinkWidth(), sink_->sinkHeight()};
        const Size drawn = fitInto(upright(stored, orientation_), area);
        picture = std::make_shared<RgbImage>();
        // Bilinear over the whole source keeps a small pane cheap without the aliasing of point sampling.
        if (!previewScaler_.scale(f.frame.get(), upright(drawn, orientation_), SWS_BILINEAR, *picture))
            picture.reset();
        else if (!orientation_.upright())
            *picture = turnUpright(*picture, orientation_);
    }
    {
        // Taken before the sink gets it, so a snapshot made on seeing the picture finds it.
        std::lock_guard lock(shownMutex_);
        shown_ = std::move(f.frame);
        shownSar_ = f.sar;
    }
    if (picture)
        sink_->present(std::move(picture));
}

void Playback::emitPosition(int serial, std::int64_t pts, bool whilePlaying) {
    std::lock_guard events(eventMutex_);
    {
        std::lock_guard lock(mutex_);
        if (serial_ != serial || (whilePlaying && (paused_ || ended_)))
            return;
    }
    if (player_.OnPosition)
        player_.OnPosition(id_, pts);
}

} // namespace

struct Player::Engine {
    std::atomic<int> volume{SDL_MIX_MAXVOLUME};
    int audioStream = -1;
    std::atomic<bool> mute{false};
    std::uint64_t serial = 0;
    std::unique_ptr<Playback> playback;
};

Player::Player() : engine_(std::make_unique<Engine>()) {}

// Closing joins the threads; the sink is left alone, as it may already be going away with its window.
Player::~Player() = default;

void Player::SetAudioStream(int index) {
    engine_->audioStream = index;
}

bool Player::Open(const std::string& path, VideoSink* sink, bool paused) {
    VideoSink* previousSink = engine_->playback ? engine_->playback->sink() : nullptr;
    engine_->playback.reset();
    fileName_.clear();
    lastError_.clear();
    const std::uint64_t serial = ++engine_->serial;
    auto playback = std::make_unique<Playback>(*this, serial, sink, Size{ScreenWidth, ScreenHeight}, paused,
                                               engine_->volume, engine_->mute);
    try {
        playback->open(path, engine_->audioStream);
    } catch (const MediaError& e) {
        lastError_ = e.what();
        if (previousSink)
            previousSink->clear();
        return false;
    }
    if (previousSink && previousSink != sink)
        previousSink->clear();
    fileName_ = path;
    engine_->playback = std::move(playback);
    if (OnFileOpen)
        OnFileOpen(serial, engine_->playback->info());
    if (!paused && OnState)
        OnState(serial, PlayState::psPlay);
    engine_->playback->start();
    return true;
}

void Player::Stop() {
    if (!engine_->playback)
        return;
    VideoSink* sink = engine_->playback->sink();
    engine_->playback.reset();
    fileName_.clear();
    if (sink)
        sink->clear();
    if (OnState)
        OnState(engine_->serial, PlayState::psStop);
}

void Player::Pause() {
    if (engine_->playback)
        engine_->playback->pause();
}

void Player::Resume() {
    if (engine_->playback)
        engine_->playback->resume();
}

void Player::Step() {
    if (engine_->playback)
        engine_->playback->step();
}

void Player::Seek(std::int64_t microseconds) {
    if (engine_->playback)
        engine_->playback->seek(microseconds);
}

bool Player::IsOpen() const {
    return engine_->playback != nullptr;
}

bool Player::IsPaused() const {
    return !engine_->playback || engine_->playback->paused();
}

int Player::CurrentVideoStream() const {
    return engine_->playback ? engine_->playback->videoStream() : -1;
}

int Player::CurrentAudioStream() const {
    return engine_->playback ? engine_->playback->audioStream() : -1;
}

std::int64_t Player::Duration() const {
    return engine_->playback ? engine_->playback->duration() : 0;
}

bool Player::CurrentFrame(RgbImage& out) const {
    return engine_->playback && engine_->playback->currentFrame(out);
}

bool Player::HasAudioOutput() const {
    return engine_->playback && engine_->playback->hasAudioOutput();
}

void Player::SetAudioVolume(int volume) {
    engine_->volume = std::clamp(volume, 0, SDL_MIX_MAXVOLUME);
}

int Player::AudioVolume() const {
    return engine_->volume;
}

void Player::SetMute(bool mute) {
    engine_->mute = mute;
}

bool Player::Mute() const {
    return engine_->mute;
}

std::uint64_t Player::Serial() const {
    return engine_->serial;
}

} // namespace media
