-- Star Catcher: catch the falling stars in your bowl and dodge the rocks.
-- Left/right move, cross (c) dashes, start (s) plays and pauses, select (a) on the title screen
-- says goodbye and ends the program; Esc leaves at any time.

local kWidth, kHeight = 480, 272
local kFrameMs = 20            -- 50 pictures a second
local kMinSleepMs = 17
local kRoundSeconds = 40
local kStarsToWin = 12
local kLives = 3
local kHudHeight = 18
local kCatcherWidth, kCatcherY = 40, 230
local kWalk, kDash = 4, 7

-- One seed for every run: the same presses give the same game, which the tests rely on.
math.randomseed(1987)

local background = Image.load("background.jpg")
local starImage = Image.load("star.png")
local rockImage = Image.load("rock.png")
local catcherImage = Image.load("catcher.png")
local heartImage = Image.load("heart.png")
local bigFont = Font.load("dejavu-sans-16.mfont")
local smallFont = Font.load("dejavu-sans-12.mfont")
-- Sprites are composed here first: blits onto an image blend partly transparent edges, while
-- blits onto the screen would copy them as they are.
local canvas = Image.createEmpty(kWidth, kHeight)

local white = Color.new(255, 255, 255)
local yellow = Color.new(255, 220, 90)
local pale = Color.new(190, 200, 230)
local red = Color.new(255, 90, 90)
local green = Color.new(120, 230, 120)
local hudBar = Color.new(10, 8, 30)
local panel = Color.new(16, 12, 44)
local panelEdge = Color.new(120, 110, 200)
local sparkColour = Color.new(255, 245, 180)

-- Frame pacing: a frame every kFrameMs milliseconds of the game clock, whatever the drawing took.
-- A timer made while the clock still reads 0 would never run, so let the clock move first.
System.sleep(10)
local clock = Timer.new()
local nextFrameAt = 0
local function present()
  screen.flip()
  nextFrameAt = nextFrameAt + kFrameMs
  local wait = nextFrameAt - clock:time()
  if wait < -10 * kFrameMs then
    nextFrameAt = clock:time()  -- far behind (the window was dragged, say): don't race to catch up
  end
  -- A wait step that comes within 1/60 s of the previous one pauses for 100 ms, so always sleep
  -- at least that long; then the wait shows the new picture without pausing.
  System.sleep(math.max(wait, kMinSleepMs))
  screen.waitVblankStart()
end

local lastPad = Controls.read()
local pad = lastPad
local function pressed(button)
  return pad[button](pad) and not lastPad[button](lastPad)
end

local round

local function newRound()
  round = {
    x = (kWidth - kCatcherWidth) / 2,
    score = 0,
    lives = kLives,
    objects = {},
    sparks = {},
    spawnIn = 20,
    hurt = 0,
    frame = 0,
    timer = Timer.new(),
    won = false,
  }
end

local function secondsLeft()
  local left = kRoundSeconds - math.floor(round.timer:time() / 1000)
  if left < 0 then left = 0 end
  return left
end

local function spawn()
  local speedUp = round.frame / 1500
  local object = { x = math.random(2, kWidth - 18), y = -16 }
  if math.random() < 0.65 then
    object.kind = "star"
    object.speed = 1.5 + math.random() + speedUp
  else
    object.kind = "rock"
    object.speed = 2 + math.random() * 1.5 + speedUp
  end
  table.insert(round.objects, object)
  round.spawnIn = math.random(16, 36)
end

local function burst(x, y)
  for i = 1, 8 do
    local angle = i * math.pi / 4
    table.insert(round.sparks, { x = x, y = y, dx = 2 * math.cos(angle), dy = 2 * math.sin(angle), life = 14 })
  end
end

local function endRound(won)
  round.won = won
  round.timer:stop()
  Trace(string.format("Star Catcher: round %s, score %d, lives %d\n", won and "won" or "lost",
                      round.score, round.lives))
end

-- One frame of play; returns true when the round is over.
local function updateRound()
  round.frame = round.frame + 1
  local speed = pad:cross() and kDash or kWalk
  if pad:left() then round.x = round.x - speed end
  if pad:right() then round.x = round.x + speed end
  if round.x < 0 then round.x = 0 end
  if round.x > kWidth - kCatcherWidth then round.x = kWidth - kCatcherWidth end
  if round.hurt > 0 then round.hurt = round.hurt - 1 end

  round.spawnIn = round.spawnIn - 1
  if round.spawnIn <= 0 then spawn() end

  local kept = {}
  for _, object in ipairs(round.objects) do
    object.y = object.y + object.speed
    local centre = object.x + 8
    local bottom = object.y + 16
    local inBowl = centre >= round.x + 3 and centre <= round.x + kCatcherWidth - 3
                   and bottom >= kCatcherY + 4 and bottom <= kCatcherY + 16
    if inBowl and object.kind == "star" then
      round.score = round.score + 1
      burst(centre, kCatcherY + 4)
    elseif inBowl and round.hurt == 0 then
      round.lives = round.lives - 1
      round.hurt = 60
    elseif object.y < kHeight then
      table.insert(kept, object)
    end
  end
  round.objects = kept

  local sparks = {}
  for _, spark in ipairs(round.sparks) do
    spark.x, spark.y, spark.life = spark.x + spark.dx, spark.y + spark.dy, spark.life - 1
    if spark.life > 0 then table.insert(sparks, spark) end
  end
  round.sparks = sparks

  if round.score >= kStarsToWin then
    endRound(true)
    return true
  end
  if round.lives <= 0 or secondsLeft() == 0 then
    endRound(false)
    return true
  end
  return false
end

local function drawRound()
  canvas:blit(0, 0, background, false)
  for _, object in ipairs(round.objects) do
    canvas:blit(object.x, object.y, object.kind == "star" and starImage or rockImage)
  end
  for _, spark in ipairs(round.sparks) do
    canvas:fillRect(spark.x - 1, spark.y - 1, 2, 2, sparkColour)
  end
  -- The catcher blinks while it shakes off a rock.
  if round.hurt % 8 < 4 then canvas:blit(round.x, kCatcherY, catcherImage) end
  canvas:fillRect(0, 0, kWidth, kHudHeight, hudBar)
  for i = 1, round.lives do
    canvas:blit(kWidth / 2 - 26 + (i - 1) * 18, 3, heartImage)
  end
  screen:blit(0, 0, canvas, false)
  screen:print(8, 5, string.format("STARS %2d/%d", round.score, kStarsToWin), yellow)
  local left = secondsLeft()
  screen:print(kWidth - 72, 5, string.format("TIME %2d", left), left <= 10 and red or white)
end

local function drawPanel(x, y, w, h)
  screen:fillRect(x - 2, y - 2, w + 4, h + 4, panelEdge)
  screen:fillRect(x, y, w, h, panel)
end

local function drawTitle(frame)
  canvas:blit(0, 0, background, false)
  canvas:blit(96, 60, starImage)
  canvas:blit(368, 84, starImage)
  canvas:blit(300, 40, rockImage)
  canvas:blit(kWidth / 2 - 20, kCatcherY, catcherImage)
  screen:blit(0, 0, canvas, false)
  screen:fontPrint(bigFont, 186, 40, L"Star Catcher", yellow)
  screen:fontPrint(smallFont, 78, 74, L"Catch 12 stars in 40 seconds — and mind the rocks…", pale)
  drawPanel(104, 110, 272, 60)
  screen:print(120, 118, "ARROWS      MOVE", white)
  screen:print(120, 130, "C (CROSS)   DASH", white)
  screen:print(120, 142, "S (START)   PLAY / PAUSE", white)
  screen:print(120, 154, "A (SELECT)  QUIT", white)
  if frame % 50 < 35 then screen:print(196, 192, "PRESS START", green) end
end

local function drawPaused()
  drawRound()
  drawPanel(170, 110, 140, 44)
  screen:fontPrint(bigFont, 212, 114, L"Paused", yellow)
  screen:print(178, 138, "START TO GO ON", white)
end

local function drawOver()
  drawRound()
  drawPanel(120, 90, 240, 92)
  if round.won then
    screen:fontPrint(bigFont, 205, 96, L"You win!", green)
  else
    screen:fontPrint(bigFont, 196, 96, L"Game over", red)
  end
  local line = string.format("%d stars caught, %d of %d lives left", round.score, round.lives, kLives)
  screen:fontPrint(smallFont, 140, 126, L(line), pale)
  screen:print(136, 152, "START: BACK TO THE TITLE", white)
end

local function drawFarewell()
  screen:clear(Color.new(0, 0, 0))
  screen:fontPrint(bigFont, 150, 120, L"Thanks for playing!", yellow)
end

local state = "title"
local frame = 0
while state ~= "quit" do
  frame = frame + 1
  pad = Controls.read()
  if state == "title" then
    if pressed("start") then
      newRound()
      state = "play"
      drawRound()
    elseif pressed("select") then
      state = "quit"
      drawFarewell()
    else
      drawTitle(frame)
    end
  elseif state == "play" then
    if pressed("start") then
      round.timer:stop()
      state = "paused"
      drawPaused()
    elseif updateRound() then
      state = "over"
      drawOver()
    else
      drawRound()
    end
  elseif state == "paused" then
    if pressed("start") then
      round.timer:start()
      state = "play"
      drawRound()
    else
      drawPaused()
    end
  elseif state == "over" then
    if pressed("start") then state = "title" end
    drawOver()
  end
  lastPad = pad
  present()
end
-- A main script that just ends leaves the window up, waiting for a key in the terminal it was
-- started from: to a player the game would look frozen. Leave the farewell up for a moment, then
-- end the program ourselves.
System.sleep(1500)
os.exit(0)
