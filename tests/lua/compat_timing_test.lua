-- The compatibility mode's waitVblankStart: 60 frames a second on the virtual clock, which moves
-- here only when the script sleeps.
local t = dofile("testlib.lua")

local clock = Timer.new()
local function elapsed(fn)
  local before = clock:time()
  fn()
  return clock:time() - before
end

t.cases({
  {"flip and wait: 1/60 s a frame, 600 frames in 10 s", function()
    screen.waitVblankStart()
    local frames = {}
    local total = elapsed(function()
      for i = 1, 600 do
        frames[i] = elapsed(function() screen.flip() screen.waitVblankStart() end)
      end
    end)
    t.eq(math.abs(total - 10000) <= 1, true, "600 frames took " .. total .. " ms")
    for i = 1, 600 do
      t.eq(frames[i] == 16 or frames[i] == 17, true, "frame " .. i .. " took " .. frames[i] .. " ms")
    end
  end},
  {"a count waits that many frames", function()
    screen.waitVblankStart()
    for _, case in ipairs({{3, 50}, {6, 100}, {1, 17}, {2.5, 33}, {0, 0}, {-3, 0}}) do
      local took = elapsed(function() screen.waitVblankStart(case[1]) end)
      t.eq(math.abs(took - case[2]) <= 1, true, "waitVblankStart(" .. case[1] .. ") took " .. took .. " ms")
    end
    t.raises("wrong number of arguments", function() screen.waitVblankStart(1, 2, 3) end)
  end},
  {"a pass longer than a frame waits for the next boundary, never 100 ms", function()
    screen.waitVblankStart()
    local took = elapsed(function()
      System.sleep(20)
      screen.waitVblankStart()
    end)
    t.eq(math.abs(took - 33) <= 1, true, "20 ms of work then a wait took " .. took .. " ms")
    took = elapsed(function()
      System.sleep(10)
      screen.waitVblankStart()
    end)
    t.eq(math.abs(took - 17) <= 1, true, "10 ms of work then a wait took " .. took .. " ms")
    -- After a long pause the next boundary is at most a frame away.
    System.sleep(1000)
    took = elapsed(function() screen.waitVblankStart() end)
    t.eq(took >= 0 and took <= 17, true, "after a pause " .. took .. " ms")
  end},
})
t.done()
