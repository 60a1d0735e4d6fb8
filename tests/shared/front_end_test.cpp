// What the front end is told, and when: the window redraws only on pictureChanged, and the
// headless runner counts presentations and feeds clock-timed input through presented and
// clockAdvanced, so a call too many or too few is a fault either way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "draw/surface.h"
#include "shared/clock.h"
#include "shared/compat_screen.h"
#include "shared/front_end.h"
#include "shared/presentation.h"

namespace {

std::string gCalls;

FrontEnd recordingFrontEnd() {
  return {.presented = [] { gCalls += "presented "; },
          .pictureChanged = [] { gCalls += "changed "; },
          .clockAdvanced = [](int64_t milliseconds) { gCalls += "clock " + std::to_string(milliseconds) + " "; },
          .ending = nullptr};
}

class FrontEndCalls : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(initScreenState(64, 16));
    gCalls.clear();
    installFrontEnd(recordingFrontEnd());
  }
  void TearDown() override { installFrontEnd(FrontEnd{}); }
};

}  // namespace

TEST_F(FrontEndCalls, PresentationsAndPicturesOfTheHostsOwn) {
  const std::vector<uint32_t> picture(64 * 16, 0xFF0000FFu);
  Surface* dialog = createSurface(64, 16);
  ASSERT_NE(dialog, nullptr);
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* calls;
  } cases[] = {
      {"a frame not presented before", [] { presentShownFrame(); }, "changed presented "},
      // The wait right after a flip presents the same frame: no new picture for the window.
      {"the same frame again", [] { presentShownFrame(); }, "presented "},
      // A flip presents the frame shown until then, the wait after it the frame it brought.
      {"a flip", [] { flipScreen(); }, "presented "},
      {"the wait after a flip", [] { presentShownFrame(); }, "changed presented "},
      {"the error screen is a picture, not a presentation", [&] { writeDisplayBuffer(picture.data()); }, "changed "},
      {"after it, the game's frame is new again", [] { presentShownFrame(); }, "changed presented "},
      {"a dialog's picture is both", [&] { presentPicture(dialog); }, "changed presented "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    c.act();
    EXPECT_EQ(gCalls, c.calls);
  }
  freeSurface(dialog);
}

// The counter draws over the display buffer, so an unchanged frame is a new picture when it shows.
TEST_F(FrontEndCalls, TheFrameCounterMakesAnUnchangedFrameANewPicture) {
  installFrameCounter();
  presentShownFrame();
  gCalls.clear();
  requestFrameCounter(0);
  presentShownFrame();
  EXPECT_EQ(gCalls, "changed presented ");
  gCalls.clear();
  // Drawn once a request: the next presentation copies the frame back over it.
  presentShownFrame();
  EXPECT_EQ(gCalls, "changed presented ");
  gCalls.clear();
  presentShownFrame();
  EXPECT_EQ(gCalls, "presented ");
}

// A page's script shares its thread with everything else: each reading and read of input may be a
// busy wait's, and a sleep must give the thread back instead of holding it. Before the virtual
// clock's test, which leaves the clock virtual for the rest of the process.
TEST_F(FrontEndCalls, OnTheRealClockIdleGetsTheReadingsAndTheSleeps) {
  FrontEnd idling = recordingFrontEnd();
  idling.idle = [](int64_t microseconds) { gCalls += "idle " + std::to_string(microseconds) + " "; };
  installFrontEnd(idling);
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* calls;
  } cases[] = {
      {"a reading in milliseconds", [] { clockMilliseconds(); }, "idle 0 "},
      {"a reading in microseconds", [] { clockMicroseconds(); }, "idle 0 "},
      {"a read of input", [] { noteInputRead(); }, "idle 0 "},
      // An hour: a sleep that held the thread would never let the test end.
      {"a sleep", [] { sleepMilliseconds(3600 * 1000); }, "idle 3600000000 "},
      {"no sleep", [] { sleepMilliseconds(0); }, ""},
      {"a deadline passed", [] { sleepUntilMicroseconds(0); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    c.act();
    EXPECT_EQ(gCalls, c.calls);
  }
  // What is left until a deadline an hour ahead, a little less for the time it took to get there.
  installFrontEnd({.idle = [](int64_t microseconds) { gCalls = std::to_string(microseconds); }});
  const int64_t deadline = clockMicroseconds() + int64_t{3600} * 1000 * 1000;
  sleepUntilMicroseconds(deadline);
  const int64_t ahead = std::stoll(gCalls);
  EXPECT_LE(ahead, int64_t{3600} * 1000 * 1000);
  EXPECT_GT(ahead, int64_t{3590} * 1000 * 1000);
}

TEST_F(FrontEndCalls, TheVirtualClockTellsEveryReadingAndSleep) {
  enableVirtualClock(0);
  clockMilliseconds();
  sleepMilliseconds(5);
  sleepMilliseconds(0);  // no sleep, nothing to tell
  clockMicroseconds();
  EXPECT_EQ(gCalls, "clock 1000 clock 1005 clock 1005 ");
}
