// What the benchmark sources share: the list of our-versus-peer comparisons that the final table
// is made of, and the registration entry points of each source.
#pragma once
#include <string>
#include <vector>

// How a ratio is read against its target.
enum class RatioKind {
  kSpeed,  // peer time / our time: how many times the peer's speed we reach; higher is better
  kTime,   // our time / peer time: how many times the peer's time we take; lower is better
};

// One line of the table: two registered benchmark names and what their ratio must reach.
// A target of 0 marks a peer shown for information only.
struct Comparison {
  std::string operation;
  std::string size;
  std::string ours;
  std::string peer;
  std::string peerLabel;
  RatioKind kind = RatioKind::kSpeed;
  double target = 0.0;
};

std::vector<Comparison>& comparisons();

// What a wider vector form must gain over the next narrower one, as a speed ratio, to be kept.
constexpr double kWidthGain = 1.15;

void registerDrawBenchmarks();
// inputDirectory holds the pictures written by morvane-bench-inputs and the JPEGs cjpeg made of
// them; a missing file is reported and its benchmarks left out.
void registerDecodeBenchmarks(const std::string& inputDirectory);
void registerLuaCallBenchmarks();
// Reads the 480 x 272 photo JPEG from inputDirectory and writes the saved PNGs there.
void registerPngWriteBenchmarks(const std::string& inputDirectory);
// The outline font's text line against the bundled bitmap font's; both read from the faces folder.
void registerTextBenchmarks();
// Letter-case lookups of a game's files in a large folder, in a temporary folder of its own.
void registerGamePathBenchmarks();
