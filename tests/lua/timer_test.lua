-- Timers over the runner's virtual clock: sleeps advance it exactly, so readings are exact.
local t = dofile("testlib.lua")

-- A clock reading of 0 means "stopped"; move the virtual clock off 0 first.
System.sleep(10)

local released = "Argument error: the Timer has been released."

t.cases({
  {"a new timer runs from its start value", function()
    local plain, ahead, behind = Timer.new(), Timer.new(1000), Timer.new(-500)
    t.eq(behind:time(), -500, "negative start")
    System.sleep(50)
    t.eq(plain:time(), 50, "no start value")
    t.eq(ahead:time(), 1050, "start 1000")
    t.eq(behind:time(), -450, "start -500")
  end},
  {"start values are rounded integers", function()
    t.eq(Timer.new(2.5):stop(), 2, "2.5")
    t.eq(Timer.new(3.5):stop(), 4, "3.5")
    t.eq(Timer.new("12"):stop(), 12, "numeric string")
    t.eq(Timer.new(2^31):stop(), -2147483648, "out of range")
    t.raises("bad argument #1 to 'new' (number expected, got string)", function() return Timer.new("x") end)
  end},
  {"stop, time and start", function()
    local timer = Timer.new()
    System.sleep(40)
    t.eq(timer:stop(), 40, "stop returns the reading")
    System.sleep(100)
    t.eq(timer:time(), 40, "a stopped timer holds")
    t.eq(timer:stop(), 40, "stop again")
    t.eq(timer:start(), 40, "start returns the held value")
    System.sleep(20)
    t.eq(timer:start(), 60, "start on a running timer reads it")
    System.sleep(20)
    t.eq(timer:time(), 80, "and does not restart it")
  end},
  {"reset returns the reading and stops", function()
    local timer = Timer.new(1990)
    System.sleep(10)
    t.eq(timer:reset(), 2000, "reading before reset")
    System.sleep(30)
    t.eq(timer:time(), 0, "stopped at 0")
    t.eq(timer:reset(250), 0, "reset with a value")
    System.sleep(30)
    t.eq(timer:time(), 250, "stopped at the new value")
    t.eq(timer:start(), 250, "start from the new value")
    System.sleep(10)
    t.eq(timer:time(), 260, "running again")
  end},
  {"a bad reset value leaves the timer as it was", function()
    local timer = Timer.new(100)
    t.raises("bad argument #1 to 'reset' (number expected, got table)", function() return timer:reset({}) end)
    System.sleep(10)
    t.eq(timer:time(), 110, "still running from 100")
  end},
  {"readings wrap at 32 bits", function()
    local timer = Timer.new(2147483647)
    System.sleep(10)
    t.eq(timer:time(), -2147483639, "past the top")
    t.eq(timer:stop(), -2147483639, "stop past the top")
    t.eq(tostring(Timer.new(-2147483648)), "-2147483648", "lowest start")
  end},
  {"tostring gives the reading in decimal", function()
    local timer = Timer.new(1500)
    timer:stop()
    t.eq(tostring(timer), "1500", "1500")
    local negative = Timer.new(-20)
    negative:stop()
    t.eq(tostring(negative), "-20", "-20")
  end},
  {"argument counts", function()
    local timer = Timer.new()
    t.raises("Argument error: Timer.new([startTime]) zero or one argument.", function() return Timer.new(1, 2) end)
    t.raises("Argument error: Timer:start() zero argument.", function() return timer:start(1) end)
    t.raises("Argument error: Timer:time() zero argument.", function() return timer:time(1) end)
    t.raises("Argument error: Timer:stop() zero argument.", function() return timer:stop(1) end)
    t.raises("Argument error: Timer:reset() zero or one argument.", function() return timer:reset(1, 2) end)
  end},
  {"methods want a timer", function()
    t.raises("bad argument #1 to 'time' (Timer expected, got no value)", function() return Timer.time() end)
    t.raises("bad argument #1 to 'stop' (Timer expected, got userdata)", function() return Timer.stop(Controls.read()) end)
    t.raises("bad argument #1 to 'start' (Timer expected, got table)", function() return Timer.start(Timer) end)
  end},
  {"a timer whose state was released by hand raises instead of reading freed memory", function()
    local timer = Timer.new()
    local collect = getmetatable(timer).__gc
    collect(timer)
    collect(timer)
    t.raises(released, function() return timer:time() end)
    t.raises(released, function() return tostring(timer) end)
  end},
  {"collected timers free their state", function()
    for _ = 1, 20000 do Timer.new() end
    collectgarbage("collect")
    t.eq(Timer.new(5):stop(), 5, "still works")
  end},
})
t.done()
