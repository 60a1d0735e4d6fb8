-- The compatibility mode's Image additions: blit with an alpha factor, slowClear, free.
local t = dofile("testlib.lua")

local function row(target, y, w)
  local words = {}
  for x = 0, w - 1 do
    local c = target:pixel(x, y):colors()
    words[#words + 1] = string.format("%d,%d,%d,%d", c.r, c.g, c.b, c.a)
  end
  return table.concat(words, " ")
end

-- An opaque pixel, a half-transparent one and a fully transparent one.
local function sprite()
  local img = Image.createEmpty(3, 1)
  img:pixel(0, 0, Color.new(200, 100, 0, 255))
  img:pixel(1, 0, Color.new(40, 80, 120, 128))
  img:pixel(2, 0, Color.new(255, 255, 255, 0))
  return img
end

local under = Color.new(100, 50, 200, 255)
local D = "100,50,200,255"

t.cases({
  {"blit with a number: the sprite's alpha scaled by a/255, onto an image and onto the screen", function()
    local cases = {
      -- a, onto an image, onto the screen
      {0, D .. " " .. D .. " " .. D, D .. " " .. D .. " " .. D},
      {-5, D .. " " .. D .. " " .. D, D .. " " .. D .. " " .. D},
      {1, "99,49,198,255 99,49,198,255 " .. D, "99,49,198,255 99,49,198,255 " .. D},
      {128, "149,74,99,255 84,57,179,255 " .. D, "149,74,99,255 84,57,179,255 " .. D},
      -- Truncated as every integer: 127.
      {127.5, "149,74,100,255 84,57,179,255 " .. D, "149,74,100,255 84,57,179,255 " .. D},
      -- The plain alpha blit: a blend onto either, but alpha 0 leaves the screen as it is.
      {255, "200,100,0,255 69,64,159,255 99,49,199,255", "200,100,0,255 69,64,159,255 " .. D},
      {300, "200,100,0,255 69,64,159,255 99,49,199,255", "200,100,0,255 69,64,159,255 " .. D},
      {0 / 0, D .. " " .. D .. " " .. D, D .. " " .. D .. " " .. D},
    }
    local src = sprite()
    for _, case in ipairs(cases) do
      local target = Image.createEmpty(3, 1)
      target:clear(under)
      target:blit(0, 0, src, case[1])
      t.eq(row(target, 0, 3), case[2], "image, a = " .. tostring(case[1]))
      screen:clear(under)
      screen:blit(0, 0, src, case[1])
      t.eq(row(screen, 0, 3), case[3], "screen, a = " .. tostring(case[1]))
    end
  end},
  {"the eight-value form with a factor, and booleans as ever", function()
    local src = sprite()
    local target = Image.createEmpty(3, 1)
    target:clear(under)
    target:blit(2, 0, src, 1, 0, 1, 1, 128)
    t.eq(row(target, 0, 3), D .. " " .. D .. " 84,57,179,255", "one pixel faded")
    screen:clear(under)
    screen:blit(0, 0, src, false)
    t.eq(row(screen, 0, 3), "200,100,0,255 40,80,120,128 255,255,255,0", "false copies every word")
    screen:clear(under)
    screen:blit(0, 0, src, 0, 0, 3, 1, true)
    t.eq(row(screen, 0, 3), "200,100,0,255 69,64,159,255 " .. D, "true is the plain alpha blit")
    screen:clear(under)
    screen:blit(0, 0, src, "128")
    t.eq(row(screen, 0, 3), "200,100,0,255 69,64,159,255 " .. D, "a string is a truth value")
    t.raises("Argument error: image:blit() takes 3, 4, 7 or 8 arguments, and MUST be called with a colon.",
      function() screen:blit(0, 0, src, 1, 2, 128) end)
    t.raises("bad argument #2 to 'blit' (Image expected, got nil)", function() screen:blit(0, 0, nil, 128) end)
  end},
  {"slowClear clears both frames of the screen, and an image", function()
    screen:clear(Color.new(1, 2, 3, 255))
    screen.flip()
    screen:clear(Color.new(4, 5, 6, 255))
    screen:slowClear()
    t.eq(row(screen, 0, 2), "0,0,0,0 0,0,0,0", "the draw frame")
    screen.flip()
    t.eq(row(screen, 0, 2), "0,0,0,0 0,0,0,0", "the other frame")
    screen:slowClear(under)
    t.eq(row(screen, 271, 2), D .. " " .. D, "with a colour")
    screen.flip()
    t.eq(row(screen, 271, 2), D .. " " .. D, "with a colour, the other frame")
    local img = sprite()
    img:slowClear()
    t.eq(row(img, 0, 3), "0,0,0,0 0,0,0,0 0,0,0,0", "an image")
    t.raises("Argument error: Image:slowClear([color]) zero or one argument.", function() img:slowClear(under, 1) end)
    t.raises("Method must be called with a colon!", function() Image.slowClear(3) end)
  end},
  {"free releases the pixels; later use raises", function()
    local img, other = sprite(), sprite()
    img:free()
    Image.free(other)
    for _, released in ipairs({img, other}) do
      t.raises("calling 'pixel' on bad self (Image expected, got userdata)", function() released:pixel(0, 0) end)
      t.raises("bad argument #2 to 'blit' (Image expected, got userdata)", function() screen:blit(0, 0, released) end)
      t.raises("bad argument #2 to 'blit' (Image expected, got userdata)", function() screen:blit(0, 0, released, 128) end)
      t.raises("calling 'width' on bad self (Image expected, got userdata)", function() released:width() end)
    end
    img:free()  -- a second free changes nothing
    t.raises("bad argument #1 to 'free' (Image expected, got table)", function() Image.free(screen) end)
    t.eq(screen.free, nil, "no free on the screen")
  end},
})
t.done()
