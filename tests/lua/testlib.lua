-- Small assertion helpers for script tests run by the headless runner.
-- A failed check raises an error, so the runner ends with exit code 2 and the test fails.
local testlib = {}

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
    local ok, message = pcall(case[2])
    if not ok then failures[#failures + 1] = case[1] .. ": " .. tostring(message) end
  end
  if #failures > 0 then error(table.concat(failures, "\n"), 2) end
end

function testlib.done()
  print("ok")
end

return testlib
