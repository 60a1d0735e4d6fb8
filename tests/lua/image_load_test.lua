-- Image.load and Image.loadFromMemory: argument forms, messages, and the pictures they give.
local t = dofile("testlib.lua")

local LOAD_COUNT = "Argument error: Image.load(filename) takes one argument."
local MEMORY_COUNT = "Argument error: Image.load(data) takes one argument."
local FAILED = "Image.load: Error loading image."

-- A 2 x 2 RGBA PNG: (255, 0, 0, 128), (1, 2, 3, 255) / (4, 5, 6, 0), (7, 8, 9, 10).
local png = "\137\80\78\71\13\10\26\10\0\0\0\13\73\72\68\82\0\0\0\2\0\0\0\2\8\6\0\0\0\114\182\13\36\0\0\0"
  .. "\26\73\68\65\84\120\218\99\248\207\192\208\192\200\196\252\159\129\133\149\141\129\157\131\147\11\0"
  .. "\34\244\2\182\4\157\47\242\0\0\0\0\73\69\78\68\174\66\96\130"

-- An 8 x 8 baseline JPEG made here: quantiser 1, every symbol its own 8-bit code, and scan data
-- whose symbols are all 0 (no DC change, end of block): a flat grey of level 128.
local function word16(v) return string.char(math.floor(v / 256), v % 256) end
local function segment(marker, body) return "\255" .. string.char(marker) .. word16(#body + 2) .. body end
local function byteCodeTable(class)
  local values = {}
  for v = 0, 254 do values[#values + 1] = string.char(v) end
  return segment(0xC4, string.char(class * 16) .. string.rep("\0", 7) .. "\255" .. string.rep("\0", 8)
    .. table.concat(values))
end
local jpeg = "\255\216" .. segment(0xDB, "\0" .. string.rep("\1", 64))
  .. segment(0xC0, "\8" .. word16(8) .. word16(8) .. "\3\1\17\0\2\17\0\3\17\0")
  .. byteCodeTable(0) .. byteCodeTable(1)
  .. segment(0xDA, "\3\1\0\2\0\3\0\0\63\0") .. string.rep("\0", 6) .. "\255\217"

local made = {}
local function fileWith(bytes, suffix)
  local base = os.tmpname()
  local name = base .. suffix
  local f = assert(io.open(name, "wb"))
  f:write(bytes)
  f:close()
  made[#made + 1] = base
  made[#made + 1] = name
  return name
end

local function channels(image, x, y)
  local c = image:pixel(x, y):colors()
  return string.format("%d %d %d %d", c.r, c.g, c.b, c.a)
end

local function isImage(value)
  return type(value) == "userdata" and getmetatable(value) == debug.getregistry().Image
end

t.cases({
  {"argument counts", function()
    t.raises(LOAD_COUNT, function() return Image.load() end)
    t.raises(LOAD_COUNT, function() return Image.load("a.png", "b.png") end)
    t.raises(MEMORY_COUNT, function() return Image.loadFromMemory() end)
    t.raises(MEMORY_COUNT, function() return Image.loadFromMemory(png, png) end)
  end},
  {"argument types", function()
    t.raises("bad argument #1 to 'load' (string expected, got table)", function() return Image.load({}) end)
    t.raises("bad argument #1 to 'load' (string expected, got nil)", function() return Image.load(nil) end)
    t.raises("bad argument #1 to 'loadFromMemory' (string expected, got boolean)",
      function() return Image.loadFromMemory(true) end)
  end},
  {"files that do not load", function()
    t.raises(FAILED, function() return Image.load(12) end, "a number names a file")
    t.raises(FAILED, function() return Image.load("no such file.png") end)
    t.raises(FAILED, function() return Image.load(fileWith("", ".png")) end, "empty .png")
    t.raises(FAILED, function() return Image.load(fileWith("", ".jpg")) end, "empty .jpg")
    t.raises(FAILED, function() return Image.load(fileWith(jpeg, ".png")) end, "JPEG named .png")
    t.raises(FAILED, function() return Image.load(fileWith(png, ".jpeg")) end, "PNG named .jpeg")
  end},
  {"strings that do not load", function()
    t.raises(FAILED, function() return Image.loadFromMemory("") end)
    t.raises(FAILED, function() return Image.loadFromMemory("GIF89a\1\0\1\0") end)
    t.raises(FAILED, function() return Image.loadFromMemory(png:sub(1, 40)) end, "truncated PNG")
    t.raises(FAILED, function() return Image.loadFromMemory("\255\216\255\217") end, "JPEG without a scan")
  end},
  {"PNG file", function()
    local image = Image.load(fileWith(png, ".png"))
    t.eq(isImage(image), true, "an Image")
    t.eq(image:width(), 2, "width")
    t.eq(image:height(), 2, "height")
    t.eq(channels(image, 0, 0), "255 0 0 128", "top left")
    t.eq(channels(image, 1, 1), "7 8 9 10", "bottom right")
  end},
  {"JPEG file, any case of the extension", function()
    for _, suffix in ipairs({".jpg", ".JPEG", ".Jpg"}) do
      local image = Image.load(fileWith(jpeg, suffix))
      t.eq(isImage(image), true, suffix)
      t.eq(image:width(), 8, suffix .. " width")
      t.eq(channels(image, 7, 7), "128 128 128 255", suffix .. " pixel")
    end
  end},
  {"both formats from memory", function()
    local fromPng = Image.loadFromMemory(png)
    t.eq(channels(fromPng, 1, 0), "1 2 3 255", "PNG pixel")
    local fromJpeg = Image.loadFromMemory(jpeg)
    t.eq(fromJpeg:height(), 8, "JPEG height")
    t.eq(channels(fromJpeg, 3, 4), "128 128 128 255", "JPEG pixel")
  end},
  {"a JPEG that breaks off in the scan still loads", function()
    local image = Image.loadFromMemory(jpeg:sub(1, #jpeg - 5))
    t.eq(channels(image, 0, 0), "128 128 128 255", "pixel")
  end},
  {"every load is a new image", function()
    local a, b = Image.loadFromMemory(png), Image.loadFromMemory(png)
    t.eq(rawequal(a, b), false, "distinct objects")
    a:pixel(0, 0, Color.new(1, 2, 3))
    t.eq(channels(b, 0, 0), "255 0 0 128", "the other is untouched")
  end},
})

for _, name in ipairs(made) do os.remove(name) end
t.done()
