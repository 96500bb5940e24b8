/*
 * Puts a simple control interface over one Playback at a time. Open builds a new one and Stop
 * destroys it; the other calls are passed on when one exists and otherwise do nothing or return a
 * default. Volume, mute, the track choice and the serial live in Engine, so they outlast the
 * single file.
 */
#include "media/Player.h"

#include "media/MediaError.h"
#include "media/Playback.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace media {

using playback::Playback;
using playback::Size;

struct Player::Engine {
    std::atomic<int> volume{SDL_MIX_MAXVOLUME};
    int audioStream = -1;
    std::atomic<bool> mute{false};
    // Counts calls of Open, failed ones included, so no two opens share a number.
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
    // Asked for before the old playback is destroyed, because the sink is known only through it.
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
        // The new playback was not stored yet, so it goes away with this scope and the player
        // stays closed.
        lastError_ = e.what();
        if (previousSink)
            previousSink->clear();
        return false;
    }
    // A sink that is used again is not cleared, which avoids a flash of black between two files.
    if (previousSink && previousSink != sink)
        previousSink->clear();
    fileName_ = path;
    // Stored before the events fire, so a handler that queries the player sees the new file.
    engine_->playback = std::move(playback);
    if (OnFileOpen)
        OnFileOpen(serial, engine_->playback->info());
    if (!paused && OnState)
        OnState(serial, PlayState::psPlay);
    // Called last, so that the file and play events are sent before playback is set going.
    engine_->playback->start();
    return true;
}

void Player::Stop() {
    if (!engine_->playback)
        return;
    // Read before the reset, for the same reason as in Open.
    VideoSink* sink = engine_->playback->sink();
    engine_->playback.reset();
    fileName_.clear();
    if (sink)
        sink->clear();
    // Carries the serial of the file just closed, as only Open raises it.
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
    // Out of range values are pulled in: 200 becomes 128 and -5 becomes 0.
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
