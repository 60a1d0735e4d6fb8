// Scripted input: the file's events, sorted by when they fire, and the feeding of those that are due.
#include "host/scripted_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/input_capture.h"
#include "shared/input_state.h"

namespace {

enum class EventKind { Key, KeyUp, Special, SpecialUp, MouseDown, MouseUp, Motion, Drag, Entry, Analog };

// One parsed line of the file. The unit of frame depends on timed, so the two kinds are kept in
// separate lists and their frame values are never compared with each other.
struct InputEvent {
  long frame = 0;  // presentations before it fires; for a timed event, the virtual clock reading
  bool timed = false;
  EventKind kind = EventKind::Key;
  int a = 0, b = 0, c = 0;  // key or button; x, y (or the entry state in a; the stick's x, y in b, c)
};

// Read at start-up; fed from the script thread only.
std::vector<InputEvent> gEvents;
// Index of the first event not yet fed; it only moves forward until the next readScriptedInput
// sets it back to 0.
size_t gNextEvent = 0;
std::vector<InputEvent> gTimedEvents;
size_t gNextTimedEvent = 0;

// Tries the names, then a single character, then a number. The order matters for digits: "5" is
// the character 5 (code 53), while "53" and "0x35" are read as numbers and give the same code.
bool parseCharacter(const char* token, int* out) {
  static const struct { const char* name; int code; } kNames[] = {
      {"space", 32}, {"esc", 27}, {"enter", 13}, {"tab", 9}, {"backspace", 8}};
  for (const auto& entry : kNames) {
    if (std::strcmp(token, entry.name) == 0) {
      *out = entry.code;
      return true;
    }
  }
  if (token[0] != '\0' && token[1] == '\0') {
    *out = static_cast<unsigned char>(token[0]);
    return true;
  }
  long number = 0;
  // feedEvent narrows the code to unsigned char, so a larger number would arrive as a different
  // key.
  if (!parseWholeNumber(token, &number) || number < 0 || number > 255) return false;
  *out = static_cast<int>(number);
  return true;
}

// On false the event may be half filled, so the caller must drop it. "@250 key a" gives timed =
// true, frame = 250 and a = 97.
bool parseInputLine(const char* line, InputEvent* event) {
  char kind[32] = {0}, first[64] = {0};
  long frame = 0;
  int x = 0, y = 0, consumed = 0;
  event->timed = *line == '@';
  if (event->timed) ++line;
  // The result does not count %n, so 2 means that both the number and the kind were read. The
  // blank before %n skips the spacing: for "12 key a" consumed is 7 and rest starts at "a".
  if (std::sscanf(line, "%ld %31s %n", &frame, kind, &consumed) < 2 || frame < 0) return false;
  const char* rest = line + consumed;
  event->frame = frame;
  std::string name = kind;
  if (name == "key" || name == "keyup") {
    if (std::sscanf(rest, "%63s", first) != 1 || !parseCharacter(first, &event->a)) return false;
    event->kind = name == "key" ? EventKind::Key : EventKind::KeyUp;
    return true;
  }
  if (name == "special" || name == "specialup") {
    event->kind = name == "special" ? EventKind::Special : EventKind::SpecialUp;
    return std::sscanf(rest, "%d", &event->a) == 1;
  }
  if (name == "mousedown" || name == "mouseup") {
    event->kind = name == "mousedown" ? EventKind::MouseDown : EventKind::MouseUp;
    return std::sscanf(rest, "%d %d %d", &event->a, &event->b, &event->c) == 3;
  }
  if (name == "motion" || name == "drag") {
    event->kind = name == "motion" ? EventKind::Motion : EventKind::Drag;
    if (std::sscanf(rest, "%d %d", &x, &y) != 2) return false;
    event->b = x;
    event->c = y;
    return true;
  }
  if (name == "analog") {
    event->kind = EventKind::Analog;
    if (std::sscanf(rest, "%d %d", &event->b, &event->c) != 2) return false;
    // The same range that the stick keys produce in stickAxis.
    return event->b >= -128 && event->b <= 127 && event->c >= -128 && event->c <= 127;
  }
  if (name == "entry") {
    event->kind = EventKind::Entry;
    return std::sscanf(rest, "%d", &event->a) == 1;
  }
  return false;
}

// Goes through the callbacks the window uses, so the display mode and its rules apply here too: in
// the handheld mode a mouse event changes nothing, and key 27 ends the process.
void feedEvent(const InputEvent& event) {
  switch (event.kind) {
    case EventKind::Key: keyboard(static_cast<unsigned char>(event.a), 0, 0); break;
    case EventKind::KeyUp: keyboardUp(static_cast<unsigned char>(event.a), 0, 0); break;
    case EventKind::Special: special(event.a, 0, 0); break;
    case EventKind::SpecialUp: specialUp(event.a, 0, 0); break;
    case EventKind::MouseDown: processMouse(event.a, kGlutDown, event.b, event.c); break;
    case EventKind::MouseUp: processMouse(event.a, kGlutUp, event.b, event.c); break;
    case EventKind::Motion: processMousePassiveMotion(event.b, event.c); break;
    case EventKind::Drag: processMouseActiveMotion(event.b, event.c); break;
    case EventKind::Entry: processMouseEntry(event.a); break;
    // No callback takes stick positions, so this one writes the state itself; the position holds
    // until something stores another.
    case EventKind::Analog:
      gAnalogX.store(event.b);
      gAnalogY.store(event.c);
      break;
  }
}

}  // namespace

bool parseWholeNumber(const char* text, long* out) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an older error would make a good number
  // fail.
  errno = 0;
  long value = std::strtol(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0') return false;
  *out = value;
  return true;
}

// Names, in every message, the path actually tried.
bool readScriptedInput(const char* program, const char* name) {
  gEvents.clear();
  gTimedEvents.clear();
  // The positions index the lists just cleared; left as they were, they would skip the first
  // events of the new file.
  gNextEvent = gNextTimedEvent = 0;
  FILE* file = std::fopen(name, "r");
  if (!file) {
    std::fprintf(stderr, "%s: cannot open input file %s: %s\n", program, name, std::strerror(errno));
    return false;
  }
  char line[512];
  int lineNumber = 0;
  bool ok = true;
  while (std::fgets(line, sizeof line, file)) {
    ++lineNumber;
    // Cut before parsing, so a key event for this character has to give its code, 35 or 0x23.
    char* comment = std::strchr(line, '#');
    if (comment) *comment = '\0';
    const char* p = line;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p == '\0') continue;
    // A new event for each line, so fields that its kind does not set stay 0.
    InputEvent event;
    if (!parseInputLine(p, &event)) {
      std::fprintf(stderr, "%s: %s:%d: bad input event\n", program, name, lineNumber);
      ok = false;
      break;
    }
    (event.timed ? gTimedEvents : gEvents).push_back(event);
  }
  // A folder opens like a file and then fails its first read: it must not pass for an empty file.
  if (ok && std::ferror(file)) {
    std::fprintf(stderr, "%s: cannot read input file %s: %s\n", program, name, std::strerror(errno));
    ok = false;
  }
  std::fclose(file);
  auto earlier = [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; };
  // Stable, so events due at the same moment keep their order in the file: "5 key a" followed by
  // "5 keyup a" stays a press and then a release.
  std::stable_sort(gEvents.begin(), gEvents.end(), earlier);
  std::stable_sort(gTimedEvents.begin(), gTimedEvents.end(), earlier);
  return ok;
}

// Looks at the whole list, not at what is left, so the answer stays true after the last timed
// event has been fed.
bool scriptedInputHasTimedEvents() { return !gTimedEvents.empty(); }

void feedScriptedInputAtPresentation(long presentations) {
  while (gNextEvent < gEvents.size() && gEvents[gNextEvent].frame <= presentations) feedEvent(gEvents[gNextEvent++]);
}

// A script that polls input without presenting still reads the clock, the buttons or sleeps, and
// sees the events whose time has come.
void feedScriptedInputAtClock(int64_t milliseconds) {
  // Catches up when the clock jumps: with events at 10, 20 and 40, a first reading of 25 feeds
  // two, in order, and leaves the third waiting.
  while (gNextTimedEvent < gTimedEvents.size() && gTimedEvents[gNextTimedEvent].frame <= milliseconds) {
    feedEvent(gTimedEvents[gNextTimedEvent++]);
  }
}
