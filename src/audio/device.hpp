// The default output or input device of the system's audio layer (SDL), opened for
// 32-bit float samples and filled or drained by a callback on the layer's own thread.
#pragma once
#include <cstdint>
#include <memory>

namespace audio {

using DeviceCallback = void (*)(void* userdata, uint8_t* stream, int len);

// An open device. Destroying it closes the device: once the destructor returns, its
// callback has finished and will not run again.
struct Device {
  uint32_t id = 0;
  uint32_t rate = 0;      // frames per second the device runs at
  uint32_t channels = 0;  // samples per interleaved frame

  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device();
};

// Opens the default device paused, asking for 48 kHz stereo and taking the rate and
// channel count the device prefers. Nothing when there is no usable device.
std::unique_ptr<Device> open_default_device(bool capture, DeviceCallback callback, void* userdata);

// Lets the callback run.
void start_device(const Device& device);

}  // namespace audio
