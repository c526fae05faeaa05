// A fake audio layer for the engine tests: its devices run their callbacks only when a
// test asks, on the test's thread, so a test decides exactly when audio moves.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "audio/device.hpp"

namespace audio_test {

struct FakeLayer {
  struct FakeDevice : audio::Device {
    FakeLayer* layer = nullptr;
    bool capture = false;
    audio::DeviceCallback callback = nullptr;
    void* userdata = nullptr;
    bool started = false;

    ~FakeDevice() override { (capture ? layer->input : layer->output) = nullptr; }
    void start() override { started = true; }
  };

  uint32_t rate = 48000;
  uint32_t channels = 2;
  bool has_output = true;
  bool has_input = true;
  int opened = 0;  // devices opened so far
  FakeDevice* output = nullptr;  // while open
  FakeDevice* input = nullptr;

  audio::OpenDevice opener() {
    return [this](bool capture, audio::DeviceCallback callback, void* userdata) -> std::unique_ptr<audio::Device> {
      if (!(capture ? has_input : has_output)) return nullptr;
      auto device = std::make_unique<FakeDevice>();
      device->rate = rate;
      device->channels = channels;
      device->layer = this;
      device->capture = capture;
      device->callback = callback;
      device->userdata = userdata;
      (capture ? input : output) = device.get();
      ++opened;
      return device;
    };
  }

  // One callback of the output device: the next frames, interleaved.
  std::vector<float> pull(size_t frames) {
    std::vector<float> out(frames * channels, -9.0f);  // the mixer must write every sample
    EXPECT_TRUE(output != nullptr && output->started) << "no started output device";
    if (output == nullptr) return out;
    output->callback(output->userdata, reinterpret_cast<uint8_t*>(out.data()), static_cast<int>(out.size() * sizeof(float)));
    return out;
  }

  // One callback of the input device with these interleaved samples.
  void capture(std::span<const float> interleaved) {
    EXPECT_TRUE(input != nullptr && input->started) << "no started input device";
    if (input == nullptr) return;
    std::vector<float> copy(interleaved.begin(), interleaved.end());
    input->callback(input->userdata, reinterpret_cast<uint8_t*>(copy.data()), static_cast<int>(copy.size() * sizeof(float)));
  }
};

}  // namespace audio_test
