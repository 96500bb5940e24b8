/*
 * Plays a sound on a detached thread of its own, so the caller returns at once. That thread loads
 * the file, opens an audio device in its format, waits for the queue to drain and then releases
 * both. Audio is started once, by the first thread that needs it.
 */
#include "platform/Sound.h"

#include <SDL.h>

#include <QFile>

#include <mutex>
#include <thread>

namespace platform {

namespace {
bool audioReady() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        // SDL would otherwise take over SIGINT and SIGTERM, and the program would no longer end on them.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    // A failed start is remembered too: later sounds give up here without another attempt.
    return ok;
}
} // namespace

void playSoundAsync(const QString& path) {
    if (!QFile::exists(path))
        return;
    // The thread takes its own copy of the encoded name, since the caller's string may be gone by
    // the time it runs.
    const QByteArray file = QFile::encodeName(path);
    std::thread([file] {
        if (!audioReady())
            return;
        SDL_AudioSpec format;
        Uint8* data = nullptr;
        Uint32 length = 0;
        if (!SDL_LoadWAV(file.constData(), &format, &data, &length))
            return;
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
        if (device != 0) {
            SDL_QueueAudio(device, data, length);
            // SDL opens a device paused; without this the queue would never drain and the loop
            // below would not end.
            SDL_PauseAudioDevice(device, 0);
            while (SDL_GetQueuedAudioSize(device) > 0)
                SDL_Delay(20);
            // An empty queue means the device has taken the last samples, not that they have been
            // heard; closing at once could cut off the end.
            SDL_Delay(50);
            SDL_CloseAudioDevice(device);
        }
        SDL_FreeWAV(data);
    }).detach();
}

} // namespace platform
