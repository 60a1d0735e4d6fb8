-- Font Garden: three pages of text drawn the ways games for the console draw it.
-- Copied from a memory card, it runs without morvane.lua (morvane FOLDER). Left and right turn the
-- pages, start leaves. Its TrueType file is loaded at several sizes, the built-in faces are made
-- again on every page change, and IntraFont draws the titles and a ticker from the console's fonts.

local kWidth, kHeight = 480, 272
local kTicker = "Welcome to the Font Garden  -  left and right turn the pages  -  start leaves  -  "

local sky = Color.new(24, 32, 64)
local soil = Color.new(60, 40, 24)
local white = Color.new(255, 255, 255)
local leaf = Color.new(120, 220, 120)
local petal = Color.new(255, 150, 200)
local sun = Color.new(255, 220, 80)

-- The same file at three sizes, as games load it: once per size, sized at once.
local big = Font.load("fonts/Garden.TTF")
big:setPixelSizes(0, 40)
local medium = Font.load("FONTS/garden.ttf")
medium:setPixelSizes(0, 20)
local small = Font.load("fonts/garden.ttf")
small:setPixelSizes(7, 10)

local title = IntraFont.load("flash0:/font/ltn4.pgf", IntraFont.CACHE_ALL)
local ticker = IntraFont.load("flash0:/font/ltn0.pgf")

local page, frame = 1, 0
local sans, mono
local tickerX = 8

local function newFaces()
  sans = Font.createProportional()
  sans:setPixelSizes(0, 16)
  mono = Font.createMonoSpaced()
  mono:setPixelSizes(0, 12)
end

local function heading(text)
  title:setStyle(1.2, sun, Color.new(0, 0, 0, 200), IntraFont.ALIGN_CENTER)
  title:print(kWidth / 2, 34, text)
end

local function pageSizes()
  heading("One file, many sizes")
  screen:fontPrint(big, 16, 100, "Forty", petal)
  screen:fontPrint(medium, 16, 130, "Twenty pixels high", leaf)
  screen:fontPrint(small, 16, 150, "seven by ten, for the small print")
  local size = medium:getTextSize("Twenty pixels high")
  screen:fillRect(16, 134, size.width, 2, leaf)
end

local function pageFaces()
  heading("The built-in faces")
  screen:fontPrint(sans, 24, 90, "Proportional: a quick brown fox", white)
  screen:fontPrint(mono, 24, 120, "Mono:  score 001200  lives 3", leaf)
  screen:fontPrint(sans, 24, 150, L("L's text: é ß €"), petal)
  screen:fontPrint(sans, 24, 180, 1234.5)
end

local function pageStyles()
  heading("IntraFont styles")
  local alpha = math.floor(128 + 127 * math.sin(frame / 10))
  ticker:setStyle(0.8, Color.new(255, 255, 255, alpha), 0, IntraFont.ALIGN_LEFT)
  ticker:print(16, 90, "Left, fading")
  ticker:setStyle(0.8, leaf, Color.new(0, 0, 0, 255), IntraFont.ALIGN_CENTER)
  ticker:print(kWidth / 2, 120, "Centred, with a shadow")
  ticker:setStyle(0.8, petal, 0, IntraFont.ALIGN_RIGHT)
  ticker:print(kWidth - 1, 150, "Right-aligned")
  ticker:setStyle(0.5, white, 0, 0)
  ticker:print(16, 180, "half scale: " .. ticker:measureText("half scale") .. " px wide")
end

local pages = { pageSizes, pageFaces, pageStyles }

local last = Controls.read()
newFaces()
while true do
  local pad = Controls.read()
  if pad:start() then System.quit() end
  if pad:right() and not last:right() then
    page = page % #pages + 1
    newFaces()
  elseif pad:left() and not last:left() then
    page = (page - 2) % #pages + 1
    newFaces()
  end
  last = pad

  screen:clear(sky)
  screen:fillRect(0, kHeight - 40, kWidth, 40, soil)
  pages[page]()
  ticker:setStyle(0.75, sun, 0, IntraFont.SCROLL_THROUGH)
  tickerX = ticker:printColumn(tickerX, kHeight - 16, kWidth - 16, kTicker)
  screen:fontPrint(small, kWidth - 40, kHeight - 28, page .. " / " .. #pages, white)
  frame = frame + 1
  screen.flip()
  screen.waitVblankStart()
end
