// A single-writer, single-reader ring of typed characters: the writer alone moves the head and
// the reader alone the tail, so neither waits and discarding is the reader catching up.
#include "shared/typed_keys.h"

#include <atomic>
#include <cstddef>

namespace {

constexpr uint32_t kCapacity = 64;  // a power of two, so the counters may wrap
uint8_t gKeys[kCapacity];
std::atomic<uint32_t> gHead{0};  // characters written, ever
std::atomic<uint32_t> gTail{0};  // characters taken, ever

}  // namespace

void pushTypedKey(uint8_t key) {
  const uint32_t head = gHead.load(std::memory_order_relaxed);
  if (head - gTail.load(std::memory_order_acquire) >= kCapacity) return;
  gKeys[head % kCapacity] = key;
  gHead.store(head + 1, std::memory_order_release);
}

bool popTypedKey(uint8_t* key) {
  const uint32_t tail = gTail.load(std::memory_order_relaxed);
  if (tail == gHead.load(std::memory_order_acquire)) return false;
  *key = gKeys[tail % kCapacity];
  gTail.store(tail + 1, std::memory_order_release);
  return true;
}

void discardTypedKeys() { gTail.store(gHead.load(std::memory_order_acquire), std::memory_order_release); }
