-- System.sleep and System.idle, measured on the runner's virtual clock.
local t = dofile("testlib.lua")

System.sleep(10)  -- a timer started at clock 0 would count as stopped

local function slept(fn)
  local timer = Timer.new()
  fn()
  return timer:time()
end

t.cases({
  {"sleep rounds up to 10 ms steps", function()
    for _, case in ipairs({{1, 10}, {10, 10}, {11, 20}, {25, 30}, {0, 0}, {-5, 0}, {-2147483648, 0}, {"15", 20}, {4.5, 10}}) do
      t.eq(slept(function() System.sleep(case[1]) end), case[2], "sleep " .. tostring(case[1]))
    end
  end},
  {"idle sleeps twice 10 ms and takes any arguments", function()
    t.eq(slept(function() System.idle() end), 20, "idle")
    t.eq(slept(function() System.idle(1, "two", {}) end), 20, "idle with arguments")
    t.eq(select("#", System.idle()), 0, "no results")
    t.eq(select("#", System.sleep(1)), 0, "sleep gives no results")
  end},
  {"sleep wants one number", function()
    local message = "Argument error: System.sleep (i) takes one argument."
    t.raises(message, function() return System.sleep() end)
    t.raises(message, function() return System.sleep(1, 2) end)
    t.raises(message, function() return System:sleep(10) end)
    t.raises("bad argument #1 to 'sleep' (number expected, got string)", function() return System.sleep("soon") end)
  end},
  {"System is a plain table", function()
    t.eq(getmetatable(System), nil, "metatable")
    t.eq(package.loaded.System, System, "package.loaded")
  end},
})
t.done()
