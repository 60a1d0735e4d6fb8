-- Helpers for drawing tests: read a region of an image or of the screen as a text picture, so a
-- test compares whole small regions instead of a few pixels.
local drawlib = {}

-- The colour word of a Color as a number, alpha in the top byte.
function drawlib.word(color)
  local c = color:colors()
  return ((c.a * 256 + c.b) * 256 + c.g) * 256 + c.r
end

-- Rows of one character per pixel joined by "\n"; legend maps a Color's tostring text to a
-- character, anything else shows as "?".
function drawlib.picture(target, x0, y0, w, h, legend)
  local names = {}
  for char, color in pairs(legend) do names[tostring(color)] = char end
  local lines = {}
  for y = y0, y0 + h - 1 do
    local line = {}
    for x = x0, x0 + w - 1 do line[#line + 1] = names[tostring(target:pixel(x, y))] or "?" end
    lines[#lines + 1] = table.concat(line)
  end
  return table.concat(lines, "\n")
end

function drawlib.rows(...)
  return table.concat({...}, "\n")
end

-- Number of pixels equal to color in the region, and their bounding box as "x0,y0-x1,y1".
function drawlib.extent(target, color, w, h)
  local count, minX, minY, maxX, maxY = 0, nil, nil, nil, nil
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      if target:pixel(x, y) == color then
        count = count + 1
        minX = math.min(minX or x, x); maxX = math.max(maxX or x, x)
        minY = math.min(minY or y, y); maxY = math.max(maxY or y, y)
      end
    end
  end
  if count == 0 then return 0, "none" end
  return count, string.format("%d,%d-%d,%d", minX, minY, maxX, maxY)
end

return drawlib
