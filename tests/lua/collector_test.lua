-- Drawing calls with the collector running inside them. Converting a number to text allocates, and
-- with the collector forced at every allocation each conversion runs a whole cycle and the
-- finalisers it finds. The object drawn on must stay alive, a target released meanwhile must be
-- refused, and the text must land on the object the script named.
local t = dofile("testlib.lua")
local d = dofile("drawlib.lua")
local fontlib = dofile("fontlib.lua")

collectgarbage("setpause", 0)
collectgarbage("setstepmul", 0)
collectgarbage("collect")  -- the new pause takes effect when a cycle ends

local registry = debug.getregistry()
local releaseImage, releaseFont, fontToString = registry.Image.__gc, registry.Font.__gc, registry.Font.__tostring

-- A finaliser that renews itself, so that it runs at every collection, and so at every
-- allocation; it runs the pending action once. Setting pending allocates nothing, so the action
-- runs at the first allocation after it is set.
local pending, ran, actionError
local arm
local function finalise()
  local action = pending
  pending = nil
  if action then
    ran = true
    local ok, message = pcall(action)
    if not ok then actionError = message end
  end
  arm()
end
function arm()
  getmetatable(newproxy(true)).__gc = finalise
end
arm()

-- Runs call with action pending; returns call's error (nil when it succeeded).
local function during(action, call)
  ran, actionError = false, nil
  pending = action
  local message = t.errorOf(call)
  pending = nil
  t.eq(ran, true, "the action ran inside the call")
  t.eq(actionError, nil, "the action's own error")
  return message
end

-- A number as text never names a glyph (its code points are above the 21 bits a font holds), but
-- converting it still runs the collector inside fontPrint.
local fontPath = fontlib.writeFile(fontlib.fontFile(8, 0, {{0x41, {w = 3, h = 5, adv = 4}}}))
local ink = Color.new(255, 255, 255)
local legend = {["#"] = ink, ["."] = Color.new(0, 0, 0, 0)}

local function picture(image) return d.picture(image, 0, 0, image:width(), image:height(), legend) end
local function expectedText(draw)
  local image = Image.createEmpty(72, 8)
  draw(image)
  return picture(image)
end

t.cases({
  {"a temporary image stays alive while its text is converted", function()
    local font = Font.load(fontPath)
    for i = 1, 100 do
      Image.createEmpty(64, 64):print(0, 0, 12345 + i)
      Image.createEmpty(64, 64):fontPrint(font, 0, 0, 88888888 + i, ink)
    end
  end},
  {"an image released by a finaliser during the conversion is refused, not drawn on", function()
    local font = Font.load(fontPath)
    local big = Image.createEmpty(480, 480)
    t.eq(during(function() releaseImage(big) end, function() big:print(0, 0, 12345) end),
      "calling 'print' on bad self (Image expected, got userdata)", "print")
    big = Image.createEmpty(480, 480)
    t.eq(during(function() releaseImage(big) end, function() big:fontPrint(font, 0, 0, 88888888) end),
      "calling 'fontPrint' on bad self (Image expected, got userdata)", "fontPrint")
  end},
  {"a font released by a finaliser during the conversion draws nothing", function()
    local font = Font.load(fontPath)
    local image = Image.createEmpty(72, 8)
    t.eq(during(function() releaseFont(font) end, function() image:fontPrint(font, 0, 0, 88888888, ink) end), nil)
    t.eq(picture(image), expectedText(function() end))
    image:fontPrint(font, 0, 0, L("A"), ink)
    t.eq(picture(image), expectedText(function() end), "the released font stays released")
    font = Font.load(fontPath)
    local name
    t.eq(during(function() releaseFont(font) end, function() name = fontToString(font) end), nil)
    t.eq(name, "", "the released font's name")
  end},
  {"the text lands on the image named while a finaliser draws on another", function()
    local a, b = Image.createEmpty(72, 8), Image.createEmpty(72, 8)
    t.eq(during(function() b:print(0, 0, "x", ink) end, function() a:print(0, 0, 88888888, ink) end), nil)
    t.eq(picture(a), expectedText(function(image) image:print(0, 0, "88888888", ink) end), "print on a")
    t.eq(picture(b), expectedText(function(image) image:print(0, 0, "x", ink) end), "print on b")
  end},
  {"an object whose making raises is collected safely", function()
    -- The class global is looked up after the object exists, through _G's __index when it is
    -- missing; the object is then dropped with the error before its maker filled it.
    local create, load, saved = Image.createEmpty, Font.load, {Image = Image, Font = Font}
    Image, Font = nil, nil
    setmetatable(_G, {__index = function(_, key) if saved[key] then error("no " .. key, 0) end end})
    local imageMessage = t.errorOf(create, 2, 2)
    local fontMessage = t.errorOf(load, fontPath)
    setmetatable(_G, nil)
    Image, Font = saved.Image, saved.Font
    collectgarbage()
    t.eq(imageMessage, "no Image")
    t.eq(fontMessage, "no Font")
  end},
})

fontlib.removeFiles()
t.done()
