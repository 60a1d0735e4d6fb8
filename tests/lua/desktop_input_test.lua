-- Input in a desktop mode before any event: initial latches, dot and colon calls, metamethods.
local t = dofile("testlib.lua")

t.cases({
  {"desktop modes have Input, not Controls", function()
    t.eq(Controls, nil, "Controls")
    t.eq(type(Input), "table", "Input")
  end},
  {"nothing latched before any event", function()
    t.eq(Input.checkkey(), false, "checkkey")
    t.eq(Input:checkmouse(), false, "checkmouse")
    t.eq(select("#", Input.getkey()), 2, "getkey results")
    local code, modifier = Input:getkey()
    t.eq(code, 0, "key code")
    t.eq(modifier, 0, "modifier")
    local pressed, x, y = Input.getmouse(1, 2, 3)
    t.eq(pressed, 0, "pressed")
    t.eq(x, 0, "x")
    t.eq(y, 0, "y")
  end},
  {"tostring gives the empty Input text", function()
    t.eq(tostring(Input), "Input ()")
  end},
  {"__eq checks both operands", function()
    t.eq(Input == Input, true, "same table")
    local impostor = setmetatable({}, getmetatable(Input))
    t.raises("bad argument #1 to '?' (Input expected, got table)", function() return impostor == Input end)
  end},
})
t.done()
