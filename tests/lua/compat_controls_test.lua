-- The compatibility mode's Controls: letters in either case, the stick keys, readPeek. Input comes
-- from a runner of its own fed an input file, one event group per presentation.
local t = dofile("testlib.lua")
local lib = dofile("compatlib.lua")

-- Each line of the child's output: the buttons, then the stick, after each flip.
local child = [[
for _ = 1, 9 do
  screen.flip()
  local pad = Controls.read()
  print(pad:buttons(), pad:analogX(), pad:analogY())
end
]]

local events = [[
1 key A
2 keyup a
2 key C
3 keyup c
3 key j
3 key I
4 key L
5 keyup J
5 keyup i
5 key k
6 keyup l
6 keyup K
7 key l
7 key k
8 keyup l
8 keyup k
9 key space
]]

local folder = lib.fixture({["events.txt"] = events})

local ok, failure = pcall(t.cases, {
  {"letters in upper case press their buttons, and the stick follows i/j/k/l", function()
    local code, out, err = lib.run(folder, child, "--compat --main child-main.lua --input " .. folder .. "/events.txt")
    t.eq(code, 0, "exit code: " .. tostring(err))
    t.eq(out, table.concat({
      "1\t0\t0",           -- Shift+a is select
      "16384\t0\t0",       -- a let go; Caps Lock c is cross
      "0\t-128\t-128",     -- j and I: left and up, fully
      "0\t0\t-128",        -- left and right together rest
      "0\t127\t127",       -- right and down
      "0\t0\t0",           -- all let go, in either case
      "0\t127\t127",
      "0\t0\t0",
      "8585216\t0\t0",     -- space still holds home, hold and note
    }, "\n") .. "\n", "snapshots")
  end},
  {"the default mode keeps the case rule and has no stick keys", function()
    local code, out = lib.run(folder, child, "--main child-main.lua --input " .. folder .. "/events.txt")
    t.eq(code, 0, "exit code")
    local lines = {}
    for line in out:gmatch("[^\n]+") do lines[#lines + 1] = line end
    t.eq(lines[1], "0\t0\t0", "Shift+a presses nothing")
    t.eq(lines[2], "0\t0\t0", "Caps Lock c presses nothing")
    t.eq(lines[3], "0\t0\t0", "j and I move no stick")
    t.eq(lines[5], "0\t0\t0", "l and k move no stick")
  end},
  {"readPeek is read", function()
    t.eq(Controls.readPeek, Controls.read, "the same function")
    local pad = Controls.readPeek()
    t.eq(tostring(pad), "Controls (0)", "a snapshot")
    t.eq(pad:analogX(), 0, "stick at rest")
    t.raises("Argument error: Controls.read() cannot be called from an instance.",
      function() return Controls:readPeek() end)
  end},
})
lib.cleanup()
if not ok then error(failure, 0) end
t.done()
