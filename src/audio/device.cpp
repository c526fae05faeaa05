#include "audio/device.hpp"

#include <SDL.h>

namespace audio {

namespace {

constexpr int kAskedRate = 48000;
constexpr Uint8 kAskedChannels = 2;
// About 5 ms at 48 kHz, at both ends: a sound follows its cause within a frame, and a
// voice spends as little as it can in the devices (a microphone buffer is handed over
// only once full, a speaker buffer is filled a buffer ahead). SDL takes it as a wish;
// devices that want more get what they want.
constexpr Uint16 kBufferFrames = 256;

struct SdlDevice : Device {
  SDL_AudioDeviceID id = 0;

  ~SdlDevice() override {
    if (id == 0) return;
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  void start() override { SDL_PauseAudioDevice(id, 0); }
};

}  // namespace

std::unique_ptr<Device> open_default_device(bool capture, DeviceCallback callback, void* userdata) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  SDL_AudioSpec want{};
  want.freq = kAskedRate;
  want.format = AUDIO_F32SYS;
  want.channels = kAskedChannels;
  want.samples = kBufferFrames;
  want.callback = callback;
  want.userdata = userdata;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id =
      SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have,
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  auto device = std::make_unique<SdlDevice>();
  device->id = id;
  if (have.freq <= 0 || have.channels == 0 || have.format != AUDIO_F32SYS) return nullptr;
  device->rate = static_cast<uint32_t>(have.freq);
  device->channels = have.channels;
  return device;
}

}  // namespace audio
