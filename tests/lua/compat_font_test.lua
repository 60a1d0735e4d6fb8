-- The compatibility mode's fonts: outline files through Font.load, the built-in faces, fontPrint on
-- the baseline with plain, L and number texts, getTextSize, and IntraFont's style, alignments,
-- shadow, fades and scrolling column, with the faces installed beside the runner.
local t = dofile("testlib.lua")
local lib = dofile("compatlib.lua")

local faces = assert(os.getenv("MORVANE_HEADLESS"), "MORVANE_HEADLESS names the runner"):match("^(.*)/") .. "/fonts"
local sansPath = faces .. "/DejaVuSans.ttf"
local sansBytes = assert(lib.read(sansPath), "the bundled faces are built beside the runner")

local white = Color.new(255, 255, 255)
local clear = Color.new(0, 0, 0, 0)

-- Rows and columns of the target's region holding any pixel that is not the background.
local function ink(target, w, h, background)
  background = background or clear
  local top, bottom, left, right
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      if target:pixel(x, y) ~= background then
        top = top or y
        bottom = y
        left = math.min(left or x, x)
        right = math.max(right or x, x)
      end
    end
  end
  return {top = top, bottom = bottom, left = left, right = right}
end

-- The region as one string of colour words, to compare two drawings whole. Joined row by row, so
-- that no table grows long: the collector-stress run traverses every live table at each allocation.
local function snapshot(target, x0, y0, w, h)
  local rows = {}
  for y = y0, y0 + h - 1 do
    local row = {}
    for x = x0, x0 + w - 1 do
      local c = target:pixel(x, y):colors()
      row[#row + 1] = string.format("%02x%02x%02x%02x", c.r, c.g, c.b, c.a)
    end
    rows[#rows + 1] = table.concat(row)
  end
  return table.concat(rows, "/")
end

-- The text drawn on a new image, by default 96 x 24 with the baseline at y = 18: room for a line
-- of 16-pixel text. Regions stay small: the collector-stress run collects at every pixel read.
local function printed(font, text, color, w, h, x, y)
  local image = Image.createEmpty(w or 96, h or 24)
  if color then
    image:fontPrint(font, x or 2, y or 18, text, color)
  else
    image:fontPrint(font, x or 2, y or 18, text)
  end
  return image
end

local function whole(image) return snapshot(image, 0, 0, image:width(), image:height()) end

local function within(actual, expected, tolerance, what)
  if math.abs(actual - expected) > tolerance then
    error(string.format("%s: expected %d (+-%d), got %d", what, expected, tolerance, actual), 2)
  end
end

local game = lib.fixture({
  ["Fonts/Title.TTF"] = sansBytes,
  ["Fonts/broken.ttf"] = "\0\1\0\0" .. string.rep("\255", 300),
  ["Fonts/cut.ttf"] = sansBytes:sub(1, 2000),
  ["Fonts/empty.ttf"] = "",
  ["Fonts/Menu.PGF"] = "PGF0 not read",
})

local ok, failure = pcall(t.cases, {
  {"ink height matches the pixel size and the baseline is at y, on images and on the screen", function()
    for _, size in ipairs({11, 20}) do
      local font = Font.load(sansPath)
      font:setPixelSizes(size, size)
      -- The bar spans the face's whole em; H stands on the baseline.
      local bar = ink(printed(font, "|", nil, 12, 32, 2, 26), 12, 32)
      within(bar.bottom - bar.top + 1, size, 1, "bar height at " .. size)
      local letter = ink(printed(font, "H", nil, 20, 32, 2, 26), 20, 32)
      t.eq(letter.bottom, 25, "H's bottom row at " .. size)
      screen:clear()
      screen:fontPrint(font, 2, 26, "H")
      t.eq(ink(screen, 20, 32).bottom, 25, "on the screen at " .. size)
    end
    screen:clear()
  end},
  {"a font before setPixelSizes is 16 pixels; w = 0 keeps the face's proportions", function()
    local font = Font.load(sansPath)
    local bar = ink(printed(font, "|", nil, 12, 24), 12, 24)
    t.eq(bar.bottom - bar.top + 1, 16, "default bar height")
    local square, auto, wide = Font.load(sansPath), Font.load(sansPath), Font.load(sansPath)
    square:setPixelSizes(30, 30)
    auto:setPixelSizes(0, 30)
    wide:setPixelSizes(60, 30)
    t.eq(whole(printed(auto, "Wig", nil, 60, 40, 2, 32)), whole(printed(square, "Wig", nil, 60, 40, 2, 32)),
      "0 x 30 is 30 x 30")
    within(wide:getTextSize("Wig").width, 2 * square:getTextSize("Wig").width, 2, "60 x 30 is twice as wide")
    local tall = ink(printed(wide, "|", nil, 30, 40, 2, 32), 30, 40)
    within(tall.bottom - tall.top + 1, 30, 1, "60 x 30 keeps the height")
  end},
  {"plain UTF-8, L's text and numbers draw the same", function()
    local font = Font.createProportional()
    for _, case in ipairs({
      {"digits", "1234", L("1234")},
      {"accents", "Straße é €", L("Straße é €")},
      {"an integer", "42", 42},
      {"a fraction, as Lua prints it", "0.5", 0.5},
      {"a large number", "1e+20", 1e20},
    }) do
      t.eq(whole(printed(font, case[3])), whole(printed(font, case[2])), case[1])
    end
    t.eq(ink(printed(font, "\n\t", nil, 24, 24), 24, 24).top, nil, "control characters draw nothing")
  end},
  {"white by default, the colour given otherwise, its alpha scaling the coverage", function()
    local font = Font.createProportional()
    font:setPixelSizes(0, 30)
    local plain = printed(font, "|", nil, 16, 50, 4, 40)
    local bar = ink(plain, 16, 50)
    local x, y = bar.left + 1, math.floor((bar.top + bar.bottom) / 2)
    t.eq(plain:pixel(x, y), white, "a fully covered pixel")
    local faded = Image.createEmpty(16, 50)
    faded:clear(Color.new(0, 0, 0))
    faded:fontPrint(font, 4, 40, "|", Color.new(200, 100, 50, 128))
    local c = faded:pixel(x, y):colors()
    t.eq(string.format("%d,%d,%d,%d", c.r, c.g, c.b, c.a), "100,50,25,255", "half alpha over black")
    local none = printed(font, "|", Color.new(255, 0, 0, 0), 16, 50, 4, 40)
    t.eq(ink(none, 16, 50).top, nil, "alpha 0 draws nothing")
  end},
  {"clipped to the target wherever the text starts", function()
    local font = Font.createProportional()
    font:setPixelSizes(0, 30)
    for _, case in ipairs({{-10, 20}, {150, 20}, {5, 5}, {5, 80}, {-2147483648, 20}, {2147483647, 2147483647}}) do
      local image = printed(font, "WWWW", white, 40, 40, case[1], case[2])
      t.eq(image:width(), 40, "x " .. case[1] .. ", y " .. case[2])
    end
    local edge = printed(font, "WWWW", white, 40, 40, -10, 30)
    t.eq(ink(edge, 40, 40).left, 0, "text starting left of the image is drawn from its first column")
  end},
  {"the built-in faces: proportional and monospaced, cheap to make again", function()
    local sans, mono = Font.createProportional(), Font.createMonoSpaced()
    t.eq(sans:getTextSize("iiii").width < sans:getTextSize("WWWW").width, true, "proportional")
    t.eq(mono:getTextSize("iiii").width, mono:getTextSize("WWWW").width, "monospaced")
    mono:setPixelSizes(0, 20)
    t.eq(mono:getTextSize("ab").width, 2 * mono:getTextSize("a").width, "fixed advance")
    -- A proportional face draws as the bundled Sans file does.
    t.eq(whole(printed(sans, "Hello", nil, 48)), whole(printed(Font.load(sansPath), "Hello", nil, 48)), "the Sans face")
    local fonts = {}
    for i = 1, 200 do
      fonts[i] = Font.createProportional()
      fonts[i]:setPixelSizes(0, 10 + i % 5)
    end
    fonts = nil
    collectgarbage("collect")
    t.eq(whole(printed(Font.createProportional(), "Hello", nil, 48)), whole(printed(sans, "Hello", nil, 48)),
      "after many were made and collected")
  end},
  {"getTextSize: the pen's travel and the pixel height", function()
    local font = Font.load(sansPath)
    font:setPixelSizes(0, 24)
    local size = font:getTextSize("Tab")
    t.eq(size.height, 24, "height")
    local together = printed(font, "Tab", nil, 48, 30, 2, 24)
    local parts = Image.createEmpty(48, 30)
    parts:fontPrint(font, 2, 24, "Ta")
    parts:fontPrint(font, 2 + font:getTextSize("Ta").width, 24, "b")
    t.eq(whole(parts), whole(together), "the next text starts at x + width")
    t.eq(font:getTextSize(L("Tab")).width, size.width, "L's text")
    t.eq(font:getTextSize("").width, 0, "empty")
    t.eq(font:getTextSize(12).width, font:getTextSize("12").width, "a number")
  end},
  {"Font.load errors in the compatibility mode", function()
    for _, name in ipairs({game .. "/fonts/missing.ttf", game .. "/fonts/broken.ttf", game .. "/fonts/cut.ttf",
                           game .. "/fonts/empty.ttf", game .. "/fonts", "flash0:/font/none.ttf"}) do
      t.raises("Font.load: Error loading font.", function() return Font.load(name) end, name)
    end
    t.raises("Argument error: Font.load(filename) takes one argument.", function() return Font.load() end)
    t.raises("bad argument #1 to 'load' (string expected, got table)", function() return Font.load({}) end)
    local font = Font.load(game .. "/FONTS/title.ttf")
    t.eq(tostring(font), game .. "/FONTS/title.ttf", "found in another letter case, named as given")
    t.raises("bad argument #2 to 'setPixelSizes' (number expected, got no value)", function() font:setPixelSizes(1) end)
    t.raises("bad argument #1 to 'getTextSize' (string expected, got nil)", function() font:getTextSize(nil) end)
  end},
  {"dropped outline fonts are freed at the pace they are loaded", function()
    -- Each holds its 740 KB file, which the collector sees as a few dozen bytes: uncounted, the
    -- thousand dropped fonts of either kind reached about 700 MiB.
    for _, load in ipairs({"Font.load", "IntraFont.load"}) do
      local peak = lib.childPeak(game, "for i = 1, 1000 do local font = " .. load .. "('fonts/title.ttf') end")
      assert(peak < 100 * 1024, load .. ": peak resident size " .. peak .. " kB")
    end
  end},

  {"a bitmap font keeps its size and is measured by its advances", function()
    local font = Font.load(game .. "/fonts/../Fonts/Title.TTF")
    t.eq(font:getTextSize("x").height, 16, "outline")
    local fontlib = dofile("fontlib.lua")
    local path = fontlib.writeFile(fontlib.fontFile(9, -3, {{0x41, {w = 2, h = 2, adv = 3}}}))
    local bitmap = Font.load(path)
    bitmap:setPixelSizes(40, 40)
    local size = bitmap:getTextSize(L("AAB"))
    t.eq(size.width .. "x" .. size.height, "6x12", "bitmap")
    local image = Image.createEmpty(8, 4)
    image:fontPrint(bitmap, 0, 0, L("A"))
    t.eq(image:pixel(0, 0), Color.new(0, 0, 0), "its fontPrint is the default mode's: black at y")
    os.remove(path)
  end},
  {"flash0:/font/ names the bundled faces, in any letter case", function()
    local a, b = Font.load("flash0:/font/DejaVuSans.ttf"), Font.load("FLASH0:/FONT/dejavusans.TTF")
    t.eq(whole(printed(a, "Hi", nil, 24)), whole(printed(b, "Hi", nil, 24)), "the same face")
    t.eq(whole(printed(a, "Hi", nil, 24)), whole(printed(Font.load(sansPath), "Hi", nil, 24)), "the file")
  end},
  {"IntraFont: the console's files stand for bundled faces by their number", function()
    local function drawn(f, text)
      screen:clear()
      f:setStyle(1.0, white, 0, IntraFont.ALIGN_LEFT)
      f:print(10, 40, text)
      return snapshot(screen, 8, 24, 40, 22)
    end
    local function asFile(file, text)
      screen:clear()
      screen:fontPrint(Font.load("flash0:/font/" .. file), 10, 40, text)
      return snapshot(screen, 8, 24, 40, 22)
    end
    for _, case in ipairs({
      {"flash0:/font/ltn0.pgf", "DejaVuSans.ttf"},
      {"flash0:/font/ltn1.pgf", "DejaVuSerif.ttf"},
      {"flash0:/font/ltn4.pgf", "DejaVuSans-Bold.ttf"},
      {"FLASH0:/FONT/LTN10.PGF", "DejaVuSans-Oblique.ttf"},
      {"flash0:/font/jpn0.pgf", "DejaVuSans.ttf"},
      {game .. "/fonts/menu.pgf", "DejaVuSans.ttf"},
      {game .. "/FONTS/Title.ttf", "DejaVuSans.ttf"},
    }) do
      t.eq(drawn(IntraFont.load(case[1]), "Rag"), asFile(case[2], "Rag"), case[1])
    end
    t.raises("IntraFont.load: Error loading font.", function() return IntraFont.load(game .. "/fonts/other.pgf") end)
    t.raises("IntraFont.load: Error loading font.", function() return IntraFont.load(game .. "/fonts/broken.ttf") end)
    t.raises("bad argument #1 to 'load' (string expected, got no value)", function() return IntraFont.load() end)
    screen:clear()
  end},
  {"IntraFont: each alignment anchors the text at x, on the baseline y", function()
    local f = IntraFont.load("flash0:/font/ltn0.pgf", IntraFont.CACHE_ALL)
    local width = f:measureText("Middle")
    local reference = Font.createProportional()
    t.eq(width, reference:getTextSize("Middle").width, "measureText at scale 1 is the 16-pixel width")
    for _, case in ipairs({
      {"left", IntraFont.ALIGN_LEFT, 20, 20},
      {"centre", IntraFont.ALIGN_CENTER, 240, 240 - math.floor(width / 2)},
      {"right", IntraFont.ALIGN_RIGHT, 479, 479 - width},
      {"no options", 0, 20, 20},
    }) do
      screen:clear()
      f:setStyle(1.0, white, 0, case[2])
      local after = f:print(case[3], 30, "Middle")
      t.eq(after, case[4] + width, case[1] .. ": the x after the text")
      -- Around where the reference text stands, a few pixels wider on each side.
      local left = math.max(0, case[4] - 4)
      local w = math.min(480, case[4] + width + 4) - left
      local drawn = snapshot(screen, left, 14, w, 20)
      screen:clear()
      screen:fontPrint(reference, case[4], 30, "Middle")
      t.eq(drawn, snapshot(screen, left, 14, w, 20), case[1])
    end
    f:setStyle(0.5, white, 0, 0)
    within(f:measureText("Middle"), width / 2, 3, "half scale is about half as wide")
    screen:clear()
  end},
  {"IntraFont: a shadow one pixel down and right, under the text; fades by alpha", function()
    local f = IntraFont.load("flash0:/font/ltn0.pgf")
    local font = Font.load("flash0:/font/DejaVuSans.ttf")
    for _, case in ipairs({
      {"opaque", Color.new(255, 255, 0), Color.new(0, 0, 255)},
      {"fading text", Color.new(255, 255, 0, 100), Color.new(0, 0, 255, 100)},
      {"no shadow", Color.new(255, 255, 255, 40), Color.new(0, 0, 0, 0)},
      {"colour words as numbers", 0xFF00FFFF, 0x80FF0000},
    }) do
      screen:clear(Color.new(30, 30, 30))
      f:setStyle(1.0, case[2], case[3], 0)
      f:print(10, 30, "Shade")
      local drawn = snapshot(screen, 8, 16, 48, 20)
      screen:clear(Color.new(30, 30, 30))
      local text, shadow = case[2], case[3]
      if type(text) == "number" then
        text = Color.new(255, 255, 0, 255)
        shadow = Color.new(0, 0, 255, 128)
      end
      if shadow:colors().a > 0 then screen:fontPrint(font, 11, 31, "Shade", shadow) end
      screen:fontPrint(font, 10, 30, "Shade", text)
      t.eq(drawn, snapshot(screen, 8, 16, 48, 20), case[1])
    end
    screen:clear()
    f:setStyle(1.0, Color.new(255, 255, 255, 0), Color.new(0, 0, 0, 0), 0)
    f:print(10, 30, "Gone")
    t.eq(ink(screen, 48, 36).top, nil, "alpha 0 draws nothing")
    screen:clear()
  end},
  {"IntraFont: a scrolling column moves the text through its width and draws nowhere else", function()
    local f = IntraFont.load("flash0:/font/ltn0.pgf")
    local font = Font.createProportional()
    local text = "A long line that does not fit"
    local textWidth = f:measureText(text)
    f:setStyle(1.0, white, 0, IntraFont.SCROLL_THROUGH)
    local x, column = 100, 60
    local empty = snapshot(Image.createEmpty(column, 20), 0, 0, column, 20)
    local function strip(left, w) return snapshot(screen, left, 26, w, 20) end
    -- Call i shows the text i - 1 pixels left of the column's edge; once it has passed, it enters
    -- again from the right.
    local checked = {[1] = x, [2] = x - 1, [30] = x - 29, [textWidth + 2] = false, [textWidth + 3] = x + column - 1}
    for i = 1, textWidth + 3 do
      screen:clear()
      t.eq(f:printColumn(x, 40, column, text), x, "the x to pass again")
      local at = checked[i]
      if at ~= nil then
        local drawn = strip(x, column)
        t.eq(strip(x - 12, 12) .. strip(x + column, 12), snapshot(Image.createEmpty(24, 20), 0, 0, 12, 20) ..
          snapshot(Image.createEmpty(24, 20), 0, 0, 12, 20), "nothing outside the column, call " .. i)
        screen:clear()
        if at then screen:fontPrint(font, at, 40, text) end
        t.eq(drawn, at and strip(x, column) or empty, "call " .. i)
      end
    end
    -- Text that fits stands still, aligned in the column.
    f:setStyle(1.0, white, 0, IntraFont.SCROLL_THROUGH + IntraFont.ALIGN_RIGHT)
    screen:clear()
    f:printColumn(x, 40, column, "Hi")
    local first = strip(x, column)
    screen:clear()
    f:printColumn(x, 40, column, "Hi")
    t.eq(strip(x, column), first, "a short text does not move")
    screen:clear()
    screen:fontPrint(font, x + column - f:measureText("Hi"), 40, "Hi")
    t.eq(first, strip(x, column), "right-aligned in the column")
    screen:clear()
  end},
  {"IntraFont: unload, errors and objects", function()
    local f = IntraFont.load("flash0:/font/ltn0.pgf")
    t.eq(tostring(f), "IntraFont")
    t.raises("bad argument #1 to 'setStyle' (number expected, got nil)", function() f:setStyle(nil) end)
    t.raises("bad argument #3 to 'print' (string expected, got table)", function() f:print(1, 2, {}) end)
    f:unload()
    f:unload()
    t.raises("calling 'print' on bad self (IntraFont expected, got userdata)", function() f:print(1, 2, "x") end)
    t.raises("calling 'measureText' on bad self (IntraFont expected, got userdata)", function() f:measureText("x") end)
    t.raises("bad argument #1 to 'measureText' (IntraFont expected, got table)", function() IntraFont.measureText({}, "x") end)
  end},
  {"the console's file substitution is told once on standard error", function()
    local code, out, err = lib.run(game, [[
      IntraFont.load("flash0:/font/ltn0.pgf")
      IntraFont.load("flash0:/font/ltn0.pgf")
      IntraFont.load("flash0:/font/ltn5.pgf")
    ]])
    t.eq(code, 0, "exit code " .. tostring(err))
    local _, count = err:gsub("IntraFont.load", "")
    t.eq(count, 2, err)
    t.eq(err:find('morvane: IntraFont.load: "flash0:/font/ltn5.pgf" is drawn with DejaVuSerif-Bold.ttf', 1, true) ~= nil,
      true, err)
  end},
  {"a scene of every kind looks as stored", function()
    -- Drawn in a runner of its own, whose shot is what the window would show.
    local code, _, err = lib.run(game, [[
      screen:clear(Color.new(20, 30, 60))
      local sans = Font.createProportional()
      sans:setPixelSizes(0, 11)
      screen:fontPrint(sans, 8, 20, "Eleven pixels on y = 20", Color.new(255, 255, 255))
      local mono = Font.createMonoSpaced()
      mono:setPixelSizes(10, 14)
      screen:fontPrint(mono, 8, 44, "Mono 10 x 14: 0123456789", Color.new(120, 255, 120))
      local serif = Font.load("flash0:/font/DejaVuSerif-Bold.ttf")
      serif:setPixelSizes(0, 40)
      screen:fontPrint(serif, 8, 100, "Serif 40", Color.new(255, 200, 40, 200))
      local intra = IntraFont.load("flash0:/font/ltn0.pgf")
      intra:setStyle(0.75, Color.new(255, 255, 255), Color.new(0, 0, 0, 160), IntraFont.ALIGN_CENTER)
      intra:print(240, 140, "Centred with a shadow")
      intra:setStyle(1.0, Color.new(255, 80, 80, 128), 0, IntraFont.ALIGN_RIGHT)
      intra:print(479, 170, "Fading, right")
      screen:fontPrint(sans, 8, 200, L("L's text: é ß €"), Color.new(200, 200, 255))
      local image = Image.createEmpty(100, 30)
      image:clear(Color.new(0, 0, 0, 128))
      image:fontPrint(Font.load("fonts/title.ttf"), -5, 22, 3.25)
      screen:blit(300, 220, image)
      screen.flip()
      screen.waitVblankStart()
    ]], "--compat --main child-main.lua --shot scene.png")
    t.eq(code, 0, "exit code (" .. tostring(err) .. ")")
    local shot = Image.load(game .. "/scene.png")
    local kept = os.getenv("TMPDIR") or "/tmp"
    kept = kept .. "/compat_fonts-actual.png"
    os.execute("cp " .. lib.quoted(game .. "/scene.png") .. " " .. lib.quoted(kept))
    local found, expected = pcall(Image.load, "../expected/compat_fonts.png")
    t.eq(found, true, "the stored picture tests/expected/compat_fonts.png (this run's: " .. kept .. ")")
    t.eq(expected:width() .. "x" .. expected:height(), "480x272", "stored size")
    local differing = 0
    for y = 0, 271 do
      for x = 0, 479 do
        if shot:pixel(x, y) ~= expected:pixel(x, y) then differing = differing + 1 end
      end
    end
    t.eq(differing, 0, "pixels that differ from tests/expected/compat_fonts.png (this run's: " .. kept .. ")")
    os.remove(kept)
  end},
})
lib.cleanup()
if not ok then error(failure, 0) end
t.done()
