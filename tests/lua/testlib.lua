-- Small assertion helpers for script tests run by the headless runner.
-- A failed check raises an error, so the runner ends with exit code 2 and the test fails.
local testlib = {}

-- Collector stress, switched on by MORVANE_GC_STRESS (the test registration runs every script test
-- once more with it): a whole collection at every allocation, and at every collection a finaliser
-- that draws on images of its own (converting numbers as text, which allocates) and releases one
-- of them by hand. A drawing call that kept a pointer or a chosen target across an allocation
-- then draws on the wrong object or on freed memory, which the tests' own checks or the
-- AddressSanitizer build notice. The finaliser never draws on the screen or on the test's
-- objects, and makes no object itself (objects made while the state closes would never be
-- collected): testlib.cases gives it fresh images to release before every case.
local stress = os.getenv("MORVANE_GC_STRESS") ~= nil and {canvases = {}, doomed = {}, runs = 0}
if stress then
  local createEmpty, release = Image.createEmpty, debug.getregistry().Image.__gc
  local drawCalls = {Image.print, Image.fillRect, Image.blit, Image.drawLine, Image.pixel, Image.clear}
  for i = 1, 2 do stress.canvases[i] = createEmpty(24, 8) end

  function stress.refill()
    for i = #stress.doomed + 1, 8 do stress.doomed[i] = createEmpty(2, 2) end
  end

  local arm
  local function finalise()
    stress.runs = stress.runs + 1
    local a, b = stress.canvases[1], stress.canvases[2]
    local print, fillRect, blit, drawLine, pixel, clear = unpack(drawCalls)
    pcall(print, a, 0, 0, stress.runs)
    pcall(fillRect, b, 0, 0, 3, 3)
    pcall(blit, a, 1, 1, b)
    pcall(drawLine, b, 0, 0, 23, 7)
    pcall(clear, b)
    local victim = table.remove(stress.doomed)
    if victim then
      pcall(release, victim)
      pcall(print, victim, 0, 0, stress.runs)
      pcall(pixel, victim, 0, 0)
    end
    arm()
  end
  function arm() getmetatable(newproxy(true)).__gc = finalise end
  arm()
  collectgarbage("setpause", 0)
  collectgarbage("setstepmul", 0)
  -- The new pause takes effect when a cycle ends.
  collectgarbage("collect")
end

local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end

function testlib.eq(actual, expected, what)
  if actual ~= expected then
    error(string.format("%s: expected %s, got %s", what or "value", show(expected), show(actual)), 2)
  end
end

-- Runs fn and returns its error message without the "file:line: " prefix that luaL_error adds
-- when the caller is a script function.
function testlib.errorOf(fn, ...)
  local ok, message = pcall(fn, ...)
  if ok then return nil end
  if type(message) == "string" then message = message:gsub("^[^:\n]+:%d+: ", "", 1) end
  return message
end

function testlib.raises(expected, fn, what)
  local message = testlib.errorOf(fn)
  if message == nil then error((what or "call") .. ": expected an error: " .. expected, 2) end
  if message ~= expected then
    error(string.format("%s: expected error %q, got %q", what or "call", expected, tostring(message)), 2)
  end
end

-- Runs each case {name, fn} and reports all failures at once.
function testlib.cases(list)
  local failures = {}
  for _, case in ipairs(list) do
    if stress then stress.refill() end
    local ok, message = pcall(case[2])
    if not ok then failures[#failures + 1] = case[1] .. ": " .. tostring(message) end
  end
  if #failures > 0 then error(table.concat(failures, "\n"), 2) end
end

function testlib.done()
  -- Under stress the finaliser must have run, or the mode tested nothing.
  if stress and stress.runs == 0 then error("the collector-stress finaliser never ran", 2) end
  print("ok")
end

return testlib
