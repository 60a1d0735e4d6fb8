-- Color: construction with rounding and clamping, channels, text form, equality, messages.
local t = dofile("testlib.lua")

local kNew = "Argument error: Color.new(r, g, b, [a]) takes either three color arguments or three color arguments and an alpha value."
local kColors = "Argument error: color:colors() takes no arguments, and it must be called from an instance with a colon."

local function channels(color)
  local c = color:colors()
  return string.format("%d %d %d %d", c.r, c.g, c.b, c.a)
end

t.cases({
  -- Must run before any colour exists: the failed call has already made its object, which
  -- re-points the shared __index at the class table.
  {"the object exists before the channels are read", function()
    t.eq(Color.foo, nil, "missing key before any colour")
    t.raises("bad argument #1 to 'new' (number expected, got string)", function() return Color.new("red", 0, 0) end)
    t.raises("loop in gettable", function() return Color.foo end)
  end},
  {"channels are rounded half to even and clamped", function()
    local cases = {
      {{300, -5, 128}, "255 0 128 255"},
      {{1, 2, 3, 4}, "1 2 3 4"},
      {{0, 0, 0, 0}, "0 0 0 0"},
      {{255, 255, 255}, "255 255 255 255"},
      {{1.5, 2.5, 3.5}, "2 2 4 255"},
      {{127.5, 0.5, 1.5}, "128 0 2 255"},
      {{"12", " 7 ", "0x10", "255.5"}, "12 7 16 255"},
      {{2^31, -2^31 - 1, 0/0}, "0 0 0 255"},
      {{-0.5, 255.4, 254.5, 256}, "0 255 254 255"},
    }
    for _, case in ipairs(cases) do
      t.eq(channels(Color.new(unpack(case[1]))), case[2], "channels for " .. case[2])
    end
  end},
  {"colors holds exactly r, g, b and a", function()
    local c = Color.new(10, 20, 30, 40):colors()
    local keys = {}
    for k, v in pairs(c) do keys[#keys + 1] = k .. "=" .. v end
    table.sort(keys)
    t.eq(table.concat(keys, " "), "a=40 b=30 g=20 r=10")
  end},
  {"text form", function()
    t.eq(tostring(Color.new(300, -5, 128)), "Color (r 255, g 0, b 128, a 255)")
    t.eq(tostring(Color.new(0, 0, 0, 0)), "Color (r 0, g 0, b 0, a 0)")
  end},
  {"equality compares the whole word", function()
    local a = Color.new(1, 2, 3, 4)
    t.eq(a == Color.new(1, 2, 3, 4), true, "same numbers")
    t.eq(a == Color.new(1, 2, 3, 5), false, "alpha differs")
    t.eq(a == Color.new(1, 2, 4, 4), false, "blue differs")
    t.eq(Color.new(255, 0, 0) == Color.new(255, 0, 0, 255), true, "default alpha")
    t.eq(a == a, true, "itself")
    t.eq(a == 67305985, false, "a number is never a colour")
  end},
  {"argument counts", function()
    t.raises(kNew, function() return Color.new(1, 2) end)
    t.raises(kNew, function() return Color.new(1, 2, 3, 4, 5) end)
    t.raises(kNew, function() return Color.new() end)
    local c = Color.new(1, 2, 3)
    t.raises(kColors, function() return c:colors(1) end)
    t.raises(kColors, function() return Color.colors() end)
    t.eq(channels(c), "1 2 3 255", "colors with a colon")
  end},
  {"type errors name the first bad value", function()
    t.raises("bad argument #2 to 'new' (number expected, got string)", function() return Color.new(1, "x", "y") end)
    t.raises("bad argument #4 to 'new' (number expected, got nil)", function() return Color.new(1, 2, 3, nil) end)
    -- With a colon the class table stands where red belongs.
    t.raises("calling 'new' on bad self (number expected, got table)", function() return Color:new(1, 2, 3) end)
    t.raises("bad argument #1 to 'colors' (Color expected, got userdata)", function() return Color.colors(Timer.new()) end)
    t.raises("bad argument #1 to 'colors' (Color expected, got number)", function() return Color.colors(5) end)
    t.raises("bad argument #1 to '?' (Color expected, got table)", function() return tostring(Color) end)
  end},
})
t.done()
