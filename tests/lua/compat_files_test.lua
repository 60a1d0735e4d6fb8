-- The compatibility mode's file names through every function that opens a file: letter case
-- component by component, the exact match first, new files, device names and the card folder.
local t = dofile("testlib.lua")
local lib = dofile("compatlib.lua")

-- A game as copied from a card: names on disk in other letter cases than the script uses.
local chunk = string.dump(function() return "compiled pad" end)
local game = lib.fixture({
  ["Gfx/Sprites/Hero.PNG"] = lib.png,
  ["Gfx/Fonts/Title.MFONT"] = lib.font,
  ["SYSTEME/Data.lua"] = "return 7, ...",
  ["SYSTEME/Lines.TXT"] = "one\ntwo\n",
  ["Includes/Pad.lc"] = chunk,
  ["Mods/Helper.lua"] = "return {name = ...}",
  ["dup/Data.txt"] = "Data",
  ["dup/DATA.txt"] = "DATA",
  ["dup/data.TXT"] = "lower",
  ["Saves/"] = "",
  ["Levels/One.LVL"] = "one",
})

local ok, failure = pcall(t.cases, {
  {"mis-cased nested names open the file on disk", function()
    local image = Image.load(game .. "/gfx/SPRITES/hero.png")
    t.eq(image:width(), 2, "Image.load")
    local font = Font.load(game .. "/GFX/fonts/title.mfont")
    t.eq(tostring(font), game .. "/GFX/fonts/title.mfont", "a font keeps the name as given")
    t.eq(dofile(game .. "/systeme/data.lua"), 7, "dofile")
    t.eq(select(2, loadfile(game .. "/Systeme/data.lua")("given")), "given", "loadfile")
    t.eq(io.open(game .. "/systeme/lines.txt"):read("*l"), "one", "io.open")
    local lines = {}
    for line in io.lines(game .. "/SYSTEME/lines.txt") do lines[#lines + 1] = line end
    t.eq(table.concat(lines, ","), "one,two", "io.lines")
    io.input(game .. "/systeme/LINES.txt")
    t.eq(io.read("*l"), "one", "io.input")
    io.input():close()
    io.input(io.stdin)
  end},
  {"require finds files named with an extension or by module in any letter case", function()
    t.eq(require(game .. "/includes/PAD.lc"), "compiled pad", "a compiled file named with a folder")
    t.eq(package.loaded[game .. "/includes/PAD.lc"], "compiled pad", "kept as loaded")
    local previous = System.currentDirectory(game)
    t.eq(require("INCLUDES/pad.LC"), "compiled pad", "relative to the current directory")
    t.eq(require("mods.helper").name, "mods.helper", "a module name whose file differs in case")
    System.currentDirectory(previous)
    local message = t.errorOf(function() return require("includes/absent.lc") end)
    t.eq(message:find("no file 'includes/absent.lc' in any letter case", 1, true) ~= nil, true, message)
  end},
  {"the exact spelling wins; otherwise the first variant in byte order", function()
    t.eq(lib.read(game .. "/dup/Data.txt"), "Data", "exact")
    t.eq(lib.read(game .. "/dup/data.TXT"), "lower", "exact")
    t.eq(lib.read(game .. "/DUP/DATA.txt"), "DATA", "folder resolved, file exact")
    t.eq(lib.read(game .. "/dup/data.txt"), "DATA", "DATA.txt sorts before Data.txt and data.TXT")
    t.eq(lib.read(game .. "/Dup/dAtA.TxT"), "DATA", "the same choice every time")
  end},
  {"the choice among variants is told once on standard error", function()
    local code, out, err = lib.run(game, [[
      for i = 1, 3 do print(io.open("dup/data.txt"):read("*a")) end
      print(io.open("dup/Data.txt"):read("*a"))
    ]])
    t.eq(code, 0, "exit code")
    t.eq(out, "DATA\nDATA\nDATA\nData\n", "output")
    t.eq(err, 'morvane: "data.txt" in "dup" matches "DATA.txt", "Data.txt", "data.TXT" without regard to '
      .. 'letter case; using "DATA.txt"\n', "standard error")
  end},
  {"new files keep the spelling given, in the folder on disk", function()
    local f = assert(io.open(game .. "/saves/Slot1.SAV", "w"))
    f:write("slot one")
    f:close()
    t.eq(lib.read(game .. "/Saves/Slot1.SAV"), "slot one", "written into Saves")
    t.eq(lib.exists(game .. "/saves"), false, "no second folder")
    io.output(game .. "/SAVES/Slot2.sav")
    io.write("slot two")
    io.output():close()
    io.output(io.stdout)
    t.eq(lib.read(game .. "/Saves/Slot2.sav"), "slot two", "io.output")
    f = assert(io.open(game .. "/saves/slot1.sav", "a"))
    f:write(" again")
    f:close()
    t.eq(lib.read(game .. "/Saves/Slot1.SAV"), "slot one again", "an existing file in another case is reused")
    t.eq(io.open(game .. "/nofolder/new.sav", "w"), nil, "a missing folder is not made")
  end},
  {"files the game renames, writes and removes are found at once in any letter case", function()
    local levels = game .. "/Levels"
    -- A time of long ago for the folder before each lookup: as it was when its listing was read,
    -- so that only the runtime's word tells that the folder changed.
    local function keepTime() assert(os.execute("touch -d '2001-02-03 04:05:06' " .. lib.quoted(levels)) == 0) end
    keepTime()
    t.eq(lib.read(game .. "/levels/one.lvl"), "one", "before")
    t.eq(os.rename(levels .. "/One.LVL", levels .. "/Two.LVL"), true, "os.rename")
    keepTime()
    t.eq(lib.read(game .. "/LEVELS/two.lvl"), "one", "the new name")
    t.eq(lib.read(game .. "/levels/one.lvl"), nil, "the old name")
    local f = assert(io.open(game .. "/levels/Three.lvl", "w"))
    f:write("three")
    f:close()
    keepTime()
    t.eq(lib.read(game .. "/levels/THREE.LVL"), "three", "written")
    t.eq(os.remove(levels .. "/Two.LVL"), true, "os.remove")
    keepTime()
    t.eq(lib.read(game .. "/levels/two.lvl"), nil, "removed")
    t.raises("bad argument #1 to 'remove' (string expected, got table)", function() return os.remove({}) end)
    -- Made behind the runtime's back: the folder's time tells.
    assert(os.execute("printf four > " .. lib.quoted(levels .. "/Four.LVL")) == 0)
    t.eq(lib.read(game .. "/levels/four.lvl"), "four", "made by another program")
  end},
  {"ms0:/PSP/GAME/<any>/ and /psp/game/<any>/ name the game's own folder", function()
    local code, out, err = lib.run(game, [[
      print(dofile("ms0:/PSP/GAME/Whatever/systeme/data.lua"))
      print(Image.load("/psp/game/MyGame/gfx/sprites/hero.png"):width())
      print(io.open("MS0:/psp/Game/x/SYSTEME/lines.txt"):read("*l"))
      local f = assert(io.open("ms0:/PSP/GAME/x/saves/Game.sav", "w"))
      f:write("saved")
      f:close()
      -- Still the game's folder after the current directory moves.
      System.currentDirectory("gfx")
      print(dofile("/PSP/GAME/y/Systeme/Data.lua"))
      print(dofile("ms0:/PSP/GAME/y/includes/pad.lc"))
    ]])
    t.eq(code, 0, "exit code: " .. tostring(out) .. tostring(err))
    t.eq(out, "7\n2\none\n7\ncompiled pad\n", "output")
    t.eq(lib.read(game .. "/Saves/Game.sav"), "saved", "written in the game's folder")
    -- This runner started here, in the source folder of these tests.
    t.eq(type(dofile("ms0:/PSP/GAME/Anything/TESTLIB.lua").eq), "function", "the starting folder")
  end},
  {"other ms0:/ names are a card folder made by the first write", function()
    local card = assert(os.getenv("XDG_DATA_HOME"), "the test sets XDG_DATA_HOME") .. "/morvane/card"
    t.eq(lib.exists(card), false, "no card before the test")
    t.eq(io.open("ms0:/save.dat"), nil, "reading")
    t.eq(System.doesFileExist("ms0:/save.dat"), 0, "doesFileExist")
    t.eq(lib.exists(card), false, "no card after reading")
    local f = assert(io.open("ms0:/Save.dat", "w"))
    f:write("on the card")
    f:close()
    t.eq(lib.read(card .. "/Save.dat"), "on the card", "made by writing")
    t.eq(lib.read("ms0:/SAVE.DAT"), "on the card", "read back in another case")
    System.createDirectory("ms0:/PSP/SAVEDATA/GAME01")
    t.eq(lib.exists(card .. "/PSP/SAVEDATA/GAME01"), true, "createDirectory makes the folders above")
  end},
  {"the wrapped functions keep their own messages and files", function()
    local name = game .. "/systeme/absent.txt"
    t.raises("bad argument #1 to 'lines' (" .. game .. "/SYSTEME/absent.txt: No such file or directory)",
      function() return io.lines(name) end)
    t.raises("bad argument #1 to 'open' (string expected, got table)", function() return io.open({}) end)
    t.raises("bad argument #1 to 'input' (" .. game .. "/SYSTEME/absent.txt: No such file or directory)",
      function() return io.input(name) end)
    local f = io.open(game .. "/systeme/data.lua")
    t.eq(io.type(f), "file", "io.type")
    t.eq(f:close(), true, "closing a file opened through the wrapper")
    t.eq(io.type(f), "closed file", "closed")
  end},
  {"unknown devices fail as a missing file would", function()
    local f, message = io.open("xyz0:/gfx/sprites/hero.png")
    t.eq(f, nil, "io.open")
    t.eq(message, "xyz0:/gfx/sprites/hero.png: No such file or directory", "io.open message")
    t.raises("Image.load: Error loading image.", function() return Image.load("xyz0:/gfx/hero.png") end)
    t.raises("Font.load: Error loading font.", function() return Font.load("flash0:/kd/title.mfont") end)
    t.raises("cannot open umd0:/data.lua: No such file or directory", function() return dofile("umd0:/data.lua") end)
    t.eq(System.doesFileExist("host0:/"), 0, "doesFileExist")
  end},
  {"device names stop at the device's root", function()
    local card = os.getenv("XDG_DATA_HOME") .. "/morvane/card"
    local f = assert(io.open("ms0:/../../Escape.txt", "w"))
    f:write("kept in")
    f:close()
    t.eq(lib.read(card .. "/Escape.txt"), "kept in", "written at the card's root")
    t.eq(lib.exists(card .. "/../Escape.txt"), false, "not beside the card")
    t.eq(lib.read("ms0:/PSP/GAME/x/../../../escape.TXT"), "kept in", "out of the game's folder is onto the card")
    t.eq(io.open("flash0:/font/../../../../etc/hostname"), nil, "no climbing out of the fonts")
  end},
})
lib.cleanup()
if not ok then error(failure, 0) end
t.done()
