// The compatibility mode's System dialogs and frame counter: a message box answered with cross (or
// circle), the message dialog with its result constants, a text entry typed on the keyboard, and
// showFPS. A dialog runs on the script thread: it draws over a copy of the last presented picture,
// presents that, and polls the buttons, sleeping on the clock between polls so that the headless
// runner's virtual clock and its presentation-counted events move on while a dialog waits.
#include <cstddef>
#include <cstring>

#include "api/compat_files.h"
#include "draw/text8.h"
#include "draw/text_box.h"
#include "shared/clock.h"
#include "shared/compat_screen.h"
#include "shared/console_buttons.h"
#include "shared/config.h"
#include "shared/input_state.h"
#include "shared/typed_keys.h"

namespace {

constexpr uint32_t kCross = 0x4000;
constexpr uint32_t kCircle = 0x2000;
constexpr uint32_t kTriangle = 0x1000;
constexpr int32_t kPollMilliseconds = 16;  // a presentation each poll: the display's 60 a second
constexpr int32_t kLineHeight = 10;
constexpr int32_t kMaxLines = 64;
constexpr int32_t kEntryCapacity = 128;  // bytes of typed text, as the console's keyboard allowed
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kDelete = 127;

constexpr ColorWord kShade = 0xFF000000;
constexpr ColorWord kBoxFill = 0xFF603010;    // dark blue
constexpr ColorWord kBoxBorder = 0xFFFFFFFF;
constexpr ColorWord kTextInk = 0xFFFFFFFF;
constexpr ColorWord kPromptInk = 0xFF40E0FF;  // amber

// The message dialog's results and its yes/no option, as games compare them.
constexpr int kResultYes = 1;
constexpr int kResultNo = 2;
constexpr int kResultBack = 3;
constexpr int kOptionYesNo = 0x10;

// The button that answered the state's last message box: 0 before any.
const char kLastAnswerKey[] = "morvane.LastAnswer";
struct LastAnswer {
  uint32_t button = 0;
};

void keepAnswer(lua_State* L, uint32_t button) {
  if (LastAnswer* last = findStateData<LastAnswer>(L, kLastAnswerKey)) last->button = button;
}

uint32_t lastAnswer(lua_State* L) {
  const LastAnswer* last = findStateData<LastAnswer>(L, kLastAnswerKey);
  return last ? last->button : 0;
}

enum class DialogKind { Message, YesNo, Entry };

struct DialogText {
  const char* body = nullptr;
  int32_t bodyLength = 0;
  const char* prompt = nullptr;
  const char* entry = nullptr;  // the text entry's line, or nullptr
  int32_t entryLength = 0;
};

// The game's picture, dimmed, with the box over it, centred.
void drawDialog(const Surface* background, Surface* picture, const DialogText& text) {
  const size_t words = static_cast<size_t>(picture->stride) * picture->rows;
  for (size_t i = 0; i < words; ++i) picture->pixels[i] = ((background->pixels[i] >> 1) & 0x7F7F7F7F) | kShade;
  const int32_t columns = (picture->width - 32) / 8;
  const int32_t maxLines = (picture->height - 40) / kLineHeight - (text.entry ? 3 : 2);
  if (columns <= 0 || maxLines <= 0) return;
  TextLine lines[kMaxLines];
  const int32_t count =
      wrapText8(text.body, text.bodyLength, columns, lines, maxLines < kMaxLines ? maxLines : kMaxLines);
  int32_t widest = static_cast<int32_t>(std::strlen(text.prompt));
  for (int32_t i = 0; i < count; ++i) widest = lines[i].length > widest ? lines[i].length : widest;
  if (text.entry) widest = columns;
  if (widest > columns) widest = columns;
  const int32_t rows = count + (text.entry ? 3 : 2);
  const int32_t w = widest * 8 + 16;
  const int32_t h = rows * kLineHeight + 14;
  const int32_t x = (picture->width - w) / 2;
  const int32_t y = (picture->height - h) / 2;
  drawFramedBox(picture, x, y, w, h, kBoxFill, kBoxBorder);
  int32_t lineY = y + 8;
  for (int32_t i = 0; i < count; ++i, lineY += kLineHeight) {
    drawText8Span(picture, x + 8, lineY, text.body + lines[i].start, lines[i].length, kTextInk);
  }
  if (text.entry) {
    // The end of the entry stays in view, with the cursor after it.
    const int32_t shown = text.entryLength + 1 > widest ? widest - 1 : text.entryLength;
    drawFramedBox(picture, x + 6, lineY - 2, widest * 8 + 4, kLineHeight + 2, kShade, kTextInk);
    drawText8Span(picture, x + 8, lineY, text.entry + text.entryLength - shown, shown, kTextInk);
    drawText8(picture, x + 8 + shown * 8, lineY, "_", kPromptInk);
    lineY += kLineHeight;
  }
  drawText8(picture, x + 8, lineY + kLineHeight, text.prompt, kPromptInk);
}

bool handheld() { return gHostConfig.displayMode == kHandheldMode; }

// Buttons pressed since the previous poll: from the typed characters by the buttons' keys (with
// Enter as cross), which keep a tap shorter than a poll; and in the handheld mode from the live
// mask too, where a button held when the dialog opened counts once released and pressed again.
uint32_t newPresses(uint32_t* held) {
  uint32_t pressed = 0;
  if (handheld()) {
    const uint32_t now = gLiveButtons.load();
    pressed = now & ~*held;
    *held = now;
  }
  uint8_t key = 0;
  while (popTypedKey(&key)) {
    if (key == '\r' || key == '\n') pressed |= kCross;
    const int lower = key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
    for (const ConsoleButton& button : kConsoleButtons) {
      if (button.key == lower) pressed |= button.mask;
    }
  }
  return pressed;
}

// The C++ part of a dialog, unable to raise: two pictures of the screen's size, freed before it
// returns. False when memory is short.
struct Pictures {
  Surface* background = nullptr;
  Surface* picture = nullptr;
};

bool openPictures(Pictures* pictures) {
  pictures->background = createSurface(gScreen.width, gScreen.height);
  pictures->picture = createSurface(gScreen.width, gScreen.height);
  if (!pictures->background || !pictures->picture) return false;
  readPresentedPicture(pictures->background);
  discardTypedKeys();
  return true;
}

void closePictures(Pictures* pictures) {
  freeSurface(pictures->background);
  freeSurface(pictures->picture);
}

void showAndWait(const Pictures& pictures, const DialogText& text) {
  drawDialog(pictures.background, pictures.picture, text);
  presentPicture(pictures.picture);
  sleepMilliseconds(kPollMilliseconds);
}

// Waits for one of the answers and returns it; 0 when memory is short. In the handheld mode it returns once the button is
// released again, so that the game's next reading does not take the answer for a press of its own.
uint32_t waitForAnswer(const DialogText& text, uint32_t answers) {
  Pictures pictures;
  if (!openPictures(&pictures)) {
    closePictures(&pictures);
    return 0;
  }
  uint32_t held = handheld() ? gLiveButtons.load() : 0;
  uint32_t answer = 0;
  while (answer == 0) {
    showAndWait(pictures, text);
    const uint32_t pressed = newPresses(&held) & answers;
    for (uint32_t bit : {kCross, kCircle, kTriangle}) {
      if (answer == 0 && (pressed & bit)) answer = bit;
    }
  }
  while (handheld() && (gLiveButtons.load() & answer)) showAndWait(pictures, text);
  closePictures(&pictures);
  return answer;
}

enum class EntryEnd { Accepted, Cancelled, NoMemory };

// Fills entry (kEntryCapacity bytes) from the keyboard.
EntryEnd runTextEntry(const char* title, const char* initial, size_t initialLength, char* entry, int32_t* length) {
  Pictures pictures;
  if (!openPictures(&pictures)) {
    closePictures(&pictures);
    return EntryEnd::NoMemory;
  }
  *length = static_cast<int32_t>(initialLength > kEntryCapacity ? kEntryCapacity : initialLength);
  std::memcpy(entry, initial, static_cast<size_t>(*length));
  DialogText text;
  text.body = title;
  text.bodyLength = static_cast<int32_t>(std::strlen(title));
  text.prompt = "Enter: OK  Delete: cancel";
  text.entry = entry;
  bool accepted = false, done = false;
  while (!done) {
    text.entryLength = *length;
    showAndWait(pictures, text);
    uint8_t key = 0;
    while (!done && popTypedKey(&key)) {
      if (key == '\r' || key == '\n') {
        accepted = done = true;
      } else if (key == kDelete || (key == kBackspace && *length == 0)) {
        done = true;
      } else if (key == kBackspace) {
        --*length;
      } else if (key >= 0x20 && key < 0x7F && *length < kEntryCapacity) {
        entry[(*length)++] = static_cast<char>(key);
      }
    }
  }
  closePictures(&pictures);
  return accepted ? EntryEnd::Accepted : EntryEnd::Cancelled;
}

// The text argument: a string or a number, as print takes it; zero bytes draw as spaces.
const char* checkText(lua_State* L, int index, int32_t* length) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, index, &size);
  *length = static_cast<int32_t>(size > 65536 ? 65536 : size);
  return text;
}

int systemShowFps(lua_State*) {
  requestFrameCounter(clockMilliseconds());
  return 0;
}

int systemMessage(lua_State* L) {
  DialogText text;
  text.body = checkText(L, 1, &text.bodyLength);
  // Games pass a flag as true or as a number, 0 meaning no.
  const bool yesNo = lua_type(L, 2) == LUA_TNUMBER ? lua_tonumber(L, 2) != 0 : lua_toboolean(L, 2);
  text.prompt = yesNo ? "Cross: yes  Circle: no" : "Cross: OK";
  const uint32_t answer = waitForAnswer(text, yesNo ? kCross | kCircle : kCross);
  keepAnswer(L, answer);
  if (answer == 0) return luaL_error(L, "not enough memory");
  if (!yesNo) return 0;
  lua_pushboolean(L, answer == kCross);
  return 1;
}

int systemButtonPressed(lua_State* L) {
  const uint32_t answer = lastAnswer(L);
  if (answer == 0) {
    lua_pushnil(L);
  } else {
    lua_pushstring(L, answer == kCross ? "cross" : answer == kCircle ? "circle" : "triangle");
  }
  return 1;
}

int systemMsgDialog(lua_State* L) {
  DialogText text;
  text.body = checkText(L, 1, &text.bodyLength);
  const bool yesNo =
      lua_type(L, 2) == LUA_TNUMBER ? (integerArgument(lua_tonumber(L, 2)) & kOptionYesNo) != 0 : lua_toboolean(L, 2);
  text.prompt = yesNo ? "Cross: yes  Circle: no  Triangle: back" : "Cross: OK  Circle: back";
  const uint32_t answer = waitForAnswer(text, yesNo ? kCross | kCircle | kTriangle : kCross | kCircle);
  keepAnswer(L, answer);
  if (answer == 0) return luaL_error(L, "not enough memory");
  int result = kResultBack;
  if (answer == kCross) result = kResultYes;
  if (answer == kCircle && yesNo) result = kResultNo;
  lua_pushinteger(L, result);
  return 1;
}

int systemStartOsk(lua_State* L) {
  size_t initialLength = 0;
  const char* initial = luaL_optlstring(L, 1, "", &initialLength);
  const char* title = luaL_optstring(L, 2, "Enter text");
  char entry[kEntryCapacity];
  int32_t length = 0;
  const EntryEnd end = runTextEntry(title, initial, initialLength, entry, &length);
  if (end == EntryEnd::NoMemory) return luaL_error(L, "not enough memory");
  if (end == EntryEnd::Cancelled) length = 0;
  lua_pushlstring(L, entry, static_cast<size_t>(length));
  return 1;
}

const luaL_Reg kCompatDialogFunctions[] = {
    {"showFPS", systemShowFps},
    {"message", systemMessage},
    {"buttonPressed", systemButtonPressed},
    {"msgDialog", systemMsgDialog},
    {"startOSK", systemStartOsk},
    {nullptr, nullptr},
};

}  // namespace

void openCompatDialogs(lua_State* L) {
  openStateData<LastAnswer>(L, kLastAnswerKey);
  installFrameCounter();
  lua_getglobal(L, "System");
  const int system = lua_gettop(L);
  for (const luaL_Reg* entry = kCompatDialogFunctions; entry->name; ++entry) {
    registerSpellings(L, system, system, *entry);
  }
  const struct {
    const char* name;
    int value;
  } constants[] = {{"MSGDIALOG_RESULT_YES", kResultYes},
                   {"MSGDIALOG_RESULT_NO", kResultNo},
                   {"MSGDIALOG_RESULT_BACK", kResultBack},
                   {"MSGDIALOG_OPTION_YESNO", kOptionYesNo}};
  for (const auto& constant : constants) {
    lua_pushinteger(L, constant.value);
    lua_setfield(L, system, constant.name);
  }
  lua_pop(L, 1);
}
