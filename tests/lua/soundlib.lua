-- Sound fixtures and a reader of what was heard. The sound tests run with SDL's disk driver, which
-- writes the mixed output to SDL_DISKAUDIOFILE as 16-bit stereo at 44100 Hz, at about the pace of
-- real time. The runner's virtual clock does not pace that output, so the tests never measure time
-- by the clock: they mark the output file's length before and after a call and wait for it to grow.
-- A mark can lag what the driver has mixed by one stdio buffer, which only makes a measured delay
-- longer, never shorter.
local lib = {}

lib.rate = 44100
lib.frameBytes = 4

-- Bytes of output in ms milliseconds, whole frames.
function lib.bytes(ms) return math.floor(lib.rate * ms / 1000) * lib.frameBytes end
function lib.ms(bytes) return bytes / lib.frameBytes * 1000 / lib.rate end

local function le16(v)
  if v < 0 then v = v + 65536 end
  return string.char(v % 256, math.floor(v / 256) % 256)
end
local function le32(v)
  return string.char(v % 256, math.floor(v / 256) % 256, math.floor(v / 65536) % 256, math.floor(v / 16777216) % 256)
end
local function be16(v) return string.char(math.floor(v / 256) % 256, v % 256) end

-- A mono 16-bit WAV file at 44100 Hz of ms milliseconds, every sample at level: a constant level
-- makes loudness exact to read back (two overlapping plays give twice the level).
function lib.wav(ms, level)
  local count = math.floor(lib.rate * ms / 1000)
  local data = string.rep(le16(level), count)
  return "RIFF" .. le32(36 + #data) .. "WAVEfmt " .. le32(16) .. le16(1) .. le16(1) .. le32(lib.rate)
    .. le32(lib.rate * 2) .. le16(2) .. le16(16) .. "data" .. le32(#data) .. data
end

-- A mono 8-bit WAV file of count samples at rate, every one at 0x90: the most an effect grows by
-- when it is decoded for the device, 22 times at 8000 a second.
function lib.wav8(rate, count)
  local data = string.rep("\144", count)
  return "RIFF" .. le32(36 + #data) .. "WAVEfmt " .. le32(16) .. le16(1) .. le16(1) .. le32(rate)
    .. le32(rate) .. le16(1) .. le16(8) .. "data" .. le32(#data) .. data
end

-- A four-channel tracker module (.mod) of one pattern: a looped square wave started on the first
-- row and held, at one tick per row and 255 beats per minute, so the pattern's 64 rows last
-- 64 x 2.5 / 255 s, about 0.63 s. Made byte by byte: nothing is downloaded.
function lib.mod()
  local sampleWords = 32
  local header = {string.rep("\0", 20)}
  -- Sample 1: looped over its whole length, full volume; samples 2 to 31 empty.
  header[#header + 1] = string.rep("\0", 22) .. be16(sampleWords) .. "\0\64" .. be16(0) .. be16(sampleWords)
  for _ = 2, 31 do header[#header + 1] = string.rep("\0", 22) .. be16(0) .. "\0\0" .. be16(0) .. be16(1) end
  header[#header + 1] = "\1\127" .. string.rep("\0", 128) .. "M.K."
  local function cell(sample, period, effect, parameter)
    return string.char(math.floor(sample / 16) * 16 + math.floor(period / 256), period % 256,
      (sample % 16) * 16 + effect, parameter)
  end
  local rows = {cell(1, 428, 0, 0) .. cell(0, 0, 15, 1) .. cell(0, 0, 15, 255) .. cell(0, 0, 0, 0)}
  for _ = 2, 64 do rows[#rows + 1] = string.rep("\0", 16) end
  local sample = string.rep(string.char(100), sampleWords) .. string.rep(string.char(256 - 100), sampleWords)
  return table.concat(header) .. table.concat(rows) .. sample
end

-- The output file, opened once it exists (the device opens at the first sound load).
local output
local function out()
  if not output then
    local name = assert(os.getenv("SDL_DISKAUDIOFILE"), "SDL_DISKAUDIOFILE names the disk driver's file")
    output = assert(io.open(name, "rb"))
  end
  return output
end

-- The output's length now, in bytes.
function lib.mark() return out():seek("end") end

-- Waits in real time until the output has grown by the bytes of ms milliseconds past start (by
-- default the length now); each step calls poll, when given, which may stop the wait by
-- returning true. Fails when the output stalls.
function lib.wait(ms, start, poll)
  local target = (start or lib.mark()) + lib.bytes(ms)
  local last, still = lib.mark(), 0
  while lib.mark() < target do
    if poll and poll() then return true end
    os.execute("sleep 0.005")
    local now = lib.mark()
    if now == last then
      still = still + 1
      assert(still < 400, "the sound output stopped growing")
    else
      last, still = now, 0
    end
  end
  return false
end

-- The largest sample magnitude in the bytes [from, to) of the output, both channels.
function lib.peak(from, to)
  local f = out()
  f:seek("set", from)
  local data = f:read(to - from) or ""
  local peak = 0
  for i = 1, #data - 1, 2 do
    local lo, hi = data:byte(i, i + 1)
    local v = hi * 256 + lo
    if v >= 32768 then v = 65536 - v end
    if v > peak then peak = v end
  end
  return peak
end

-- The offset of the first frame in [from, to) louder than threshold, or nil.
function lib.onset(from, to, threshold)
  local f = out()
  f:seek("set", from)
  local data = f:read(to - from) or ""
  for i = 1, #data - 1, 2 do
    local lo, hi = data:byte(i, i + 1)
    local v = hi * 256 + lo
    if v >= 32768 then v = 65536 - v end
    if v > threshold then return from + (i - 1) - (i - 1) % lib.frameBytes end
  end
  return nil
end

-- Peaks of consecutive windows of ms milliseconds over [from, to).
function lib.peaks(from, to, ms)
  local list, step = {}, lib.bytes(ms)
  for at = from, to - step, step do list[#list + 1] = lib.peak(at, at + step) end
  return list
end

-- Calls play and measures, in milliseconds of output, how long after the call the output first
-- goes above threshold: an upper bound of the delay from play to sound, since the output written
-- before the call cannot hold it. nil when the output grew while play ran (the script thread was
-- held up there, say by a busy machine, and the bound would mostly measure that).
function lib.delay(play, threshold)
  local before = lib.mark()
  play()
  if lib.mark() ~= before then return nil end
  lib.wait(150, before)
  local onset = lib.onset(before, lib.mark(), threshold)
  return onset and lib.ms(onset - before)
end

-- Writes files = {name = contents} into folder.
function lib.write(folder, files)
  for name, contents in pairs(files) do
    local f = assert(io.open(folder .. "/" .. name, "wb"))
    f:write(contents)
    f:close()
  end
end

return lib
