-- blit: argument forms, the alpha flag, clipping, the four copy paths, the screen as source and
-- target, and an image blitted onto itself.
local t = dofile("testlib.lua")
local d = dofile("drawlib.lua")

local kBlit = "Argument error: image:blit() takes 3, 4, 7 or 8 arguments, and MUST be called with a colon."

local A = Color.new(200, 0, 0, 255)
local B = Color.new(0, 100, 0, 255)
local clearWhite = Color.new(255, 255, 255, 0)
local back = Color.new(10, 20, 30, 255)
local legend = {A = A, B = B, _ = clearWhite, ["."] = back, ["0"] = Color.new(0, 0, 0, 0)}

-- A small sprite from picture rows in the legend above.
local function sprite(...)
  local lines = {...}
  local img = Image.createEmpty(#lines[1], #lines)
  for y, line in ipairs(lines) do
    for x = 1, #line do img:pixel(x - 1, y - 1, legend[line:sub(x, x)]) end
  end
  return img
end

local function filled(w, h, color)
  local img = Image.createEmpty(w, h)
  img:clear(color)
  return img
end

t.cases({
  {"argument counts", function()
    local target, src = filled(4, 4, back), sprite("AB", "BA")
    t.raises(kBlit, function() target:blit(0, 0) end)
    t.raises(kBlit, function() target:blit(0, 0, src, 0, 0) end)
    t.raises(kBlit, function() target:blit(0, 0, src, 0, 0, 1) end)
    t.raises(kBlit, function() target:blit(0, 0, src, 0, 0, 1, 1, true, 1) end)
    t.raises(kBlit, function() Image.blit() end)
    t.eq(d.picture(target, 0, 0, 4, 4, legend), d.rows("....", "....", "....", "...."), "nothing drawn")
  end},
  {"forms with and without a rectangle and a flag", function()
    local src = sprite("AB_", "BA_", "__A")
    -- On an image a transparent source pixel still blends: "," is the background lowered by one.
    local cases = {
      {function(img) img:blit(1, 0, src) end,
        d.rows(".AB.", ".BA.", "...A", "...."), d.rows(".AB,", ".BA,", ".,,A", "....")},
      {function(img) img:blit(1, 0, src, false) end,
        d.rows(".AB_", ".BA_", ".__A", "....")},
      {function(img) img:blit(0, 1, src, 1, 1, 2, 2) end,
        d.rows("....", "A...", ".A..", "...."), d.rows("....", "A,..", ",A..", "....")},
      {function(img) img:blit(0, 1, src, 1, 1, 2, 2, nil) end,
        d.rows("....", "A_..", "_A..", "....")},
      {function(img) img:blit(0, 1, src, 1, 1, 2, 2, "yes") end,
        d.rows("....", "A...", ".A..", "...."), d.rows("....", "A,..", ",A..", "....")},
      {function(img) img:blit("1", 2.5, src, 0.5, 0, 1.5, 1) end,
        d.rows("....", "....", ".AB.", "....")},
    }
    local shades = {[","] = Color.new(9, 19, 29, 255)}
    for k, v in pairs(legend) do shades[k] = v end
    for i, case in ipairs(cases) do
      screen:clear(back)
      case[1](screen)
      t.eq(d.picture(screen, 0, 0, 4, 4, shades), case[2], "case " .. i .. " on the screen")
      local img = filled(4, 4, back)
      case[1](img)
      t.eq(d.picture(img, 0, 0, 4, 4, shades), case[3] or case[2], "case " .. i .. " on an image")
    end
  end},
  {"the flag is a Lua truth value: 0 is true", function()
    local src = filled(1, 1, Color.new(0, 0, 0, 0))
    local img = filled(1, 1, Color.new(10, 20, 30, 40))
    img:blit(0, 0, src, 0)
    t.eq(tostring(img:pixel(0, 0)), "Color (r 9, g 19, b 29, a 40)", "blended")
    img:blit(0, 0, src, false)
    t.eq(d.word(img:pixel(0, 0)), 0, "copied")
  end},
  {"fully transparent sprites: untouched screen, image channels lowered by one", function()
    local ghost = filled(10, 10, Color.new(255, 255, 255, 0))
    screen:clear(Color.new(1, 128, 255, 7))
    screen:blit(5, 5, ghost)
    t.eq(d.extent(screen, Color.new(1, 128, 255, 7), 20, 20), 400, "screen")
    local img = filled(20, 20, Color.new(1, 128, 255, 7))
    img:blit(5, 5, ghost)
    local count, box = d.extent(img, Color.new(0, 127, 254, 7), 20, 20)
    t.eq(count .. " " .. box, "100 5,5-14,14", "image")
    local dark = filled(2, 2, Color.new(0, 0, 0, 9))
    dark:blit(0, 0, ghost)
    t.eq(tostring(dark:pixel(1, 1)), "Color (r 0, g 0, b 0, a 9)", "zero channels stay zero")
  end},
  {"half transparent pixels: stored on the screen, blended on an image", function()
    local src = filled(1, 1, Color.new(200, 0, 0, 128))
    screen:clear(Color.new(0, 0, 255))
    screen:blit(0, 0, src)
    t.eq(tostring(screen:pixel(0, 0)), "Color (r 200, g 0, b 0, a 128)", "screen")
    local img = Image.createEmpty(1, 1)
    img:blit(0, 0, src)
    t.eq(tostring(img:pixel(0, 0)), "Color (r 100, g 0, b 0, a 128)", "image")
    local under = filled(1, 1, Color.new(0, 0, 0, 100))
    under:blit(0, 0, filled(1, 1, Color.new(0, 0, 0, 200)))
    t.eq(under:pixel(0, 0):colors().a, 255, "alpha saturates")
    local alphaOne = filled(1, 1, Color.new(9, 8, 7, 1))
    screen:blit(1, 0, alphaOne)
    t.eq(tostring(screen:pixel(1, 0)), "Color (r 9, g 8, b 7, a 1)", "alpha 1 replaces on the screen")
  end},
  {"clipping against the target", function()
    local row = Image.createEmpty(10, 1)
    for x = 0, 9 do row:pixel(x, 0, Color.new(x, 0, 0)) end
    local img = filled(10, 1, back)
    img:blit(-3, 0, row)
    for x = 0, 6 do t.eq(img:pixel(x, 0):colors().r, x + 3, "column " .. x) end
    t.eq(img:pixel(7, 0) == back, true, "right of the copy")
    local untouched = filled(4, 4, back)
    untouched:blit(0, 0, row, -1, 0, 5, 1)
    untouched:blit(0, 0, row, 0, -1, 5, 1)
    untouched:blit(0, 0, row, 0, 0, 0, 1)
    untouched:blit(4, 0, row)
    untouched:blit(-10, 0, row)
    t.eq(d.extent(untouched, back, 4, 4), 16, "refused blits draw nothing")
  end},
  {"the moved corner is compared with the target's width", function()
    local wide = Image.createEmpty(100, 1)
    for x = 0, 99 do wide:pixel(x, 0, Color.new(x, 1, 1)) end
    local img = filled(50, 1, back)
    img:blit(-60, 0, wide)
    t.eq(d.extent(img, back, 50, 1), 50, "corner 60 is past width 50")
    img:blit(-40, 0, wide)
    t.eq(img:pixel(0, 0):colors().r .. " " .. img:pixel(49, 0):colors().r, "40 89", "corner 40")
  end},
  {"a rectangle past the source reads only the source", function()
    local src = sprite("AB", "BA")
    local img = filled(5, 4, back)
    img:blit(1, 1, src, 1, 0, 100, 100)
    t.eq(d.picture(img, 0, 0, 5, 4, legend), d.rows(".....", ".B...", ".A...", "....."), "cut to the source")
    img:blit(0, 0, src, 2, 0, 1, 1)
    img:blit(0, 0, src, 0, 0, 2^31 - 1, 2^31 - 1)
    t.eq(d.picture(img, 0, 0, 5, 4, legend), d.rows("AB...", "BA...", ".A...", "....."), "huge rectangle")
  end},
  {"errors draw nothing", function()
    local img = filled(3, 3, back)
    local src = sprite("AAA", "AAA", "AAA")
    t.raises("bad argument #2 to 'blit' (Image expected, got table)", function() img:blit(0, 0, {}) end)
    t.raises("bad argument #2 to 'blit' (Image expected, got userdata)", function() img:blit(0, 0, A) end)
    t.raises("bad argument #6 to 'blit' (number expected, got string)", function() img:blit(0, 0, src, 0, 0, 3, "x") end)
    t.raises("calling 'blit' on bad self (number expected, got nil)", function() img:blit(nil, 0, src) end)
    t.raises("bad argument #1 to 'blit' (number expected, got string)", function() img:blit(0, "y", src) end)
    t.raises("bad argument #3 to 'blit' (number expected, got boolean)", function() img:blit(0, 0, src, true, 0, 1, 1) end)
    t.raises("bad argument #1 to 'blit' (number expected, got nil)", function() screen:blit(0, nil, src, false) end)
    t.raises("Method must be called with a colon!", function() src.blit(1, 0, 0, src) end)
    t.raises("bad argument #1 to 'blit' (Image expected, got userdata)", function() Image.blit(A, 0, 0, src) end)
    t.eq(d.extent(img, back, 3, 3), 9, "untouched")
  end},
  {"numbers may come as numeric strings", function()
    local img = filled(4, 3, back)
    img:blit("1", " 2 ", sprite("AB"), "1", "0x0", "1", "1.4")
    t.eq(d.picture(img, 0, 0, 4, 3, legend), d.rows("....", "....", ".B.."))
  end},
  {"the screen as a source is the draw frame", function()
    screen:clear(back)
    screen:fillRect(2, 1, 2, 2, A)
    local img = filled(6, 4, B)
    img:blit(0, 0, screen, 1, 0, 6, 4)
    t.eq(d.picture(img, 0, 0, 6, 4, legend), d.rows("......", ".AA...", ".AA...", "......"), "before any flip")
    screen.flip()
    screen:clear(B)
    img:blit(0, 0, screen, false)
    t.eq(d.extent(img, B, 6, 4), 24, "after a flip")
    -- Any other table is the screen as self but not as a source.
    t.raises("bad argument #2 to 'blit' (Image expected, got table)", function() img:blit(0, 0, Image) end)
  end},
  {"the screen onto itself", function()
    screen:clear(back)
    screen:fillRect(0, 0, 2, 2, A)
    screen:blit(3, 1, screen, 0, 0, 2, 2)
    t.eq(d.picture(screen, 0, 0, 6, 4, legend), d.rows("AA....", "AA.AA.", "...AA.", "......"))
    -- Copying one row down repeats the first row: each row reads what the row above just wrote.
    screen:clear(back)
    screen:pixel(0, 0, A)
    screen:blit(0, 1, screen, 0, 0, 1, 3, false)
    t.eq(d.picture(screen, 0, 0, 2, 4, legend), d.rows("A.", "A.", "A.", "A."))
  end},
  {"an image onto itself copies word by word from the left", function()
    local img = sprite("AB_BB", "B_BAB")
    img:blit(1, 0, img, 0, 0, 4, 1, false)
    t.eq(d.picture(img, 0, 0, 5, 2, legend), d.rows("AAAAA", "B_BAB"), "right by one")
    img = sprite("AB_BB", "B_BAB")
    img:blit(0, 0, img, 1, 0, 4, 2, false)
    t.eq(d.picture(img, 0, 0, 5, 2, legend), d.rows("B_BBB", "_BABB"), "left by one")
  end},
})
t.done()
