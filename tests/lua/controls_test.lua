-- Controls in the handheld mode with no key held: messages, constants, snapshots.
local t = dofile("testlib.lua")

local buttons = {"select", "start", "up", "right", "down", "left", "l", "r", "triangle", "circle",
  "cross", "square", "home", "hold", "note"}
local readMessage = "Argument error: Controls.read() cannot be called from an instance."
local buttonMessage = "Argument error: The Controls functions take no arguments (and also, must be "
  .. "called with a colon from an instance: e g mycontrols:left()."
local analogMessage = "Argument error: The Controls functions take no arguments."

t.cases({
  {"a snapshot with nothing held", function()
    local c = Controls.read()
    for _, name in ipairs(buttons) do t.eq(c[name](c), false, name) end
    t.eq(c:buttons(), 0, "buttons")
    t.eq(c:analogX(), 0, "analogX")
    t.eq(c:analogY(), 0, "analogY")
    t.eq(tostring(c), "Controls (0)", "tostring")
    t.eq(type(c), "userdata", "type")
  end},
  {"snapshots with the same buttons compare equal", function()
    local a, b = Controls.read(), Controls.read()
    t.eq(rawequal(a, b), false, "distinct objects")
    t.eq(a == b, true, "==")
    t.eq(a ~= b, false, "~=")
  end},
  {"mask constants in the class table and through a snapshot", function()
    local masks = {
      {"selectMask", 1}, {"startMask", 8}, {"upMask", 16}, {"rightMask", 32}, {"downMask", 64},
      {"leftMask", 128}, {"ltriggerMask", 256}, {"rtriggerMask", 512}, {"triangleMask", 4096},
      {"circleMask", 8192}, {"crossMask", 16384}, {"squareMask", 32768}, {"homeMask", 65536},
      {"holdMask", 131072}, {"noteMask", 8388608},
    }
    local c = Controls.read()
    for _, m in ipairs(masks) do
      t.eq(Controls[m[1]], m[2], m[1])
      t.eq(c[m[1]], m[2], "snapshot " .. m[1])
    end
  end},
  {"read takes no argument and no instance", function()
    local c = Controls.read()
    t.raises(readMessage, function() return Controls.read(1) end)
    t.raises(readMessage, function() return Controls:read() end)
    t.raises(readMessage, function() return c:read() end)
  end},
  {"button methods and buttons want exactly the snapshot", function()
    local c = Controls.read()
    for _, name in ipairs(buttons) do
      t.raises(buttonMessage, function() return Controls[name]() end, name .. " with no argument")
      t.raises(buttonMessage, function() return c[name](c, 1) end, name .. " with an extra argument")
    end
    t.raises(buttonMessage, function() return c:buttons(1) end)
    t.raises(buttonMessage, function() return Controls.buttons() end)
    t.raises(analogMessage, function() return c:analogX(1) end)
    t.raises(analogMessage, function() return Controls.analogY() end)
  end},
  {"methods refuse what is not a snapshot", function()
    t.raises("bad argument #1 to 'cross' (Controls expected, got table)", function() return Controls.cross({}) end)
    t.raises("bad argument #1 to 'buttons' (Controls expected, got userdata)",
      function() return Controls.buttons(Timer.new()) end)
    t.raises("bad argument #1 to 'analogX' (Controls expected, got number)", function() return Controls.analogX(3) end)
  end},
})
t.done()
