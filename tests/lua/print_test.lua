-- print: built-in 8 x 8 text on images and on the screen, whole cells only, ink colour as given.
local t = dofile("testlib.lua")
local d = dofile("drawlib.lua")

local white = Color.new(255, 255, 255)
local black = Color.new(0, 0, 0)
local ink = Color.new(255, 0, 0, 77)
local legend = {["#"] = ink, ["."] = white}
local block = "\219"

local function paper(w, h)
  local img = Image.createEmpty(w, h)
  img:clear(white)
  return img
end

-- Columns of row y that hold colour.
local function inkedColumns(target, color, y, w)
  local n = 0
  for x = 0, w - 1 do if target:pixel(x, y) == color then n = n + 1 end end
  return n
end

t.cases({
  {"letters land in their own cells", function()
    local img = paper(18, 9)
    img:print(0, 0, "AB", ink)
    t.eq(d.picture(img, 0, 0, 8, 8, legend), d.rows(
      "..#.....", ".#.#....", "#...#...", "#...#...", "#####...", "#...#...", "#...#...", "........"), "A")
    local count = d.extent(img, ink, 18, 9)
    local b = paper(8, 8)
    b:print(0, 0, "B", ink)
    t.eq(d.picture(img, 8, 0, 8, 8, legend), d.picture(b, 0, 0, 8, 8, legend), "B")
    t.eq(count, d.extent(b, ink, 8, 8) + 16, "no pixel outside the two cells")
  end},
  {"whole cells only on the screen", function()
    local cases = {
      {0, 0, string.rep(block, 100), 480, 0},
      {464, 0, block:rep(3), 16, 0},
      {-1, 0, block:rep(100), 0, 0},
      {-8, 0, block:rep(100), 0, 0},
      {0, 264, block, 8, 271},
      {0, 265, block, 0, 271},
      {0, -1, block, 0, 0},
      {0, 0, "", 0, 0},
      {0, 0, block .. "\0" .. block, 8, 0},
      {2^31 - 1, 0, block, 0, 0},
    }
    for _, case in ipairs(cases) do
      screen:clear(white)
      screen:print(case[1], case[2], case[3], ink)
      t.eq(inkedColumns(screen, ink, case[5], 480), case[4], "x " .. case[1] .. ", y " .. case[2])
    end
  end},
  {"the default ink is opaque black and any ink is stored unchanged", function()
    local img = paper(8, 8)
    img:print(0, 0, block)
    t.eq(tostring(img:pixel(7, 7)), "Color (r 0, g 0, b 0, a 255)", "default")
    img:print(0, 0, block, Color.new(1, 2, 3, 0))
    t.eq(d.word(img:pixel(0, 0)), 0x00030201, "transparent ink")
  end},
  {"spaces advance, control bytes are glyphs, numbers are their digits", function()
    local a, b = paper(24, 8), paper(24, 8)
    a:print(0, 0, " A", ink)
    b:print(8, 0, "A", ink)
    t.eq(d.picture(a, 0, 0, 24, 8, legend), d.picture(b, 0, 0, 24, 8, legend), "space")
    local nl = paper(24, 16)
    nl:print(0, 0, "\nA", ink)
    local _, box = d.extent(nl, ink, 24, 16)
    t.eq(tonumber(box:match(",(%d+)$")) <= 7, true, "newline stays in its row: " .. box)
    t.eq(d.picture(nl, 8, 0, 8, 8, legend), d.picture(b, 8, 0, 8, 8, legend), "A after the newline")
    local n, s = paper(24, 8), paper(24, 8)
    n:print(0, 0, 42, ink)
    s:print(0, 0, "42", ink)
    t.eq(d.picture(n, 0, 0, 24, 8, legend), d.picture(s, 0, 0, 24, 8, legend), "number")
    t.eq(d.extent(s, ink, 24, 8) > 0, true, "digits are inked")
  end},
  {"screen text goes to the draw frame", function()
    screen:clear(white)
    screen:print(0, 0, block, ink)
    screen.flip()
    t.eq(screen:pixel(0, 0) == ink, false, "not in the other frame")
    screen.flip()
    t.eq(screen:pixel(0, 0) == ink, true, "in the frame drawn")
  end},
  {"errors draw nothing", function()
    local img = paper(8, 8)
    t.raises("wrong number of arguments", function() img:print(0, 0) end)
    t.raises("wrong number of arguments", function() img:print(0, 0, "A", ink, 1) end)
    t.raises("Method must be called with a colon!", function() img.print(0, 0, "A", ink) end)
    t.raises("bad argument #2 to 'print' (string expected, got table)", function() img:print(0, 0, {}, ink) end)
    t.raises("bad argument #3 to 'print' (Color expected, got number)", function() img:print(0, 0, "A", 5) end)
    t.raises("calling 'print' on bad self (number expected, got string)", function() img:print("x", 0, "A") end)
    t.eq(d.extent(img, white, 8, 8), 64, "untouched")
  end},
})
t.done()
