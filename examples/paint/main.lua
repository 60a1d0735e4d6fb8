-- Morvane Paint: a small paint program for the 640 x 480 desktop mode, driven by Input.
-- Click a swatch to pick a colour. Pen: a click puts the pen down (or lifts it) and moving the
-- mouse draws. Line and rectangle: click one end or corner, then the other.
-- Keys: p pen, l line, r rectangle, e eraser, 1-9 and 0 colours, + and - brush size, c clear,
-- q or Esc quit.

local kWidth, kHeight = 640, 480
local kBarHeight = 40
local kFrameMs = 20
local kSwatch, kSwatchStep = 20, 26

local palette = {
  Color.new(0, 0, 0), Color.new(255, 255, 255), Color.new(220, 40, 40), Color.new(250, 150, 30),
  Color.new(245, 220, 40), Color.new(60, 180, 70), Color.new(40, 200, 220), Color.new(40, 80, 220),
  Color.new(150, 60, 200), Color.new(130, 80, 40),
}
local paper = palette[2]
local barColour = Color.new(40, 40, 56)
local barText = Color.new(220, 220, 235)
local highlight = Color.new(255, 255, 255)
local previewColour = Color.new(128, 128, 128)

local font = Font.load("dejavu-sans-16.mfont")
local canvas = Image.createEmpty(kWidth, kHeight - kBarHeight)
canvas:clear(paper)

local tool = "pen"          -- pen, line, rect or eraser
local colourIndex = 1
local size = 3
local penDown = false
local anchor = nil          -- first end of a line, first corner of a rectangle
local lastX, lastY = nil, nil
local mouseX, mouseY = kWidth / 2, kHeight / 2

local function inkColour()
  if tool == "eraser" then return paper end
  return palette[colourIndex]
end

-- A square brush of the current size centred on (x, y) in canvas coordinates.
local function stamp(x, y, colour)
  local half = math.floor(size / 2)
  canvas:fillRect(x - half, y - half, size, size, colour)
end

local function stroke(x0, y0, x1, y1, colour)
  if size == 1 then
    canvas:drawLine(x0, y0, x1, y1, colour)
    return
  end
  local steps = math.max(math.abs(x1 - x0), math.abs(y1 - y0), 1)
  for i = 0, steps do
    stamp(math.floor(x0 + (x1 - x0) * i / steps + 0.5), math.floor(y0 + (y1 - y0) * i / steps + 0.5), colour)
  end
end

local function fillBetween(x0, y0, x1, y1, colour)
  canvas:fillRect(math.min(x0, x1), math.min(y0, y1), math.abs(x1 - x0) + 1, math.abs(y1 - y0) + 1, colour)
end

local function chooseTool(name)
  tool = name
  penDown = false
  anchor = nil
end

-- Returns false when the user asked to quit.
local function handleKey(code)
  local key = string.char(code)
  if code == 27 or key == "q" then return false end
  if key == "p" then chooseTool("pen")
  elseif key == "l" then chooseTool("line")
  elseif key == "r" then chooseTool("rect")
  elseif key == "e" then chooseTool("eraser")
  elseif key == "c" then canvas:clear(paper)
  elseif key == "+" or key == "=" then size = math.min(size + 1, 24)
  elseif key == "-" then size = math.max(size - 1, 1)
  elseif key >= "0" and key <= "9" then
    colourIndex = key == "0" and 10 or code - 48
    if tool == "eraser" then chooseTool("pen") end
  end
  return true
end

local function handleClick(x, y)
  if y < kBarHeight then
    local index = math.floor((x - 8) / kSwatchStep) + 1
    if index >= 1 and index <= #palette and (x - 8) % kSwatchStep < kSwatch then
      colourIndex = index
      if tool == "eraser" then chooseTool("pen") end
    end
    return
  end
  local cx, cy = x, y - kBarHeight
  if tool == "pen" or tool == "eraser" then
    if penDown then stroke(lastX, lastY, cx, cy, inkColour()) else stamp(cx, cy, inkColour()) end
    penDown = not penDown
    lastX, lastY = cx, cy
  elseif anchor == nil then
    anchor = { cx, cy }
  else
    if tool == "line" then
      stroke(anchor[1], anchor[2], cx, cy, inkColour())
    else
      fillBetween(anchor[1], anchor[2], cx, cy, inkColour())
    end
    anchor = nil
  end
end

local function handleMove(x, y)
  if penDown and y >= kBarHeight then
    local cx, cy = x, y - kBarHeight
    stroke(lastX, lastY, cx, cy, inkColour())
    lastX, lastY = cx, cy
  end
end

local function drawBar()
  screen:fillRect(0, 0, kWidth, kBarHeight, barColour)
  for i, colour in ipairs(palette) do
    local x = 8 + (i - 1) * kSwatchStep
    if i == colourIndex then screen:fillRect(x - 2, 2, kSwatch + 4, kSwatch + 4, highlight) end
    screen:fillRect(x, 4, kSwatch, kSwatch, colour)
  end
  local names = { pen = "PEN", line = "LINE", rect = "RECTANGLE", eraser = "ERASER" }
  local status = names[tool] .. "  SIZE " .. size
  if penDown then status = status .. "  (DRAWING)" end
  screen:print(280, 10, status, barText)
  screen:fontPrint(font, 520, 4, L"Morvane Paint", barText)
  screen:print(8, 29, "P PEN  L LINE  R RECT  E ERASER  0-9 COLOUR  +/- SIZE  C CLEAR  Q QUIT", barText)
end

local function drawPreview()
  if anchor == nil or mouseY < kBarHeight then return end
  local ax, ay = anchor[1], anchor[2] + kBarHeight
  if tool == "line" then
    screen:drawLine(ax, ay, mouseX, mouseY, previewColour)
  else
    screen:drawLine(ax, ay, mouseX, ay, previewColour)
    screen:drawLine(mouseX, ay, mouseX, mouseY, previewColour)
    screen:drawLine(mouseX, mouseY, ax, mouseY, previewColour)
    screen:drawLine(ax, mouseY, ax, ay, previewColour)
  end
end

-- The desktop modes hide the system pointer, so the program draws its own.
local function drawPointer()
  local black, white = palette[1], palette[2]
  screen:drawLine(mouseX - 7, mouseY, mouseX - 2, mouseY, black)
  screen:drawLine(mouseX + 2, mouseY, mouseX + 7, mouseY, black)
  screen:drawLine(mouseX, mouseY - 7, mouseX, mouseY - 2, black)
  screen:drawLine(mouseX, mouseY + 2, mouseX, mouseY + 7, black)
  screen:pixel(mouseX, mouseY, white)
end

System.sleep(10)  -- a timer made while the clock still reads 0 would never run
local clock = Timer.new()
local nextFrameAt = 0
local running = true
while running do
  if Input.checkkey() then
    running = handleKey((Input.getkey()))
  end
  if Input.checkmouse() then
    local pressed, x, y = Input.getmouse()
    mouseX, mouseY = math.max(0, math.min(x, kWidth - 1)), math.max(0, math.min(y, kHeight - 1))
    if pressed == 1 then handleClick(mouseX, mouseY) else handleMove(mouseX, mouseY) end
  end

  drawBar()
  screen:blit(0, kBarHeight, canvas, false)
  drawPreview()
  drawPointer()
  screen.flip()
  nextFrameAt = nextFrameAt + kFrameMs
  local wait = nextFrameAt - clock:time()
  if wait < -10 * kFrameMs then nextFrameAt = clock:time() end
  -- A wait step within 1/60 s of the previous one would pause for 100 ms.
  System.sleep(math.max(wait, 17))
  screen.waitVblankStart()
end
-- Ending the main script would leave the window up until a key is pressed in the terminal; a
-- player who asked to quit expects the window to go.
os.exit(0)
