-- High Card: guess whether the next card of the deck is higher or lower.
-- Written as games for the console are: copied from its memory card, it runs without morvane.lua
-- (morvane FOLDER). Up/down choose, cross (c) or start (s) confirm; in a round, up guesses higher
-- and down lower. The best run is kept on the memory card.

dofile("lib/Util.lua")

local kWidth, kHeight = 480, 272
local kCardW, kCardH = 72, 100
local kRevealFrames = 40
local kScoreFile = "ms0:/highcard.txt"
local kLevelFolder = "levels"

-- The game's own folder, whatever it is called on the card: device paths find it.
local suits = Image.load("ms0:/PSP/GAME/HIGHCARD/title.png")
local canvas = Image.createEmpty(kWidth, kHeight)
-- A flip for every guess, and a tune that loops from the start.
local flip = Sound.load("sounds/flip.wav")
Music.playFile("ms0:/PSP/GAME/HIGHCARD/Sounds/Tune.mod", true)
Music.volume(96)

local felt = Color.new(20, 90, 50)
local feltDark = Color.new(12, 60, 34)
local white = Color.new(255, 255, 255)
local cream = Color.new(250, 246, 232)
local ink = Color.new(20, 20, 30)
local red = Color.new(200, 30, 40)
local gold = Color.new(255, 215, 90)
local pale = Color.new(200, 230, 210)
local backBlue = Color.new(40, 60, 150)
local backLine = Color.new(120, 150, 230)

local kSuitColumn = { h = 0, d = 1, c = 2, s = 3 }
local kRankNames = { "A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K" }

local pad = Util.newPad()
local best = Util.readNumber(kScoreFile)

local function text(x, y, words, colour)
  canvas:print(x, y, words, colour or white)
end

local function centred(y, words, colour)
  text(math.floor((kWidth - 8 * #words) / 2), y, words, colour)
end

local function drawTable()
  canvas:clear(felt)
  canvas:fillRect(0, 0, kWidth, 20, feltDark)
  canvas:fillRect(0, kHeight - 20, kWidth, 20, feltDark)
end

local function drawCard(x, y, card)
  canvas:fillRect(x - 1, y - 1, kCardW + 2, kCardH + 2, ink)
  canvas:fillRect(x, y, kCardW, kCardH, cream)
  local colour = (card.suit == "h" or card.suit == "d") and red or ink
  local rank = kRankNames[card.rank] or "?"
  text(x + 4, y + 4, rank, colour)
  text(x + kCardW - 4 - 8 * #rank, y + kCardH - 12, rank, colour)
  canvas:blit(x + (kCardW - 32) / 2, y + (kCardH - 32) / 2, suits, 32 * kSuitColumn[card.suit], 0, 32, 32)
end

local function drawBack(x, y)
  canvas:fillRect(x - 1, y - 1, kCardW + 2, kCardH + 2, ink)
  canvas:fillRect(x, y, kCardW, kCardH, backBlue)
  for i = 0, 5 do
    canvas:fillRect(x + 6 + i * 11, y + 6, 4, kCardH - 12, backLine)
  end
end

local function drawMenu(items, selected, top)
  for i, item in ipairs(items) do
    local y = top + (i - 1) * 16
    if i == selected then
      canvas:fillRect(150, y - 4, 180, 15, feltDark)
      text(160, y, ">", gold)
    end
    text(176, y, item, i == selected and gold or white)
  end
end

-- The title menu ---------------------------------------------------------------------------------

local kTitleItems = { "PLAY", "QUIT" }
local title = { selected = 1 }

local function drawTitle()
  drawTable()
  canvas:blit(176, 40, suits)
  centred(86, "H I G H   C A R D", gold)
  centred(104, "IS THE NEXT CARD HIGHER OR LOWER?", pale)
  drawMenu(kTitleItems, title.selected, 140)
  centred(kHeight - 14, string.format("BEST RUN %d", best), pale)
end

-- The deck picker: every file in the levels folder -------------------------------------------------

local picker = { selected = 1, files = {} }

local function openPicker()
  picker.files = {}
  picker.selected = 1
  for _, entry in ipairs(System.listDirectory(kLevelFolder) or {}) do
    if not entry.directory and entry.name:sub(1, 1) ~= "." then
      table.insert(picker.files, entry.name)
    end
  end
end

local function drawPicker()
  drawTable()
  text(12, 6, "CHOOSE A DECK", gold)
  if #picker.files == 0 then
    centred(120, "NO DECKS IN THE LEVELS FOLDER", white)
  else
    drawMenu(picker.files, picker.selected, 60)
  end
  text(12, kHeight - 14, "UP/DOWN CHOOSE   CROSS PLAY", pale)
end

-- A round ----------------------------------------------------------------------------------------

local round

local function startRound(file)
  local name, cards = Util.readDeck(kLevelFolder .. "/" .. file)
  if not name or #cards < 2 then return false end
  round = { name = name, cards = cards, at = 1, score = 0, reveal = 0, right = false, over = false }
  return true
end

local function guess(higher)
  local now, nextCard = round.cards[round.at], round.cards[round.at + 1]
  round.right = (nextCard.rank > now.rank) == higher
  round.reveal = kRevealFrames
  flip:play()
  if round.right then round.score = round.score + 1 end
end

-- One frame; returns true when the round has ended.
local function updateRound()
  if round.reveal > 0 then
    round.reveal = round.reveal - 1
    if round.reveal == 0 then
      round.at = round.at + 1
      if not round.right or round.at == #round.cards then return true end
    end
  elseif pad.pressed("up") then
    guess(true)
  elseif pad.pressed("down") then
    guess(false)
  end
  return false
end

local function drawRound()
  drawTable()
  text(12, 6, round.name, gold)
  text(kWidth - 12 - 8 * 11, 6, string.format("SCORE %2d/%d", round.score, #round.cards - 1), white)
  drawCard(140, 80, round.cards[round.at])
  if round.reveal > 0 then
    drawCard(268, 80, round.cards[round.at + 1])
    centred(200, round.right and "RIGHT!" or "WRONG!", round.right and gold or red)
  else
    drawBack(268, 80)
    centred(200, "UP: HIGHER     DOWN: LOWER", pale)
  end
  text(12, kHeight - 14, string.format("CARD %d OF %d", round.at, #round.cards), pale)
end

local function endRound()
  round.over = true
  round.won = round.at == #round.cards and round.right
  if round.score > best then
    best = round.score
    round.newBest = Util.writeNumber(kScoreFile, best)
  end
end

local function drawOver()
  drawTable()
  drawCard(204, 40, round.cards[round.at])
  centred(156, round.won and "THE WHOLE DECK - YOU WIN!" or "WRONG GUESS - GAME OVER", round.won and gold or red)
  centred(176, string.format("%d RIGHT IN A ROW", round.score), white)
  if round.newBest then centred(192, "A NEW BEST RUN!", gold) end
  centred(kHeight - 14, "START: BACK TO THE TITLE", pale)
end

-- The loop: one picture a frame, paced by the display -------------------------------------------

local state = "title"
while true do
  pad.update()
  if state == "title" then
    if pad.pressed("up") or pad.pressed("down") then title.selected = 3 - title.selected end
    if pad.pressed("cross") or pad.pressed("start") then
      if kTitleItems[title.selected] == "QUIT" then System.quit() end
      openPicker()
      state = "picker"
    end
  elseif state == "picker" then
    local count = #picker.files
    if count > 0 and pad.pressed("up") then picker.selected = (picker.selected - 2) % count + 1 end
    if count > 0 and pad.pressed("down") then picker.selected = picker.selected % count + 1 end
    if pad.pressed("cross") or pad.pressed("start") then
      if count > 0 and startRound(picker.files[picker.selected]) then state = "round" else state = "title" end
    end
  elseif state == "round" then
    if updateRound() then
      endRound()
      state = "over"
    end
  elseif state == "over" then
    if pad.pressed("start") then state = "title" end
  end

  if state == "title" then
    drawTitle()
  elseif state == "picker" then
    drawPicker()
  elseif state == "round" then
    drawRound()
  else
    drawOver()
  end
  screen:blit(0, 0, canvas, false)
  screen.flip()
  screen.waitVblankStart()
end
