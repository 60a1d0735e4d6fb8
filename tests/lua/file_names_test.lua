-- Without the compatibility mode, file names are the machine's own: letter case counts, device
-- names name nothing, and System has only sleep and idle.
local t = dofile("testlib.lua")
local lib = dofile("compatlib.lua")

local game = lib.fixture({
  ["Gfx/Hero.PNG"] = lib.png,
  ["Gfx/Title.MFONT"] = lib.font,
  ["SYSTEME/Data.lua"] = "return 7",
  ["Includes/Pad.lc"] = "return 'pad'",
})

local ok, failure = pcall(t.cases, {
  {"exact names open", function()
    t.eq(Image.load(game .. "/Gfx/Hero.PNG"):width(), 2, "Image.load")
    t.eq(tostring(Font.load(game .. "/Gfx/Title.MFONT")), game .. "/Gfx/Title.MFONT", "Font.load")
    t.eq(dofile(game .. "/SYSTEME/Data.lua"), 7, "dofile")
  end},
  {"mis-cased names fail", function()
    t.raises("Image.load: Error loading image.", function() return Image.load(game .. "/gfx/hero.png") end)
    t.raises("Font.load: Error loading font.", function() return Font.load(game .. "/gfx/title.mfont") end)
    local name = game .. "/systeme/data.lua"
    t.raises("cannot open " .. name .. ": No such file or directory", function() return dofile(name) end)
    t.eq(loadfile(name), nil, "loadfile")
    t.eq(io.open(name), nil, "io.open")
    t.eq(pcall(io.lines, name), false, "io.lines")
    t.eq(pcall(require, game .. "/includes/pad.lc"), false, "require")
    t.eq(io.open(game .. "/systeme/New.sav", "w"), nil, "a new file in a mis-cased folder")
  end},
  {"device names name nothing", function()
    t.eq(io.open("ms0:/PSP/GAME/x/testlib.lua"), nil, "ms0:/PSP/GAME")
    t.raises("Image.load: Error loading image.", function() return Image.load("/psp/game/x/Gfx/Hero.PNG") end)
  end},
  {"System has only sleep and idle", function()
    local names = {}
    for name in pairs(System) do names[#names + 1] = name end
    table.sort(names)
    t.eq(table.concat(names, " "), "idle sleep", "System")
  end},
})
lib.cleanup()
if not ok then error(failure, 0) end
t.done()
