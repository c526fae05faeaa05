// An output or input device of the audio layer, opened for 32-bit float samples and
// filled or drained by a callback on the layer's own thread. The engine and the
// microphone open devices through an OpenDevice function: SDL's default devices in
// the game, a fake in tests that runs the callbacks itself.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace audio {

using DeviceCallback = void (*)(void* userdata, uint8_t* stream, int len);

// An open device, paused until started. Destroying it closes the device: once the
// destructor returns, its callback has finished and will not run again.
struct Device {
  uint32_t rate = 0;      // frames per second the device runs at
  uint32_t channels = 0;  // samples per interleaved frame

  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  virtual ~Device() = default;

  // Lets the callback run.
  virtual void start() = 0;
};

// Opens the default output (capture false) or input device with the callback and its
// userdata; nothing when there is no usable device.
using OpenDevice = std::function<std::unique_ptr<Device>(bool capture, DeviceCallback callback, void* userdata)>;

// SDL's default device, asking for 48 kHz stereo and taking the rate and channel
// count the device prefers.
std::unique_ptr<Device> open_default_device(bool capture, DeviceCallback callback, void* userdata);

}  // namespace audio
