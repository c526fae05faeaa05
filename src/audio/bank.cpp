#include "audio/bank.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/assert.hpp"
#include "base/num.hpp"
#include "voxel/trig.hpp"

// Every formula here must stay in single precision and in the grouping written: a
// silent promotion to double would change the samples.
#pragma GCC diagnostic error "-Wdouble-promotion"
#pragma GCC diagnostic error "-Wfloat-conversion"

namespace audio {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;

// The per-sound noise source: every noise sound starts from the same state, so its
// sequence of draws fixes its samples exactly.
struct Noise {
  uint64_t state = 0x9E3779B97F4A7C15ull;

  // Uniform in [-1, 1).
  float draw() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<float>(state >> 33) * 0x1p-30f - 1.0f;
  }
};

// The sine from our own code, not the C library's: each library rounds its sinf its own
// way, and the samples must be the same bits on every machine.
float sine(float x) { return voxel::trig::sincos(x).sin; }

// sin(f × t × 2π), grouped as ((t × f) × 2π).
float tone(float t, float f) { return sine((t * f) * kTwoPi); }

// A linear decay from 1 at t = 0 to 0 at t = T, held at 0 after.
float decay(float t, float T) { return std::max(0.0f, t / (-T) + 1.0f); }
float decay2(float t, float T) {
  const float d = decay(t, T);
  return d * d;
}

float frac(float x) { return x - std::trunc(x); }
float saw(float p) { return frac(p) * 2.0f - 1.0f; }

// The last 5 ms fade to silence so that no sound ends on a click.
void fade_tail(std::vector<float>& samples, uint32_t rate) {
  const size_t n = samples.size();
  const size_t m = std::min<size_t>(n, rate / 200);
  for (size_t k = 0; k < m; ++k) {
    samples[n - 1 - k] *= static_cast<float>(k) / static_cast<float>(m);
  }
}

// Fills a buffer of the sound's length with formula(t), clamped, then fades the tail.
// The formula keeps its own filter and noise state across calls.
template <class Formula>
SoundBuffer synth(uint32_t rate, float duration, Formula formula) {
  const float r = static_cast<float>(rate);
  const float length = r * duration;
  std::vector<float> samples(base::num::trunc_u32(length));
  for (size_t i = 0; i < samples.size(); ++i) {
    const float t = static_cast<float>(i) / r;
    samples[i] = std::clamp(formula(t), -1.0f, 1.0f);
  }
  fade_tail(samples, rate);
  return std::make_shared<const std::vector<float>>(std::move(samples));
}

// A one-pole low-pass that starts at rest.
struct LowPass {
  float value = 0.0f;
  float step(float x, float k) {
    value = value + (x - value) * k;
    return value;
  }
};

SoundBuffer dig(uint32_t rate) {
  Noise noise;
  LowPass lp;
  return synth(rate, 0.17f, [&](float t) {
    const float a = noise.draw();
    const float b = noise.draw();
    const float crackle = b > 0.94f ? 0.4f * noise.draw() : 0.0f;
    const float k = std::min(0.5f, std::max(0.09f, t * -2.2f + 0.5f));
    return decay2(t, 0.17f) * (lp.step(a, k) * 1.9f + crackle);
  });
}

SoundBuffer pick(uint32_t rate) {
  Noise noise;
  LowPass lp;
  return synth(rate, 0.16f, [&](float t) {
    const float body = lp.step(noise.draw(), 0.5f);
    return decay2(t, 0.13f) * body * 0.45f +
           decay2(t, 0.045f) * (tone(t, 2489.0f) * 0.5f + tone(t, 3571.0f) * 0.3f) +
           decay2(t, 0.06f) * tone(t, 150.0f) * 0.45f;
  });
}

SoundBuffer wood(uint32_t rate) {
  Noise noise;
  LowPass lp;
  return synth(rate, 0.13f, [&](float t) {
    const float body = lp.step(noise.draw(), 0.3f);
    return decay2(t, 0.13f) * (tone(t, 180.0f) * 0.55f + body * 0.5f);
  });
}

SoundBuffer place(uint32_t rate) {
  Noise noise;
  return synth(rate, 0.05f, [&](float t) {
    const float a = noise.draw();
    return decay2(t, 0.05f) * (tone(t, 700.0f) * 0.4f + a * 0.3f);
  });
}

// Three crunches starting at 0, 0.125 and 0.25 s, each 0.05 s long.
SoundBuffer eat(uint32_t rate) {
  Noise noise;
  LowPass lp;
  return synth(rate, 0.4f, [&](float t) {
    const float body = lp.step(noise.draw(), 0.35f);
    const float phase = frac(t * 8.0f);
    const float gate = (t < 0.36f && phase < 0.4f) ? 1.0f : 0.0f;
    const float e = std::max(0.0f, (phase * -0.125f) / 0.06f + 1.0f);
    return e * e * gate * body;
  });
}

SoundBuffer ding(uint32_t rate) {
  return synth(rate, 0.55f, [](float t) {
    return decay2(t, 0.55f) * (tone(t, 880.0f) * 0.5f + tone(t, 1318.5f) * 0.25f);
  });
}

// Two falling square chirps with a 20 ms gap.
SoundBuffer chicken_call(uint32_t rate) {
  return synth(rate, 0.22f, [](float t) {
    const bool first = t < 0.1f;
    const float u = first ? t : t - 0.12f;
    const float f = first ? 950.0f : 750.0f;
    if (u < 0.0f) return 0.0f;
    const float w = sine((u * -1800.0f + f) * u * kTwoPi);
    const float env = std::max(0.0f, 1.0f - u / 0.08f);
    return env * env * (w < 0.0f ? -0.22f : 0.22f);
  });
}

SoundBuffer bunny_call(uint32_t rate) {
  return synth(rate, 0.13f, [](float t) {
    return decay2(t, 0.13f) * sine((t * 5000.0f + 1400.0f) * t * kTwoPi) * 0.3f;
  });
}

SoundBuffer sheep_call(uint32_t rate) {
  return synth(rate, 0.45f, [](float t) {
    const float p = (tone(t, 6.0f) * 0.03f + 1.0f) * 220.0f * t;
    return decay(t, 0.45f) * (tone(t, 16.0f) * 0.3f + 0.7f) * saw(p) * 0.28f;
  });
}

SoundBuffer zombie_call(uint32_t rate) {
  return synth(rate, 0.65f, [](float t) {
    const float f = t * -30.0f + 95.0f;
    return decay(t, 0.65f) * (saw(f * 1.01f * t) * 0.5f + saw(f * t) * 0.5f) * 0.35f;
  });
}

SoundBuffer spider_call(uint32_t rate) {
  Noise noise;
  LowPass lp;
  return synth(rate, 0.3f, [&](float t) {
    const float body = lp.step(noise.draw(), 0.7f);
    return decay2(t, 0.3f) * (tone(t, 28.0f) * 0.4f + 0.6f) * body * 0.5f;
  });
}

// Three rising square beeps 0.1 s apart.
SoundBuffer goblin_call(uint32_t rate) {
  return synth(rate, 0.3f, [](float t) {
    const int32_t beep = base::num::trunc_i32(t / 0.1f);
    const float f = beep <= 0 ? 500.0f : beep == 1 ? 660.0f : 820.0f;
    const float tau = t - static_cast<float>(beep) * 0.1f;
    const float w = tone(tau, f);
    const float env = std::max(0.0f, 1.0f - tau / 0.07f);
    return env * env * (w < 0.0f ? -0.18f : 0.18f);
  });
}

SoundBuffer pickup_chirp(uint32_t rate) {
  return synth(rate, 0.18f, [](float t) {
    return decay2(t, 0.18f) * sine((t * 3500.0f + 300.0f) * t * kTwoPi) * 0.5f;
  });
}

SoundBuffer hurt_tone(uint32_t rate) {
  return synth(rate, 0.2f, [](float t) {
    return decay2(t, 0.2f) * sine((t * -400.0f + 220.0f) * t * kTwoPi) * 0.4f;
  });
}

// Noise that opens up as it goes, under one sine hump.
SoundBuffer whoosh(uint32_t rate) {
  Noise noise;
  LowPass lp;
  return synth(rate, 0.5f, [&](float t) {
    const float body = lp.step(noise.draw(), (t + t) * 0.85f + 0.1f);
    return sine((t * kPi) * 2.0f) * body * 0.5f;
  });
}

SoundBuffer bird_chirp(uint32_t rate, float base, float depth) {
  return synth(rate, 0.22f, [=](float t) {
    const float gate = frac(t * 9.0f) < 0.6f ? 1.0f : 0.0f;
    const float f = tone(t, 14.0f) * depth + base;
    return decay(t, 0.22f) * gate * sine(f * t * kTwoPi) * 0.16f;
  });
}

SoundBuffer cricket(uint32_t rate) {
  return synth(rate, 0.35f, [](float t) {
    return tone(t, 4200.0f) * 0.08f * (frac(t * 22.0f) < 0.45f ? 1.0f : 0.0f);
  });
}

SoundBuffer click(uint32_t rate) {
  Noise noise;
  return synth(rate, 0.03f, [&](float t) {
    const float a = noise.draw();
    return decay2(t, 0.03f) * (tone(t, 1000.0f) * 0.5f + a * 0.2f);
  });
}

SoundBuffer two_tone(uint32_t rate) {
  return synth(rate, 0.35f, [](float t) {
    const float low = decay2(t, 0.2f) * tone(t, 660.0f) * 0.35f;
    float high = 0.0f;
    if (t > 0.1f) {
      const float late = t - 0.1f;
      const float env = std::max(0.0f, late * -4.0f + 1.0f);
      high = env * env * tone(late, 990.0f) * 0.3f;
    }
    return (low + high) * 0.9f;
  });
}

// Filtered noise under a slow swell, with drops of 1300 to 2300 Hz at random times.
SoundBuffer rain(uint32_t rate) {
  Noise noise;
  LowPass l1, l2, l3;
  float drop_amp = 0.2f;
  float drop_freq = 1600.0f;
  float next_drop = 0.05f;
  return synth(rate, 1.7f, [&](float t) {
    const float n = noise.draw();
    const float since = t - next_drop;
    float drop = 0.0f;
    if (since >= 0.0f) {
      if (since < 0.025f) {
        const float env = 1.0f - since / 0.025f;
        drop = drop_amp * (env * env) * tone(since, drop_freq);
      } else {
        const float x = noise.draw();
        const float y = noise.draw();
        const float z = noise.draw();
        next_drop = t + 0.03f + (x + 1.0f) * 0.09f;
        drop_freq = 1300.0f + (y + 1.0f) * 500.0f;
        drop_amp = 0.1f + (z + 1.0f) * 0.06f;
      }
    }
    const float rumble_in = l1.step(n, 0.09f);
    const float rumble = l2.step(rumble_in, 0.09f);
    const float hiss = n - l3.step(n, 0.55f);
    // 0.29411763 is the float nearest 1 / 3.4: one swell over the whole sound.
    const float swell = std::max(0.0f, sine((t * 0.29411763f) * kTwoPi));
    return (drop + hiss * 0.018f + rumble * 0.75f) * (swell * swell);
  });
}

SoundBuffer till(uint32_t rate) {
  Noise noise;
  LowPass lp;
  return synth(rate, 0.24f, [&](float t) {
    const float body = lp.step(noise.draw(), t * 1.1f + 0.16f);
    return decay(t, 0.24f) * (tone(t, 30.0f) * 0.3f + 0.7f) * body * 1.4f;
  });
}

SoundBuffer firework_launch(uint32_t rate) {
  Noise noise;
  LowPass lp;
  return synth(rate, 0.6f, [&](float t) {
    const float f = t * 1500.0f + 550.0f;
    const float body = lp.step(noise.draw(), 0.6f);
    const float w1 = sine((t * f) * kTwoPi);
    const float w2 = sine(((f * 2.01f) * t) * kTwoPi);
    const float b = noise.draw();
    const float ramp = std::min(1.0f, t * 14.0f);
    // The decay runs over 0.62 s although the sound stops at 0.6 s.
    return decay(t, 0.62f) * ramp * (w1 * 0.28f + w2 * 0.08f + (b - body) * 0.06f);
  });
}

// A falling boom with crackles every 0.04 to 0.14 s.
SoundBuffer firework_bang(uint32_t rate) {
  Noise noise;
  LowPass lp;
  float crack_amp = 0.3f;
  float next_crack = 0.12f;
  return synth(rate, 0.8f, [&](float t) {
    const float body = lp.step(noise.draw(), 0.35f);
    const float since = t - next_crack;
    float crack = 0.0f;
    if (since >= 0.0f) {
      if (since < 0.02f) {
        const float c = noise.draw();
        crack = (1.0f - since / 0.02f) * (c * crack_amp);
      } else {
        const float x = noise.draw();
        const float y = noise.draw();
        next_crack = t + 0.02f + (x + 1.0f) * 0.05f;
        crack_amp = 0.12f + (y + 1.0f) * 0.12f;
      }
    }
    const float boom = sine((decay2(t, 0.1f) * 40.0f + 62.0f) * t * kTwoPi);
    return decay2(t, 0.12f) * body * 0.9f + boom * 0.8f * decay2(t, 0.22f) +
           crack * decay2(t, 0.8f);
  });
}

}  // namespace

Bank build_bank(uint32_t rate) {
  Bank bank;
  bank.reserve(kSoundCount);
  // Each sound goes in at its name's place, so the names and the bank cannot drift apart.
  auto put = [&bank](size_t id, SoundBuffer buffer) {
    QV_ASSERT(id == bank.size() && "bank sound out of its named place");
    bank.push_back(std::move(buffer));
  };
  put(sound::DIG, dig(rate));
  put(sound::PICK, pick(rate));
  put(sound::WOOD, wood(rate));
  put(sound::PLACE, place(rate));
  put(sound::EAT, eat(rate));
  put(sound::DING, ding(rate));
  put(sound::animal_call(0), chicken_call(rate));
  put(sound::animal_call(1), bunny_call(rate));
  put(sound::animal_call(2), sheep_call(rate));
  put(sound::monster_call(0), zombie_call(rate));
  put(sound::monster_call(1), spider_call(rate));
  put(sound::monster_call(2), goblin_call(rate));
  put(sound::PICKUP_CHIRP, pickup_chirp(rate));
  put(sound::HURT_TONE, hurt_tone(rate));
  put(sound::WHOOSH, whoosh(rate));
  put(sound::bird_chirp(0), bird_chirp(rate, 2600.0f, 900.0f));
  put(sound::bird_chirp(1), bird_chirp(rate, 3100.0f, 600.0f));
  put(sound::bird_chirp(2), bird_chirp(rate, 2200.0f, 1200.0f));
  put(sound::CRICKET, cricket(rate));
  put(sound::CLICK, click(rate));
  put(sound::TWO_TONE, two_tone(rate));
  put(sound::RAIN, rain(rate));
  put(sound::TILL, till(rate));
  put(sound::FIREWORK_LAUNCH, firework_launch(rate));
  put(sound::FIREWORK_BANG, firework_bang(rate));
  return bank;
}

}  // namespace audio
