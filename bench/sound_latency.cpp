// The delay from a play to its sound in the output, against the real clock, with SDL's disk driver
// and the engine's default buffer. Each play starts at a random point of the mixing cycle. Two
// delays: until the mixed buffer that holds the sound's first sample goes to the device (the disk
// driver writes it at once), and until that sample can be read in the output file, which stdio's
// buffering can hold back by up to one more buffer. Usage: morvane-sound-latency [PLAYS] [LIMIT_MS];
// exits 1 when the largest delay to the device is over LIMIT_MS (default 30).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "devices/sound_device.h"
#include "files/sound_write.h"

namespace {

using Clock = std::chrono::steady_clock;

long fileSize(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Whether the output holds a sample above the threshold from offset on.
bool heardFrom(const std::string& name, long offset) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return false;
  std::fseek(file, offset, SEEK_SET);
  int16_t samples[4096];
  bool heard = false;
  size_t got;
  while (!heard && (got = std::fread(samples, sizeof samples[0], 4096, file)) > 0) {
    for (size_t i = 0; i < got && !heard; ++i) heard = samples[i] > 1000 || samples[i] < -1000;
  }
  std::fclose(file);
  return heard;
}

// When the audio thread first handed a loud buffer to the device, since the clock's epoch; 0: not yet.
std::atomic<int64_t> gHeardAt{0};

void watchForSound(const int16_t* samples, int count) {
  if (gHeardAt.load(std::memory_order_relaxed) != 0) return;
  for (int i = 0; i < count; ++i) {
    if (samples[i] > 1000 || samples[i] < -1000) {
      gHeardAt.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
      return;
    }
  }
}

std::string summary(std::vector<double> delays) {
  std::sort(delays.begin(), delays.end());
  auto at = [&](double q) { return delays[std::min(delays.size() - 1, static_cast<size_t>(q * delays.size()))]; };
  char text[160];
  std::snprintf(text, sizeof text, "min %.1f  median %.1f  p95 %.1f  max %.1f", delays.front(), at(0.5), at(0.95),
                delays.back());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int plays = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const double limit = argc > 2 ? std::atof(argv[2]) : 30.0;
  const std::string output = "/tmp/morvane-sound-latency-" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  if (!soundDevice().open()) return 2;
  const std::vector<int16_t> level(kSoundRate / 10, 8000);
  const std::vector<uint8_t> wav = writeWav(level, kSoundRate);
  SoundClip* clip = soundDevice().decodeClip(wav.data(), wav.size());
  if (!clip) return 2;

  soundDevice().watchOutput(watchForSound);
  std::mt19937 random(12345);
  std::vector<double> toDevice, toFile;
  for (int i = 0; i < plays; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    const long before = fileSize(output);
    gHeardAt.store(0);
    const Clock::time_point start = Clock::now();
    const int channel = soundDevice().playClip(clip, -1, 0);
    while (!heardFrom(output, before)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (Clock::now() - start > std::chrono::seconds(2)) break;
    }
    toFile.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    const Clock::time_point heard{Clock::duration{gHeardAt.load()}};
    toDevice.push_back(std::chrono::duration<double, std::milli>(heard - start).count());
    soundDevice().haltChannel(channel);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  soundDevice().watchOutput(nullptr);
  soundDevice().freeClip(clip);
  std::remove(output.c_str());

  std::printf("plays %d, buffer %d frames at %d Hz (%.1f ms)\n", plays, kSoundBufferFrames, kSoundRate,
              1000.0 * kSoundBufferFrames / kSoundRate);
  std::printf("play to device, ms:      %s\n", summary(toDevice).c_str());
  std::printf("play to output file, ms: %s\n", summary(toFile).c_str());
  return *std::max_element(toDevice.begin(), toDevice.end()) <= limit ? 0 : 1;
}
