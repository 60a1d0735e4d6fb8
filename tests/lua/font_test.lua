-- Font.load, Font's metamethods and fontPrint on images and on the screen, with font files built here.
local t = dofile("testlib.lua")

local fontlib = dofile("fontlib.lua")
local fontFile, writeFile, temporaryFiles = fontlib.fontFile, fontlib.writeFile, fontlib.temporaryFiles

local basicPath = writeFile(fontFile(0, 0, {
  {10, {w = 1, h = 1, adv = 1}},
  {0x41, {w = 2, h = 1, adv = 3}},
  {0x42, {w = 1, h = 1, x = 1, adv = 2}},
  {0x43, {w = 1, h = 1, adv = 1}},
  {0x4E, {w = 1, h = 1, adv = -4}},
  {0x68, {w = 1, h = 1, adv = 1, levels = {7}}},
  {0x75, {w = 1, h = 2, y = 1, adv = 1}},
}))
local basic = Font.load(basicPath)

-- The image's pixels as rows of "#" (any non-zero word) and "." characters.
local function picture(image)
  local rows = {}
  for y = 0, image:height() - 1 do
    local row = {}
    for x = 0, image:width() - 1 do
      row[#row + 1] = tostring(image:pixel(x, y)) == "Color (r 0, g 0, b 0, a 0)" and "." or "#"
    end
    rows[#rows + 1] = table.concat(row)
  end
  return table.concat(rows, "/")
end

local function printed(x, y, text, w, h)
  local image = Image.createEmpty(w or 12, h or 1)
  image:fontPrint(basic, x, y, text)
  return picture(image)
end

t.cases({
  {"the pen moves by each drawn glyph's advance", function()
    for _, case in ipairs({
      {"one glyph", 0, L("A"), "##.........."},
      {"advance, then the next glyph's x offset", 1, L("AB"), ".##..#......"},
      {"a missing glyph does not move the pen", 0, L("AZC"), "##.#........"},
      {"a negative advance moves left", 6, L("NC"), "..#...#....."},
      {"a line break is an ordinary glyph", 0, L("C\nC"), "###........."},
      {"two plain bytes hold no code point", 0, "AB", "............"},
      {"four plain bytes are one unknown code point", 0, "ABCD", "............"},
      {"trailing bytes are ignored", 0, L("C") .. "\65\0\0", "#..........."},
      {"starting left of the image", -1, L("AC"), "#.#........."},
      {"starting at the largest x", 2147483647, L("AAAAAAAAAA"), "............"},
      {"starting at the smallest x", -2147483648, L("NNNN"), "............"},
    }) do
      t.eq(printed(case[2], 0, case[3]), case[4], case[1])
    end
  end},
  {"on an image a glyph's top row is y plus its y offset", function()
    t.eq(printed(0, 0, L("u"), 2, 4), "../#./#./..")
    t.eq(printed(0, -2, L("u"), 2, 4), "#./../../..")
  end},
  {"the two vertical placements", function()
    local path = writeFile(fontFile(12, -3, {{0x41, {w = 1, h = 7, y = 3, adv = 1}}}))
    local font = Font.load(path)
    local image = Image.createEmpty(1, 32)
    image:fontPrint(font, 0, 10, L("A"))
    local rows = {}
    for y = 0, 31 do
      if tostring(image:pixel(0, y)) ~= "Color (r 0, g 0, b 0, a 0)" then rows[#rows + 1] = y end
    end
    t.eq(table.concat(rows, ","), "13,14,15,16,17,18,19", "image rows")

    screen:clear()
    screen:fontPrint(font, 3, 10, L("A"))
    rows = {}
    for y = 0, 31 do
      if tostring(screen:pixel(3, y)) ~= "Color (r 0, g 0, b 0, a 0)" then rows[#rows + 1] = y end
    end
    t.eq(table.concat(rows, ","), "15,16,17,18,19,20,21", "screen rows")
    t.eq(tostring(screen:pixel(2, 15)), "Color (r 0, g 0, b 0, a 0)", "left of the glyph")
    screen:clear()
  end},
  {"colours: opaque black by default, the Color given otherwise, blended at partial coverage", function()
    local image = Image.createEmpty(4, 1)
    image:fontPrint(basic, 0, 0, L("C"))
    image:fontPrint(basic, 1, 0, L("C"), Color.new(10, 20, 30, 40))
    image:clear(Color.new(255, 255, 255))
    image:fontPrint(basic, 0, 0, L("C"))
    image:fontPrint(basic, 1, 0, L("C"), Color.new(10, 20, 30, 40))
    image:fontPrint(basic, 2, 0, L("h"))
    t.eq(tostring(image:pixel(0, 0)), "Color (r 0, g 0, b 0, a 255)")
    t.eq(tostring(image:pixel(1, 0)), "Color (r 10, g 20, b 30, a 40)")
    t.eq(tostring(image:pixel(2, 0)), "Color (r 118, g 118, b 118, a 255)")
    t.eq(select("#", image:fontPrint(basic, 0, 0, L("C"))), 0, "results")
  end},
  {"screen with a dot and itself as the first value works like the colon call", function()
    screen:clear()
    screen.fontPrint(screen, basic, 5, 7, L("C"))
    -- On the screen the glyph stands on the line: row 7 + 0 - 1 - 0.
    t.eq(tostring(screen:pixel(5, 6)), "Color (r 0, g 0, b 0, a 255)")
    screen:clear()
  end},
  {"fontPrint errors come in argument order and draw nothing", function()
    local image = Image.createEmpty(4, 1)
    local text = L("C")
    local function check(message, fn) t.raises(message, fn); t.eq(picture(image), "....", message) end
    check("wrong number of arguments", function() screen.fontPrint(basic, 0, 0, text) end)
    check("wrong number of arguments", function() image:fontPrint(basic, 0, 0, text, Color.new(1, 2, 3), 1) end)
    check("wrong number of arguments", function() screen.fontPrint(1, 2, 3) end)
    check("Method must be called with a colon!", function() screen.fontPrint(1, "x", "y", "z", "w") end)
    check("bad argument #1 to 'fontPrint' (Image expected, got userdata)",
      function() screen.fontPrint(basic, basic, 0, 0, text) end)
    check("bad argument #1 to 'fontPrint' (Font expected, got number)",
      function() image.fontPrint(image, 5, "x", 0, text) end)
    check("bad argument #2 to 'fontPrint' (number expected, got string)",
      function() image.fontPrint(image, basic, "x", {}, text) end)
    check("bad argument #3 to 'fontPrint' (number expected, got table)",
      function() image.fontPrint(image, basic, 0, {}, {}) end)
    check("bad argument #4 to 'fontPrint' (string expected, got table)",
      function() image.fontPrint(image, basic, 0, 0, {}, 5) end)
    check("bad argument #5 to 'fontPrint' (Color expected, got number)",
      function() image.fontPrint(image, basic, 0, 0, text, 5) end)
    -- With a colon the self is not counted, so the font is the "bad self" once self is removed.
    check("calling 'fontPrint' on bad self (Font expected, got nil)",
      function() image:fontPrint(nil, 0, 0, text) end)
  end},
  {"Font.load errors", function()
    local invalid = writeFile(fontFile(0, 0, {{0x41, {kind = 2, w = 1, h = 1, adv = 1}}}))
    local tooShort = writeFile(("\6\142\130\210"):rep(2) .. "\0\0")
    t.raises("Argument error: Font.load(filename) takes one argument.", function() return Font.load() end)
    t.raises("Argument error: Font.load(filename) takes one argument.",
      function() return Font.load(basicPath, basicPath) end)
    t.raises("bad argument #1 to 'load' (string expected, got table)", function() return Font.load({}) end)
    for _, name in ipairs({"no such font file", invalid, tooShort, "/tmp", 12345}) do
      t.raises("Font.load: Error loading font.", function() return Font.load(name) end, tostring(name))
    end
  end},
  {"outline fonts and their functions belong to the compatibility mode only", function()
    -- A real TrueType file (the face installed beside the runner) and a broken one.
    local runner = assert(os.getenv("MORVANE_HEADLESS"), "MORVANE_HEADLESS names the runner")
    local face = assert(io.open(runner:match("^(.*)/") .. "/fonts/DejaVuSans.ttf", "rb"))
    local trueType = writeFile(face:read("*a"))
    face:close()
    local broken = writeFile("\0\1\0\0" .. ("\255"):rep(64))
    for _, name in ipairs({trueType, broken, "flash0:/font/DejaVuSans.ttf"}) do
      t.raises("Font.load: Error loading font.", function() return Font.load(name) end, name)
    end
    for _, name in ipairs({"createProportional", "createMonoSpaced", "setPixelSizes", "getTextSize"}) do
      t.eq(rawget(Font, name), nil, name)
    end
    t.eq(IntraFont, nil, "IntraFont")
  end},
  {"tostring gives the file name exactly as passed", function()
    t.eq(tostring(basic), basicPath)
    local dotted = basicPath:gsub("^/tmp/", "/tmp/./")
    t.eq(tostring(Font.load(dotted)), dotted)
    local message = t.errorOf(function() return tostring(Font) end)
    t.eq(message:match("Font expected, got table") ~= nil, true, message)
  end},
  {"two loads of one file are independent", function()
    local first, second = Font.load(basicPath), Font.load(basicPath)
    first = nil
    collectgarbage("collect")
    local image = Image.createEmpty(3, 1)
    image:fontPrint(second, 0, 0, L("A"))
    t.eq(picture(image), "##.")
    -- __gc is reachable through the metatable; calling it early, even twice, must not free the font
    -- a second time nor leave a dangling one behind.
    local third = Font.load(basicPath)
    local gc = getmetatable(third).__gc
    gc(third)
    gc(third)
    image:clear()
    image:fontPrint(third, 0, 0, L("A"))
    t.eq(picture(image), "...", "released font")
    t.eq(tostring(third), "", "released font's name")
    image:fontPrint(second, 1, 0, L("A"))
    t.eq(picture(image), ".##", "the other font")
  end},
})

for _, name in ipairs(temporaryFiles) do os.remove(name) end
t.done()
