-- Loads and drops 1,000 images (PNG and JPEG, from files and from strings) and 1,000 fonts, and
-- makes and drops 100,000 colours and timers. After the first hundred of each, neither the Lua heap
-- nor the process's resident size may keep growing. Leaks the heap checkers see (LeakSanitizer,
-- valgrind) are their business; this script watches the memory a long-running game would lose.
-- Run from this directory by run_leak_check.sh. MORVANE_LEAK_RSS_SLACK_KB = "off" skips the
-- resident-size limit (AddressSanitizer keeps freed blocks in quarantine, so it grows there).

local slackSetting = os.getenv("MORVANE_LEAK_RSS_SLACK_KB") or "2048"
local rssSlack = tonumber(slackSetting)
local heapSlack = 64  -- kB

local function residentKb()
  local status = assert(io.open("/proc/self/status"))
  local text = status:read("*a")
  status:close()
  return tonumber(text:match("VmRSS:%s*(%d+)"))
end

local function heapKb()
  collectgarbage("collect")
  return collectgarbage("count")
end

local function readFile(name)
  local f = assert(io.open(name, "rb"))
  local bytes = f:read("*a")
  f:close()
  return bytes
end

local failures = {}
-- Runs body(i) count times; measures after the warm-up and keeps the highest reading after it.
local function phase(name, count, warmUp, body)
  for i = 1, warmUp do body(i) end
  local heapAfterWarmUp, rssAfterWarmUp = heapKb(), residentKb()
  local peak = rssAfterWarmUp
  local every = math.max(1, math.floor(count / 100))
  for i = warmUp + 1, count do
    body(i)
    if i % every == 0 then peak = math.max(peak, residentKb()) end
  end
  local heapAtEnd, rssAtEnd = heapKb(), residentKb()
  peak = math.max(peak, rssAtEnd)
  print(string.format("%-8s %7d: lua heap %.0f kB after %d, %.0f kB at the end; resident %d kB after %d, "
    .. "peak %d kB after that (+%d kB), %d kB at the end",
    name, count, heapAfterWarmUp, warmUp, heapAtEnd, rssAfterWarmUp, warmUp, peak, peak - rssAfterWarmUp, rssAtEnd))
  if heapAtEnd > heapAfterWarmUp + heapSlack then
    failures[#failures + 1] = string.format("%s: the Lua heap grew by %.0f kB", name, heapAtEnd - heapAfterWarmUp)
  end
  if rssSlack and peak > rssAfterWarmUp + rssSlack then
    failures[#failures + 1] = string.format("%s: the resident size grew by %d kB", name, peak - rssAfterWarmUp)
  end
end

local pngBytes, jpegBytes = readFile("picture.png"), readFile("picture.jpg")
local text = L("The quick brown fox")
local white = Color.new(255, 255, 255)

phase("images", 1000, 100, function(i)
  local image
  if i % 4 == 0 then
    image = Image.loadFromMemory(i % 8 == 0 and pngBytes or jpegBytes)
  else
    image = Image.load(i % 2 == 0 and "picture.png" or "picture.jpg")
  end
  assert(image:width() == 64 and image:height() == 48, "picture size")
  screen:blit(i % 400, i % 200, image)
end)

phase("fonts", 1000, 100, function(i)
  local font = Font.load("font.mfont")
  screen:fontPrint(font, i % 300, 40, text, white)
end)

phase("colours", 100000, 10000, function(i)
  local colour = Color.new(i % 256, (i * 7) % 256, (i * 13) % 256, i % 255)
  assert(colour:colors().r == i % 256, "colour channel")
end)

phase("timers", 100000, 10000, function(i)
  local timer = Timer.new(i)
  timer:start()
  timer:stop()
end)

if #failures > 0 then error(table.concat(failures, "\n"), 0) end
print("leak check: memory stayed flat")
