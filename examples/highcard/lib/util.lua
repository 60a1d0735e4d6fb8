-- Helpers for High Card: reading a deck file and the buttons' edges.

Util = {}

-- A deck file: a "name" line, then one card a line, its rank (1 ace ... 13 king) and suit letter
-- (h, d, c, s), as "12 h". Lines starting with # are comments. Returns the name and the cards.
function Util.readDeck(path)
  local file = io.open(path, "r")
  if not file then return nil end
  local name, cards = nil, {}
  for line in file:lines() do
    if line:sub(1, 1) ~= "#" and line:find("%S") then
      if not name then
        name = line:gsub("^%s+", ""):gsub("%s+$", "")
      else
        local rank, suit = line:match("^%s*(%d+)%s+([hdcs])")
        if rank then table.insert(cards, { rank = tonumber(rank), suit = suit }) end
      end
    end
  end
  file:close()
  return name, cards
end

-- A number read from the first line of a file, or 0.
function Util.readNumber(path)
  local file = io.open(path, "r")
  if not file then return 0 end
  local value = tonumber(file:read("*l") or "") or 0
  file:close()
  return value
end

function Util.writeNumber(path, value)
  local file = io.open(path, "w")
  if not file then return false end
  file:write(tostring(value), "\n")
  file:close()
  return true
end

-- A button counts once, when it goes down.
function Util.newPad()
  local pad = { now = Controls.read() }
  pad.last = pad.now
  function pad.update()
    pad.last = pad.now
    pad.now = Controls.read()
  end
  function pad.pressed(button)
    return pad.now[button](pad.now) and not pad.last[button](pad.last)
  end
  return pad
end
