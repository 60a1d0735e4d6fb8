-- The compatibility mode's dialogs and frame counter, played in runners of their own with scripted
-- input: message boxes, the message dialog's results, the text entry, and showFPS's counter.
local t = dofile("testlib.lua")
local lib = dofile("compatlib.lua")

local folder = lib.fixture({})

-- A picture for the dialogs to sit on: green, with a line of text.
local backdrop = [[
  screen:clear(Color.new(0, 80, 0))
  screen:print(10, 100, "The game picture", Color.new(255, 255, 255))
  screen.flip()
  screen.waitVblankStart()
]]

-- Runs script with the input events (lines of the runner's input file) and returns its output.
local function play(script, events, options)
  local f = assert(io.open(folder .. "/input.txt", "w"))
  f:write(table.concat(events, "\n"), "\n")
  f:close()
  local code, out, err = lib.run(folder, backdrop .. script,
    "--compat --main child-main.lua --input input.txt " .. (options or ""))
  t.eq(code, 0, "exit code (" .. tostring(err) .. ")")
  return out
end

-- A press and release of a key at virtual times after the start.
local function tap(key, at) return {"@" .. at .. " key " .. key, "@" .. (at + 50) .. " keyup " .. key} end
local function taps(...)
  local events = {}
  for i, key in ipairs({...}) do
    for _, line in ipairs(tap(key, 1200 + 200 * i)) do events[#events + 1] = line end
  end
  return events
end

-- Compares two PNG files pixel by pixel in a runner of its own (no collector stress there).
local function differingPixels(a, b)
  local code, out = lib.run(folder, string.format([[
    local a, b = Image.load(%q), Image.load(%q)
    if a:width() ~= b:width() or a:height() ~= b:height() then print("size") return end
    local differing = 0
    for y = 0, a:height() - 1 do
      for x = 0, a:width() - 1 do
        if a:pixel(x, y) ~= b:pixel(x, y) then differing = differing + 1 end
      end
    end
    print(differing)
  ]], a, b))
  t.eq(code, 0, "comparison exit code")
  return out
end

local ok, failure = pcall(t.cases, {
  {"every function in its listed, lower-case and capitalised spellings, and the constants", function()
    for _, name in ipairs({"showFPS", "showfps", "ShowFPS", "message", "Message", "buttonPressed",
        "buttonpressed", "ButtonPressed", "msgDialog", "msgdialog", "MsgDialog", "startOSK", "startosk",
        "StartOSK"}) do
      t.eq(type(System[name]), "function", name)
    end
    t.eq(System.MSGDIALOG_RESULT_YES, 1, "yes")
    t.eq(System.MSGDIALOG_RESULT_NO, 2, "no")
    t.eq(System.MSGDIALOG_RESULT_BACK, 3, "back")
    t.eq(System.MSGDIALOG_OPTION_YESNO, 16, "yes/no option")
    t.eq(System.buttonPressed(), nil, "no dialog yet")
  end},
  {"message: cross answers, circle answers only a yes/no question", function()
    local cases = {
      {"plain, cross", "System.message('Hello')", {"c"}, "nil\tcross\n"},
      {"plain, circle does not answer", "System.message('Hello')", {"f", "c"}, "nil\tcross\n"},
      {"yes/no, cross", "System.message('Save?', true)", {"c"}, "true\tcross\n"},
      {"yes/no, circle", "System.message('Save?', true)", {"f"}, "false\tcircle\n"},
      {"yes/no, other buttons do not answer", "System.message('Save?', 1)", {"r", "d", "f"}, "false\tcircle\n"},
      {"0 is no yes/no question", "System.message('Hello', 0)", {"f", "c"}, "nil\tcross\n"},
    }
    for _, case in ipairs(cases) do
      local out = play("print(tostring((" .. case[2] .. ")), System.buttonPressed())", taps(unpack(case[3])))
      t.eq(out, case[4], case[1])
    end
  end},
  {"message: a cross held when the box opens answers only once pressed again", function()
    local events = {"0 key c", "@1300 keyup c"}
    for _, line in ipairs(tap("c", 1600)) do events[#events + 1] = line end
    local out = play("local c = Timer.new() c:start() System.message('Hi') print(c:time() >= 500)", events)
    t.eq(out, "true\n", "returned after the second press")
  end},
  {"msgDialog: its results", function()
    local cases = {
      {"plain, cross", "nil", {"c"}, "1\tcross\n"},
      {"plain, circle", "nil", {"f"}, "3\tcircle\n"},
      {"yes/no option, cross", "System.MSGDIALOG_OPTION_YESNO", {"c"}, "1\tcross\n"},
      {"yes/no option, circle", "System.MSGDIALOG_OPTION_YESNO", {"f"}, "2\tcircle\n"},
      {"yes/no option, triangle", "System.MSGDIALOG_OPTION_YESNO", {"r"}, "3\ttriangle\n"},
      {"true as the option", "true", {"f"}, "2\tcircle\n"},
    }
    for _, case in ipairs(cases) do
      local out = play("print(System.msgDialog('Go on?', " .. case[2] .. "), System.buttonPressed())",
        taps(unpack(case[3])))
      t.eq(out, case[4], case[1])
    end
  end},
  {"a desktop mode: the same keys answer, Enter as cross, and the entry takes typed text", function()
    local cases = {
      {"message, Enter", "tostring((System.message('Hi')))", {"enter"}, "nil\n"},
      {"msgDialog yes/no, f", "System.msgDialog('Go on?', true)", {"d", "f"}, "2\n"},
      {"startOSK", "System.startOSK('', 'Name')", {"O", "k", "enter"}, "Ok\n"},
    }
    for _, case in ipairs(cases) do
      t.eq(play("print(" .. case[2] .. ")", taps(unpack(case[3])), "--mode 2"), case[4], case[1])
    end
  end},
  {"startOSK: typed text, backspace, enter; cancelling gives the empty text", function()
    local cases = {
      {"Hi! with Shift and a backspace", "System.startOSK('')", {"H", "i", "x", "backspace", "!", "enter"}, "Hi!"},
      {"after the default", "System.startOSK('ab', 'Name')", {"c", "enter"}, "abc"},
      {"backspace into the default", "System.startOSK('ab')", {"backspace", "enter"}, "a"},
      {"Delete cancels", "System.startOSK('ab')", {"x", "127"}, ""},
      {"backspace on an empty entry cancels", "System.startOSK('a')", {"backspace", "backspace", "z"}, ""},
      {"letters stay text, not buttons", "System.startOSK('')", {"c", "f", "a", "enter"}, "cfa"},
    }
    for _, case in ipairs(cases) do
      local out = play("print(string.format('%q', " .. case[2] .. "))", taps(unpack(case[3])))
      t.eq(out, string.format("%q", case[4]) .. "\n", case[1])
    end
  end},
  -- "0 FPS": the first request measures nothing yet; its box is 42 x 10 pixels.
  {"showFPS: the counter is drawn over the presented picture, not into the game's frame", function()
    local shot = folder .. "/fps.png"
    local out = play([[
      local blue = Color.new(0, 0, 255)
      screen:clear(blue) screen.flip() screen:clear(blue)
      System.showFPS()
      screen.flip()
      local untouched = true
      for y = 0, 11 do for x = 0, 63 do
        if screen:pixel(x, y) ~= blue then untouched = false end
      end end
      print(untouched)
    ]], {}, "--shot fps.png")
    t.eq(out, "true\n", "the frame the counter was shown over")
    local code, counted = lib.run(folder, [[
      local shot, yellow, black, blue = Image.load("fps.png"), Color.new(255, 255, 0), Color.new(0, 0, 0), Color.new(0, 0, 255)
      local ink, back, other = 0, 0, 0
      for y = 0, 9 do for x = 0, 41 do
        local p = shot:pixel(x, y)
        if p == yellow then ink = ink + 1 elseif p == black then back = back + 1 else other = other + 1 end
      end end
      print(ink > 20, back > 200, other, shot:pixel(100, 100) == blue, shot:pixel(60, 20) == blue)
    ]])
    t.eq(code, 0, "reading the shot")
    t.eq(counted, "true\ttrue\t0\ttrue\ttrue\n", "counter pixels in the corner, the game's picture elsewhere")
    os.remove(shot)
  end},
  {"showFPS: the figure is the presentations per second measured on the clock", function()
    -- A presentation every 20 ms: 50 a second once a second has been measured.
    play([[
      for i = 1, 60 do
        System.showFPS()
        screen.flip()
        System.sleep(20)
      end
    ]], {}, "--shot fps.png")
    local code, out = lib.run(folder, [[
      local shot, expected = Image.load("fps.png"), Image.createEmpty(50, 10)
      expected:clear(Color.new(0, 0, 0))
      expected:print(1, 1, "50 FPS", Color.new(255, 255, 0))
      local differing = 0
      for y = 0, 9 do for x = 0, 49 do
        if shot:pixel(x, y) ~= expected:pixel(x, y) then differing = differing + 1 end
      end end
      print(differing)
    ]])
    t.eq(code, 0, "reading the shot")
    t.eq(out, "0\n", "pixels of the counter that differ from 50 FPS")
    os.remove(folder .. "/fps.png")
  end},
  {"the message box looks as stored", function()
    play("System.message('Do you want to save your game before leaving? This text is long enough to wrap onto a second line.', true)",
      {}, "--frames 10 --shot message.png")
    local expected = System.currentDirectory() .. "/../expected/compat_message.png"
    t.eq(differingPixels(folder .. "/message.png", expected), "0\n", "pixels that differ")
  end},
})
lib.cleanup()
if not ok then error(failure, 0) end
t.done()
