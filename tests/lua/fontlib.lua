-- Bitmap font files built by script tests, written to temporary files that fontlib.removeFiles deletes.
local fontlib = {}

-- Fields packed least significant bit first, as the font format stores them.
local function bits()
  local w = {list = {}}
  function w.put(value, n)
    value = value % 2 ^ n
    for _ = 1, n do
      w.list[#w.list + 1] = value % 2
      value = math.floor(value / 2)
    end
    return w
  end
  function w.bytes()
    local out = {}
    for i = 1, #w.list, 8 do
      local byte = 0
      for j = 7, 0, -1 do byte = byte * 2 + (w.list[i + j] or 0) end
      out[#out + 1] = string.char(byte)
    end
    return table.concat(out)
  end
  return w
end

-- One level per pixel (13 where levels is absent), fields 8 bits wide.
local function record(g)
  local w = bits().put(g.kind or 1, 2).put(7, 3)
  w.put(g.w, 8).put(g.h, 8).put(g.x or 0, 8).put(g.y or 0, 8).put(g.adv, 8)
  for i = 1, g.w * g.h do w.put(g.levels and g.levels[i] or 13, 4) end
  return w.bytes()
end

local function littleEndian(value, count)
  local out = {}
  for i = 1, count do
    out[i] = string.char(value % 256)
    value = math.floor(value / 256)
  end
  return table.concat(out)
end

-- glyphs: ascending list of {codePoint, glyph description}
function fontlib.fontFile(metricA, metricB, glyphs)
  local parts = {"\6\142\130\210", littleEndian(#glyphs, 4), string.char(metricA % 256, metricB % 256, 0)}
  local records, offset = {}, 11 + 5 * #glyphs
  for i, entry in ipairs(glyphs) do
    records[i] = record(entry[2])
    parts[#parts + 1] = littleEndian(entry[1] + offset * 2 ^ 21, 5)
    offset = offset + #records[i]
  end
  return table.concat(parts) .. table.concat(records)
end

fontlib.temporaryFiles = {}
function fontlib.writeFile(bytes)
  local name = os.tmpname()
  local file = assert(io.open(name, "wb"))
  file:write(bytes)
  file:close()
  fontlib.temporaryFiles[#fontlib.temporaryFiles + 1] = name
  return name
end

function fontlib.removeFiles()
  for _, name in ipairs(fontlib.temporaryFiles) do os.remove(name) end
end

return fontlib
