-- How many 32 x 32 sprites with alpha fit in one 60 fps frame: each frame clears the screen,
-- blits N sprites, prints a line of text and flips. Frame time is processor time (os.clock), so
-- run it with the virtual clock: nothing here sleeps.
local budget = 1 / 60
local framesPerTry = 20

-- A disc with a soft rim: transparent corners, half-transparent edge, opaque middle.
local sprite = Image.createEmpty(32, 32)
for y = 0, 31 do
  for x = 0, 31 do
    local d = math.sqrt((x - 15.5) ^ 2 + (y - 15.5) ^ 2)
    local alpha = d < 13 and 255 or (d < 16 and 128 or 0)
    if alpha > 0 then sprite:pixel(x, y, Color.new(8 * x, 8 * y, 255 - 4 * (x + y), alpha)) end
  end
end

local ok, font = pcall(Font.load, "fonts/dejavu-sans-16.mfont")
if not ok then font = nil end
local text = "Score 012345  Lives 3  Level 7"
local white = Color.new(255, 255, 255)
local background = Color.new(20, 30, 60)
local printText
if font then
  local codes = L(text)
  printText = function() screen:fontPrint(font, 10, 4, codes, white) end
else
  printText = function() screen:print(10, 4, text, white) end
end

-- Positions spread over the screen, a few reaching past its edges as moving sprites do.
local xs, ys = {}, {}
local seed = 12345
local function random(n)
  seed = (seed * 1103515245 + 12345) % 2147483648
  return seed % n
end
for i = 1, 4096 do
  xs[i] = random(480 + 16) - 16
  ys[i] = random(272 + 16) - 16
end

local function frameTime(n)
  local start = os.clock()
  for frame = 1, framesPerTry do
    screen:clear(background)
    local shift = frame * 7
    for i = 1, n do
      local k = (i + shift) % 4096 + 1
      screen:blit(xs[k], ys[k], sprite)
    end
    printText()
    screen.flip()
  end
  return (os.clock() - start) / framesPerTry
end

-- The median of three tries steadies a shared machine's figure.
local function steadyFrameTime(n)
  local a, b, c = frameTime(n), frameTime(n), frameTime(n)
  if a > b then a, b = b, a end
  if b > c then b, c = c, b end
  if a > b then a, b = b, a end
  return b
end

local low, high = 0, 64
while steadyFrameTime(high) <= budget and high < 2 ^ 24 do
  low, high = high, high * 2
end
while high - low > math.max(1, low / 200) do
  local middle = math.floor((low + high) / 2)
  if steadyFrameTime(middle) <= budget then low = middle else high = middle end
end
print(string.format("sprites per 60 fps frame: %d (measured again at that count: %.2f ms per frame; text: %s)", low,
  1000 * steadyFrameTime(low), font and "bitmap font" or "8x8 print"))
