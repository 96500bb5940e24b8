#pragma once

#include "media/RgbImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace media {

// In the order the windows know them.
enum class PlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

// Where the player draws. Implemented by the window layer; the player calls it from its own threads.
class VideoSink {
public:
    virtual ~VideoSink() = default;
    // The drawing area in pixels; read on every frame, so it may change while playing.
    virtual int sinkWidth() const = 0;
    virtual int sinkHeight() const = 0;
    // A picture already scaled to fit the area, upright, with the source's display aspect kept; the sink
    // centres it on black. Called on a player thread.
    virtual void present(std::shared_ptr<const RgbImage> picture) = 0;
    // Nothing is open any more: the area goes black. Called on the thread that stopped the player.
    virtual void clear() = 0;
};

struct FileOpenInfo {
    std::int64_t duration = 0; // microseconds, 0 when the file does not say
    int frameWidth = 0;        // the picture as shown (upright, display aspect), 0 without video
    int frameHeight = 0;
    int screenWidth = 0; // the size pictures are drawn at
    int screenHeight = 0;
    // Why a stream of the file does not play although the file opened; empty when every stream plays.
    std::string unplayable;
};

// Plays one file at a time: a reader thread demuxes and decodes, video goes to a VideoSink, sound to the
// default audio device. Sound is the master clock; without sound or without a device the system clock is.
// Control calls come from one thread (the window's). Events come on player threads or inside the control
// call that caused them, each carrying the serial of the open it belongs to, in the order they happened;
// the window layer carries them to its own thread and drops those of an older serial.
// At the end of the file the player fires psEnd and holds the last picture; Seek, Pause and Resume still
// work from there.
class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Closes what was open, opens `path` and draws into `sink` (which must outlive the open file).
    // Paused: the first picture is shown and playback waits for Resume; otherwise it starts playing.
    // False with LastErrorMessage() when the file cannot be opened or has neither video nor audio.
    bool Open(const std::string& path, VideoSink* sink, bool paused);
    // The sound track the next Open plays, as a stream index of its file; -1 (or one that is no sound
    // track there) for the one FFmpeg ranks best.
    void SetAudioStream(int index);
    // Closes the file; fires psStop when one was open. The sink is cleared.
    void Stop();
    // psPause / psResume; nothing when there is nothing to pause or resume.
    void Pause();
    void Resume();
    // While paused: shows the next picture and fires psStep.
    void Step();
    // Exact: the shown picture is the one at the position (clamped to 0 … duration). Fires OnPosition with
    // the position reached, also while paused. Returns at once; the picture follows.
    void Seek(std::int64_t microseconds);

    bool IsOpen() const;
    // True when nothing is open or playback is paused.
    bool IsPaused() const;
    const std::string& FileName() const { return fileName_; }
    const std::string& LastErrorMessage() const { return lastError_; }
    // Stream indexes in the file; -1 when none or nothing is open.
    int CurrentVideoStream() const;
    int CurrentAudioStream() const;
    std::int64_t Duration() const;
    // The picture now shown, upright at its full size with the display aspect kept; false when none.
    bool CurrentFrame(RgbImage& out) const;
    // True while the file's sound actually reaches a device.
    bool HasAudioOutput() const;

    // 0 … 128, kept across files.
    void SetAudioVolume(int volume);
    int AudioVolume() const;
    void SetMute(bool mute);
    bool Mute() const;
    // Drawing size; 0 means the sink's area. Taken at the next Open.
    int ScreenWidth = 0;
    int ScreenHeight = 0;

    // The serial of the current open; events of older opens are stale.
    std::uint64_t Serial() const;

    std::function<void(std::uint64_t serial, const FileOpenInfo&)> OnFileOpen;
    // About every 100 ms while playing, and after each seek.
    std::function<void(std::uint64_t serial, std::int64_t pts)> OnPosition;
    std::function<void(std::uint64_t serial, PlayState state)> OnState;

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
    std::string fileName_;
    std::string lastError_;
};

} // namespace media
