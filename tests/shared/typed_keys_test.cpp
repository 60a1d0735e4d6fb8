// The queue of typed characters between the window thread and the script thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shared/typed_keys.h"

namespace {

std::vector<int> drain() {
  std::vector<int> out;
  uint8_t key = 0;
  while (popTypedKey(&key)) out.push_back(key);
  return out;
}

TEST(TypedKeys, OrderDiscardAndOverflow) {
  drain();
  for (uint8_t key : {'H', 'i', '!'}) pushTypedKey(key);
  EXPECT_EQ(drain(), (std::vector<int>{'H', 'i', '!'}));
  pushTypedKey('x');
  discardTypedKeys();
  pushTypedKey('y');
  EXPECT_EQ(drain(), std::vector<int>{'y'});
  // A full queue keeps the oldest characters and drops the newest.
  for (int i = 0; i < 100; ++i) pushTypedKey(static_cast<uint8_t>(i));
  std::vector<int> kept = drain();
  ASSERT_EQ(kept.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(kept[i], i);
}

// One writer thread and one reader: every character arrives once, in order (run under
// ThreadSanitizer too). The writer keeps the queue below its capacity, so nothing is dropped.
TEST(TypedKeys, WriterAndReaderThreads) {
  drain();
  constexpr int kCount = 20000;
  std::atomic<int> taken{0};
  std::thread writer([&taken] {
    for (int i = 0; i < kCount; ++i) {
      while (i - taken.load() >= 32) std::this_thread::yield();
      pushTypedKey(static_cast<uint8_t>(i * 7));
    }
  });
  std::vector<uint8_t> got;
  uint8_t key = 0;
  while (static_cast<int>(got.size()) < kCount) {
    if (popTypedKey(&key)) {
      got.push_back(key);
      taken.store(static_cast<int>(got.size()));
    }
  }
  writer.join();
  EXPECT_FALSE(popTypedKey(&key));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[i], static_cast<uint8_t>(i * 7)) << "character " << i;
}

}  // namespace
