-- Image and screen methods: creation, clearing, rectangles, lines, pixels, sizes, save, the text
-- form and collection, target selection, messages, and draw frame versus shown frame.
local t = dofile("testlib.lua")
local d = dofile("drawlib.lua")

local red = Color.new(255, 0, 0)
local blue = Color.new(0, 0, 255)
local zero = Color.new(0, 0, 0, 0)
local halfWhite = Color.new(255, 255, 255, 128)

local kCreate = "Argument error: Image.createEmpty(w, h) takes two arguments."
local kClear = "Argument error: Image:clear([color]) zero or one argument."
local kPixel = "Image:pixel(x, y, [color]) takes two or three arguments, and must be called with a colon."
local kSize = "Argument error: Image:width() must be called with a colon, and takes no arguments."
local kColon = "Method must be called with a colon!"

local function blank(w, h, color)
  local img = Image.createEmpty(w, h)
  if color then img:clear(color) end
  return img
end

t.cases({
  {"createEmpty sizes are limited by the screen's stride", function()
    local img = Image.createEmpty(480, 480)
    t.eq(img:width(), 480, "width")
    t.eq(img:height(), 480, "height")
    for _, size in ipairs({{481, 1}, {1, 481}, {0, 5}, {5, 0}, {-1, 5}, {2^31, 1}}) do
      t.raises("invalid size", function() return Image.createEmpty(size[1], size[2]) end)
    end
    local small = Image.createEmpty("12", 2.5)
    t.eq(small:width() .. "x" .. small:height(), "12x2", "numeric string and rounding")
    t.eq(d.picture(small, 0, 0, 12, 2, {["."] = zero}), d.rows("............", "............"), "new pixels")
  end},
  {"createEmpty counts its arguments", function()
    t.raises(kCreate, function() return Image.createEmpty(1) end)
    t.raises(kCreate, function() return Image.createEmpty(1, 2, 3) end)
    t.raises(kCreate, function() return screen:createEmpty(2, 2) end)
    t.eq(screen.createEmpty(2, 3):height(), 3, "with a dot on screen")
    t.raises("bad argument #1 to 'createEmpty' (number expected, got string)", function() return Image.createEmpty("x", 1) end)
  end},
  {"createEmpty collects garbage after its size check", function()
    collectgarbage("stop")
    local collected = false
    local function dropProxy()
      local proxy = newproxy(true)
      getmetatable(proxy).__gc = function() collected = true end
    end
    dropProxy()
    pcall(Image.createEmpty, 0, 5)
    t.eq(collected, false, "after a refused size")
    Image.createEmpty(1, 1)
    t.eq(collected, true, "after a new image")
    collectgarbage("restart")
  end},
  {"text form and collection", function()
    local img = Image.createEmpty(64, 32)
    t.eq(tostring(img):match("^Image %(.+%) %[64, 32%]$") ~= nil, true, tostring(img))
    t.raises("bad argument #1 to '?' (Image expected, got table)", function() return tostring(Image) end)
    -- __gc called by hand twice leaves an object that is refused, never drawn on.
    local gc = getmetatable(img).__gc
    gc(img)
    gc(img)
    t.raises("calling 'width' on bad self (Image expected, got userdata)", function() return img:width() end)
    t.raises("bad argument #2 to 'blit' (Image expected, got userdata)", function() screen:blit(0, 0, img) end)
  end},
  {"clear fills the whole image, with 0 by default", function()
    local img = blank(3, 2)
    img:clear(red)
    t.eq(d.picture(img, 0, 0, 3, 2, {r = red}), d.rows("rrr", "rrr"))
    img:clear(halfWhite)
    t.eq(d.picture(img, 0, 0, 3, 2, {w = halfWhite}), d.rows("www", "www"), "no blending")
    img:clear()
    t.eq(d.picture(img, 0, 0, 3, 2, {["."] = zero}), d.rows("...", "..."))
  end},
  {"clear checks its count, then its colour, then its self", function()
    local img = blank(2, 2, red)
    t.raises(kClear, function() img:clear(red, 1) end)
    t.raises(kClear, function() Image.clear() end)
    t.raises("bad argument #2 to 'clear' (Color expected, got string)", function() Image.clear(5, "x") end)
    t.raises(kColon, function() Image.clear(5, blue) end)
    t.raises(kColon, function() Image.clear(nil) end)
    t.raises("bad argument #1 to 'clear' (Image expected, got userdata)", function() Image.clear(red, blue) end)
    t.eq(d.picture(img, 0, 0, 2, 2, {r = red}), d.rows("rr", "rr"), "nothing drawn")
  end},
  {"fillRect clips to the image", function()
    local cases = {
      {{-5, -5, 10, 10}, 25, "0,0-4,4"},
      {{95, 95, 10, 10}, 25, "95,95-99,99"},
      {{100, 0, 5, 5}, 0, "none"},
      {{0, 100, 5, 5}, 0, "none"},
      {{0, 0, 0, 5}, 0, "none"},
      {{0, 0, 5, -1}, 0, "none"},
      {{-5, 0, 5, 5}, 0, "none"},
      {{1.5, 2.5, 3, 3}, 9, "2,2-4,4"},
      {{10, 10, 2^31 - 1, 5}, 450, "10,10-99,14"},
      {{-2^31 + 1, 0, 2^31 - 1, 1}, 0, "none"},
      {{-2^31 + 4, 0, 2^31 - 1, 1}, 3, "0,0-2,0"},
      {{2^31, 0, 5, 5}, 0, "none"},
    }
    local img = blank(100, 100)
    for _, case in ipairs(cases) do
      img:clear()
      local a = case[1]
      img:fillRect(a[1], a[2], a[3], a[4], red)
      local count, box = d.extent(img, red, 100, 100)
      t.eq(count .. " " .. box, case[2] .. " " .. case[3], table.concat(a, ","))
    end
  end},
  {"fillRect stores the colour word and defaults to 0", function()
    local img = blank(4, 3, red)
    img:fillRect(1, 1, 2, 1, halfWhite)
    img:fillRect(0, 0, 1, 1)
    t.eq(d.picture(img, 0, 0, 4, 3, {r = red, w = halfWhite, ["."] = zero}), d.rows(".rrr", "rwwr", "rrrr"))
  end},
  {"fillRect errors draw nothing", function()
    local img = blank(4, 4, blue)
    t.raises("wrong number of arguments", function() img:fillRect(0, 0, 1) end)
    t.raises("wrong number of arguments", function() img:fillRect(0, 0, 1, 1, red, 1) end)
    t.raises(kColon, function() screen.fillRect(0, 0, 4, 4, red) end)
    t.raises("bad argument #1 to 'fillRect' (Image expected, got userdata)", function() Image.fillRect(red, 0, 0, 4, 4) end)
    t.raises("calling 'fillRect' on bad self (number expected, got string)", function() img:fillRect("a", 0, 4, 4, red) end)
    t.raises("bad argument #4 to 'fillRect' (Color expected, got string)", function() img:fillRect(0, 0, 4, 4, "red") end)
    t.eq(d.extent(img, blue, 4, 4), 16, "untouched")
  end},
  {"drawLine moves endpoints onto the edge", function()
    local img = blank(100, 100)
    img:drawLine(-10, 5, 200, 5, red)
    t.eq(table.concat({d.extent(img, red, 100, 100)}, " "), "100 0,5-99,5", "row")
    img:clear()
    img:drawLine(0, 0, 200, 100, red)
    t.eq(table.concat({d.extent(img, red, 100, 100)}, " "), "100 0,0-99,99", "clamped diagonal")
    for i = 0, 99 do t.eq(img:pixel(i, i) == red, true, "diagonal " .. i) end
    img:clear(red)
    img:drawLine(3, 3, 3, 3)
    t.eq(img:pixel(3, 3) == zero, true, "default colour 0")
  end},
  {"drawLine walks from its first endpoint", function()
    local img = blank(3, 2)
    img:drawLine(0, 0, 2, 1, red)
    t.eq(d.picture(img, 0, 0, 3, 2, {r = red, ["."] = zero}), d.rows("r..", ".rr"), "forward")
    img:clear()
    img:drawLine(2, 1, 0, 0, halfWhite)
    t.eq(d.picture(img, 0, 0, 3, 2, {w = halfWhite, ["."] = zero}), d.rows("ww.", "..w"), "backward")
  end},
  {"drawLine errors", function()
    local img = blank(4, 4)
    t.raises("wrong number of arguments", function() img:drawLine(0, 0, 1) end)
    t.raises(kColon, function() Image.drawLine(1, 0, 0, 3, 3) end)
    t.raises("bad argument #4 to 'drawLine' (Color expected, got table)", function() img:drawLine(0, 0, 3, 3, {}) end)
    t.eq(d.extent(img, zero, 4, 4), 16, "untouched")
  end},
  {"pixel reads and writes one word", function()
    local img = blank(100, 50)
    t.eq(d.word(img:pixel(0, 0)), 0, "new image")
    img:pixel(99, 49, halfWhite)
    t.eq(img:pixel(99, 49) == halfWhite, true, "written word")
    t.eq(img:pixel(98, 49) == zero, true, "neighbour")
    t.eq(img:pixel(99, 49, red), nil, "setting returns nothing")
    for _, xy in ipairs({{100, 0}, {0, 50}, {-1, 0}, {0, -1}, {2^31, 0}}) do
      t.raises("An argument was incorrect.", function() return img:pixel(xy[1], xy[2]) end)
    end
    t.raises(kPixel, function() return img:pixel(0) end)
    t.raises(kPixel, function() return img:pixel(0, 0, red, 1) end)
    -- The colour is read before the position is checked.
    t.raises("bad argument #2 to 'pixel' (Color expected, got string)", function() return img:pixel(100, 0, "x") end)
    t.raises(kColon, function() return Image.pixel(1, 2, 3) end)
  end},
  {"width and height", function()
    local img = blank(7, 3)
    t.eq(img:width(), 7, "image width")
    t.eq(img:height(), 3, "image height")
    t.eq(screen:width(), 480, "screen width")
    t.eq(screen:height(), 272, "screen height")
    t.eq(Image:width(), 480, "class table is the screen")
    t.raises(kSize, function() return img:height(1) end)
    t.raises(kSize, function() return img:width(1) end)
    t.raises(kSize, function() return Image.width() end)
    t.raises(kColon, function() return Image.height(7) end)
  end},
  {"save writes nothing", function()
    local img = blank(2, 2)
    local name = os.tmpname()
    os.remove(name)
    t.eq(select("#", img:save(name)), 0, "results")
    t.eq(select("#", screen:save(42)), 0, "number as name")
    t.eq(io.open(name, "rb"), nil, "no file")
    t.raises("wrong number of arguments", function() img:save() end)
    t.raises("bad argument #1 to 'save' (string expected, got table)", function() img:save({}) end)
    t.raises(kColon, function() Image.save(1, "x") end)
  end},
  {"screen drawing goes to the draw frame; flips swap frames", function()
    screen:clear(red)
    screen:fillRect(10, 10, 5, 5, blue)
    t.eq(screen:pixel(0, 0) == red, true, "drawn frame")
    t.eq(screen:pixel(12, 12) == blue, true, "rectangle")
    screen.flip()
    t.eq(screen:pixel(0, 0) == red, false, "the other frame after a flip")
    screen:clear()
    t.eq(d.word(screen:pixel(479, 271)), 0, "cleared to 0")
    screen.flip()
    t.eq(screen:pixel(0, 0) == red, true, "the first frame is kept")
    t.eq(screen:pixel(12, 12) == blue, true, "with its rectangle")
    -- The class table is a table, so it means the screen too.
    Image:clear(blue)
    t.eq(screen:pixel(0, 0) == blue, true, "cleared through Image")
  end},
  {"screen primitives clip to the screen", function()
    screen:clear()
    screen:fillRect(470, 260, 100, 100, red)
    t.eq(screen:pixel(479, 271) == red, true, "corner")
    t.eq(screen:pixel(469, 271) == zero, true, "left of the rectangle")
    screen:drawLine(-5, 300, 600, 300, blue)
    t.eq(screen:pixel(0, 271) == blue and screen:pixel(479, 271) == blue, true, "bottom row line")
    screen:pixel(0, 0, halfWhite)
    t.eq(screen:pixel(0, 0) == halfWhite, true, "pixel")
    t.raises("An argument was incorrect.", function() return screen:pixel(480, 0) end)
  end},
})
t.done()
