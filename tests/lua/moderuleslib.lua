-- Cases run in both modes, each with the answer of either mode: drawing onto the screen in a
-- translucent colour (the compatibility mode blends source over and keeps the screen opaque; the
-- default mode stores the colour word) and numbers read as integers (the compatibility mode
-- truncates toward zero; the default mode rounds to nearest, ties to even).
-- Used as dofile("moderuleslib.lua")(t, compat), compat true in the compatibility mode.
local drawlib = dofile("drawlib.lua")
local fontlib = dofile("fontlib.lua")
local picture, rows = drawlib.picture, drawlib.rows

return function(t, compat)
  -- The answer of this run's mode.
  local function pick(default, compatible)
    if compat then return compatible end
    return default
  end

  local white = Color.new(255, 255, 255)
  local veil = Color.new(0, 0, 0, 128)
  local red, blue = Color.new(255, 0, 0), Color.new(0, 0, 255)
  -- Each channel of a pixel under alpha 128: 255 * 127 / 256, truncated.
  local legend = {
    W = white, V = veil, R = red, B = blue,
    G = Color.new(126, 126, 126), r = Color.new(126, 0, 0), b = Color.new(0, 0, 126),
    K = Color.new(0, 0, 0), T = Color.new(0, 0, 0, 0),
  }

  -- Six by four pixels at (10, 10): red on the left, blue on the right.
  local function drawPicture()
    screen:clear(white)
    screen:fillRect(10, 10, 3, 4, red)
    screen:fillRect(13, 10, 3, 4, blue)
  end

  local function image(w, h, colour)
    local img = Image.createEmpty(w, h)
    img:clear(colour)
    return img
  end

  return {
    {"a full-screen veil cleared to black of alpha a over a white screen", function()
      local cases = {
        -- a, the screen's pixel in the default mode, in the compatibility mode
        {0, "Color (r 255, g 255, b 255, a 255)", "Color (r 255, g 255, b 255, a 255)"},
        {64, "Color (r 0, g 0, b 0, a 64)", "Color (r 190, g 190, b 190, a 255)"},
        {128, "Color (r 0, g 0, b 0, a 128)", "Color (r 126, g 126, b 126, a 255)"},
        {255, "Color (r 0, g 0, b 0, a 255)", "Color (r 0, g 0, b 0, a 255)"},
      }
      local shade = Image.createEmpty(480, 272)
      for _, case in ipairs(cases) do
        shade:clear(Color.new(0, 0, 0, case[1]))
        screen:clear(white)
        screen:blit(0, 0, shade)
        for _, spot in ipairs({{0, 0}, {479, 0}, {240, 136}, {0, 271}, {479, 271}}) do
          t.eq(tostring(screen:pixel(spot[1], spot[2])), pick(case[2], case[3]),
            "alpha " .. case[1] .. " at " .. spot[1] .. "," .. spot[2])
        end
      end
    end},
    {"a translucent bar over a picture, drawn by each call", function()
      local blended = rows("RRRBBB", "rrrbbb", "rrrbbb", "RRRBBB")
      local stored = rows("RRRBBB", "VVVVVV", "VVVVVV", "RRRBBB")
      local calls = {
        {"fillRect", function() screen:fillRect(10, 11, 6, 2, veil) end},
        {"blit", function() screen:blit(10, 11, image(6, 2, veil)) end},
        {"blit with the alpha flag", function() screen:blit(8, 11, image(8, 2, veil), 0, 0, 8, 2, true) end},
        {"drawLine", function()
          screen:drawLine(10, 11, 15, 11, veil)
          screen:drawLine(15, 12, 10, 12, veil)
        end},
      }
      for _, call in ipairs(calls) do
        drawPicture()
        call[2]()
        t.eq(picture(screen, 10, 10, 6, 4, legend), pick(stored, blended), call[1])
      end
      -- Opaque and fully transparent bars are the same in both modes but for alpha 0, which the
      -- compatibility mode leaves out as a blit does.
      drawPicture()
      screen:fillRect(10, 11, 6, 1, Color.new(0, 0, 0))
      screen:fillRect(10, 12, 6, 1, Color.new(0, 0, 0, 0))
      t.eq(picture(screen, 10, 10, 6, 4, legend), rows("RRRBBB", "KKKKKK", pick("TTTTTT", "RRRBBB"), "RRRBBB"),
        "opaque and transparent bars")
      -- Copied without alpha, every word lands as it is in both modes.
      drawPicture()
      screen:blit(10, 11, image(6, 2, veil), false)
      t.eq(picture(screen, 10, 10, 6, 4, legend), stored, "blit without alpha")
    end},
    {"text in a translucent colour", function()
      -- Which pixels the built-in font inks, from an image, where print stores the word in both modes.
      local ink = image(16, 8, white)
      ink:print(0, 0, "A4", veil)
      local inked = picture(ink, 0, 0, 16, 8, legend)
      t.eq(inked:find("V") ~= nil and inked:find("[^WV\n]") == nil, true, "the oracle inks in V only")
      screen:clear(white)
      screen:print(20, 30, "A4", veil)
      t.eq(picture(screen, 20, 30, 16, 8, legend), pick(inked, (inked:gsub("V", "G"))), "print")

      -- A bitmap font glyph of three pixels: full coverage, coverage 7 of 13, none.
      local path = fontlib.writeFile(fontlib.fontFile(0, 0, {{0x41, {w = 3, h = 1, adv = 3, levels = {13, 7, 0}}}}))
      local font = Font.load(path)
      screen:clear(white)
      -- On the screen the glyph stands on the line: row 31 - 1.
      screen:fontPrint(font, 20, 31, L("A"), veil)
      local drawn = {}
      for x = 20, 22 do drawn[#drawn + 1] = tostring(screen:pixel(x, 30)) end
      t.eq(table.concat(drawn, " "), pick(
        "Color (r 0, g 0, b 0, a 128) Color (r 118, g 118, b 118, a 186) Color (r 255, g 255, b 255, a 255)",
        "Color (r 126, g 126, b 126, a 255) Color (r 186, g 186, b 186, a 255) Color (r 255, g 255, b 255, a 255)"),
        "fontPrint")
      screen:clear(white)
      screen:fontPrint(font, 20, 31, L("A"), Color.new(0, 0, 0))
      t.eq(tostring(screen:pixel(21, 30)), "Color (r 118, g 118, b 118, a 255)", "an opaque colour as ever")
      fontlib.removeFiles()
    end},
    {"a screen cleared to transparent black", function()
      screen:clear()
      screen:fillRect(0, 0, 2, 1, Color.new(255, 255, 255, 128))
      t.eq(tostring(screen:pixel(0, 0)), pick("Color (r 255, g 255, b 255, a 128)", "Color (r 127, g 127, b 127, a 255)"),
        "becomes opaque where a translucent colour blends")
      t.eq(tostring(screen:pixel(2, 0)), "Color (r 0, g 0, b 0, a 0)", "and stays as it was elsewhere")
    end},
    {"clear, pixel and drawing onto images store or blend as in the default mode", function()
      local colour = Color.new(10, 20, 30, 40)
      screen:clear(colour)
      t.eq(tostring(screen:pixel(5, 5)), "Color (r 10, g 20, b 30, a 40)", "clear")
      screen:pixel(6, 5, veil)
      t.eq(tostring(screen:pixel(6, 5)), "Color (r 0, g 0, b 0, a 128)", "pixel")
      local img = image(3, 1, white)
      img:fillRect(0, 0, 1, 1, veil)
      img:drawLine(1, 0, 1, 0, veil)
      img:blit(2, 0, image(1, 1, veil))
      t.eq(picture(img, 0, 0, 3, 1, legend), "VVG", "an image: fill and line store, blit blends")
    end},
    {"numbers read as integers", function()
      local cases = {
        -- value, as the default mode reads it, as the compatibility mode reads it
        {0.5, 0, 0}, {1.5, 2, 1}, {-0.5, 0, 0}, {-1.5, -2, -1}, {479.6, 480, 479}, {2 ^ 31, -2147483648, -2147483648},
        {2.5, 2, 2}, {-479.6, -480, -479}, {0 / 0, -2147483648, -2147483648},
      }
      local dot = image(1, 1, red)
      local strip = Image.createEmpty(480, 1)
      for _, case in ipairs(cases) do
        local value, expected = case[1], pick(case[2], case[3])
        local what = tostring(value)
        t.eq(Timer.new(value):stop(), expected, what .. " as a timer's start")
        -- The blit reads its numbers on a path of its own.
        strip:clear()
        strip:blit(value, 0, dot)
        if expected >= 0 and expected < 480 then
          t.eq(strip:pixel(expected, 0) == red, true, what .. " as a blit's x")
          t.eq(strip:pixel(expected == 0 and 1 or expected - 1, 0) == red, false, what .. " as a blit's x, beside")
        else
          t.eq(picture(strip, 0, 0, 480, 1, {T = Color.new(0, 0, 0, 0)}), string.rep("T", 480), what .. " off the strip")
        end
        t.eq(tostring(Color.new(10, 10, 10, value)), string.format("Color (r 10, g 10, b 10, a %d)",
          math.max(0, math.min(255, expected))), what .. " as alpha")
      end
      -- A game's own x < 480 check lets 479.6 through to the screen's last column.
      screen:clear()
      if compat then
        screen:pixel(479.6, 3, red)
        t.eq(screen:pixel(479, 3) == red, true, "pixel(479.6, y)")
      else
        t.raises("An argument was incorrect.", function() screen:pixel(479.6, 3, red) end)
      end
    end},
  }
end
