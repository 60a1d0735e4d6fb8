-- An object is recognised by its metatable, its size and the class tag in its payload: the debug
-- library can give any userdata a class metatable, and such a value must be refused with the
-- type error instead of being read as the class.
local t = dofile("testlib.lua")

local registry = debug.getregistry()

-- Gives value the metatable of class for the length of fn, then restores it, so that the
-- collector never meets the impostor.
local function disguised(value, class, fn)
  local original = debug.getmetatable(value)
  debug.setmetatable(value, registry[class])
  local ok, message = pcall(fn, value)
  debug.setmetatable(value, original)
  if not ok then error(message, 0) end
end

local function proxy() return newproxy() end
local function file() return io.tmpfile() end

t.cases({
  {"a userdata of no class is refused by every class", function()
    local calls = {
      {"Image", function(u) return Image.width(u) end, "bad argument #1 to 'width' (Image expected, got userdata)"},
      {"Image", function(u) screen:blit(0, 0, u) end, "bad argument #2 to 'blit' (Image expected, got userdata)"},
      {"Image", function(u) screen:blit(0, 0, u, 0, 0, 1, 1, false) end,
        "bad argument #2 to 'blit' (Image expected, got userdata)"},
      {"Image", function(u) return tostring(u) end, "bad argument #1 to '?' (Image expected, got userdata)"},
      {"Image", function(u) return registry.Image.__gc(u) end, "bad argument #1 to '__gc' (Image expected, got userdata)"},
      {"Color", function(u) return Color.colors(u) end, "bad argument #1 to 'colors' (Color expected, got userdata)"},
      {"Color", function(u) screen:clear(u) end, "bad argument #1 to 'clear' (Color expected, got userdata)"},
      {"Font", function(u) return tostring(u) end, "bad argument #1 to '?' (Font expected, got userdata)"},
      {"Font", function(u) return registry.Font.__gc(u) end, "bad argument #1 to '__gc' (Font expected, got userdata)"},
      {"Font", function(u) screen:fontPrint(u, 0, 0, "xxxx") end,
        "calling 'fontPrint' on bad self (Font expected, got userdata)"},
      {"Timer", function(u) return Timer.time(u) end, "bad argument #1 to 'time' (Timer expected, got userdata)"},
      {"Controls", function(u) return Controls.cross(u) end, "bad argument #1 to 'cross' (Controls expected, got userdata)"},
      {"Sound", function(u) return tostring(u) end, "bad argument #1 to '?' (Sound expected, got userdata)"},
    }
    for _, make in ipairs({proxy, file}) do
      for _, call in ipairs(calls) do
        local value = make()
        local message
        disguised(value, call[1], function(u) message = t.errorOf(call[2], u) end)
        t.eq(message, call[3], call[1] .. " " .. tostring(io.type(value)))
        if io.type(value) then value:close() end
      end
    end
  end},
  {"an object of one class given another class's metatable is refused", function()
    local image = Image.createEmpty(4, 4)
    local timer = Timer.new()
    for _, case in ipairs({
      {image, "Font", function(u) return tostring(u) end, "bad argument #1 to '?' (Font expected, got userdata)"},
      {image, "Timer", function(u) return Timer.time(u) end, "bad argument #1 to 'time' (Timer expected, got userdata)"},
      {timer, "Image", function(u) screen:blit(0, 0, u) end, "bad argument #2 to 'blit' (Image expected, got userdata)"},
      {timer, "Image", function(u) return Image.width(u) end, "bad argument #1 to 'width' (Image expected, got userdata)"},
      {Color.new(1, 2, 3), "Controls", function(u) return Controls.buttons(u) end,
        "bad argument #1 to 'buttons' (Controls expected, got userdata)"},
    }) do
      local message
      disguised(case[1], case[2], function(u) message = t.errorOf(case[3], u) end)
      t.eq(message, case[4], case[2])
    end
    t.eq(image:width(), 4, "the image is untouched")
    t.eq(type(timer:time()), "number", "the timer is untouched")
  end},
})
t.done()
