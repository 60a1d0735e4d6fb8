-- The compatibility mode's System functions: ending the game, folders, the machine's figures, the
-- functions that do nothing, and the spellings games use.
local t = dofile("testlib.lua")
local lib = dofile("compatlib.lua")

local folder = lib.fixture({
  ["b.txt"] = "bbb",
  ["A.txt"] = "a",
  ["a.txt"] = "aa",
  ["Sub/inner.txt"] = "inner",
  ["Empty/"] = "",
})

local function entries(list)
  local text = {}
  for i, e in ipairs(list) do
    text[i] = string.format("%s %d %s", e.name, e.size, e.directory and "dir" or "file")
  end
  return table.concat(text, ", ")
end

local listed = {"quit", "shutdown", "suspend", "currentDirectory", "listDirectory", "createDirectory",
  "doesFileExist", "getFreeSpace", "getFreeMemory", "powerGetBatteryLifePercent", "powerIsBatteryExist",
  "powerIsPowerOnline", "getCpuSpeed", "memclean", "setCpuSpeed", "setHigh", "oaenable",
  "usbDiskModeActivate", "usbDiskModeDeactivate", "usbDevFlash0", "usbDevFlash1", "usbDevFlash2",
  "usbDevFlash3", "usbDevUMD", "draw", "endDraw", "powerTick"}

local ok, failure = pcall(t.cases, {
  {"every function in its listed, lower-case and capitalised spellings", function()
    for _, name in ipairs(listed) do
      for _, spelling in ipairs({name, name:lower(), name:sub(1, 1):upper() .. name:sub(2)}) do
        t.eq(type(System[spelling]), "function", spelling)
      end
    end
    t.eq(type(System.sleep), "function", "sleep stays")
    t.eq(type(System.idle), "function", "idle stays")
  end},
  {"compat = true in morvane.lua switches the mode on; --main alone leaves it off", function()
    local game = lib.fixture({["morvane.lua"] = "screen_res = 1 index = 'child-main.lua' compat = true"})
    local script = "print(type(System.quit), type(System.listDirectory))"
    local code, out = lib.run(game, script, "")
    t.eq(code, 0, "exit code")
    t.eq(out, "function\tfunction\n", "with compat = true")
    code, out = lib.run(game, script, "--main child-main.lua")
    t.eq(out, "nil\tnil\n", "without")
  end},
  {"listDirectory: . and .., then the entries by name, with sizes and kinds", function()
    t.eq(entries(System.listDirectory(folder)),
      ". 0 dir, .. 0 dir, A.txt 1 file, Empty 0 dir, Sub 0 dir, a.txt 2 file, b.txt 3 file", "listing")
    t.eq(entries(System.listDirectory(folder .. "/sub")), ". 0 dir, .. 0 dir, inner.txt 5 file", "mis-cased")
    t.eq(entries(System.ListDirectory(folder .. "/EMPTY")), ". 0 dir, .. 0 dir", "empty folder")
    t.eq(System.listDirectory(folder .. "/absent"), nil, "missing folder")
    t.eq(System.listDirectory(folder .. "/b.txt"), nil, "a file")
    t.raises("bad argument #1 to 'listDirectory' (string expected, got table)",
      function() return System.listDirectory({}) end)
  end},
  {"currentDirectory: a round trip, and relative names follow it", function()
    local start = System.currentDirectory()
    t.eq(type(start), "string", "the current directory")
    t.eq(System.currentDirectory(folder), start, "returns the previous one")
    t.eq(System.currentDirectory(), folder, "changed")
    t.eq(lib.read("b.txt"), "bbb", "a relative name")
    t.eq(entries(System.listDirectory()), entries(System.listDirectory(folder)), "listing without a path")
    t.eq(System.currentDirectory("SUB"), folder, "a mis-cased relative folder")
    t.eq(System.currentDirectory(), folder .. "/Sub", "in Sub")
    t.eq(lib.read("INNER.TXT"), "inner", "a mis-cased relative name")
    t.eq(System.currentDirectory(".."), folder .. "/Sub", "up")
    t.eq(System.currentDirectory(), folder, "back in the folder")
    t.eq(System.currentDirectory("absent"), nil, "a missing folder")
    t.eq(System.currentDirectory(), folder, "unchanged")
    t.eq(System.currentDirectory("ms0:/PSP/GAME/any"), folder, "the game's folder by device")
    t.eq(System.currentDirectory(), start, "where the game started")
    System.currentDirectory(folder)
    t.eq(System.currentDirectory(start), folder, "the string given back")
    t.eq(System.currentDirectory(), start, "round trip")
  end},
  {"createDirectory and doesFileExist", function()
    t.eq(select("#", System.createDirectory(folder .. "/SUB/New/Deeper")), 0, "no results")
    t.eq(lib.exists(folder .. "/Sub/New/Deeper"), true, "made inside Sub, missing folders too")
    t.eq(lib.exists(folder .. "/SUB"), false, "no second Sub")
    for _, case in ipairs({{"/b.txt", true}, {"/B.TXT", true}, {"/sub/INNER.txt", true}, {"/empty", true},
                           {"/absent", false}, {"/b.txt/x", false}}) do
      t.eq(System.doesFileExist(folder .. case[1]), case[2], case[1])
    end
    t.raises("bad argument #1 to 'createDirectory' (string expected, got no value)",
      function() return System.createDirectory() end)
    t.raises("bad argument #1 to 'doesFileExist' (string expected, got nil)",
      function() return System.doesFileExist(nil) end)
  end},
  {"the machine's figures", function()
    local free = System.getFreeSpace(folder)
    t.eq(type(free) == "number" and free > 0, true, "getFreeSpace " .. tostring(free))
    -- Other programs write to the same disk between the two readings: the same file system gives
    -- nearly the same figure; a missing folder giving nil or 0 is what this catches.
    local nearest = System.getFreeSpace(folder .. "/not/made/yet")
    t.eq(type(nearest) == "number" and math.abs(nearest - free) < 64 * 1024 * 1024, true,
      "the file system of the nearest folder: " .. tostring(nearest) .. " against " .. free)
    local memory = System.getFreeMemory()
    t.eq(type(memory) == "number" and memory > 1024 * 1024, true, "getFreeMemory " .. tostring(memory))
    local percent = System.powerGetBatteryLifePercent()
    t.eq(percent >= 0 and percent <= 100 and percent % 1 == 0, true, "battery " .. tostring(percent))
    t.eq(type(System.powerIsBatteryExist()), "boolean", "powerIsBatteryExist")
    t.eq(type(System.powerIsPowerOnline()), "boolean", "powerIsPowerOnline")
    if not System.powerIsBatteryExist() then t.eq(percent, 100, "no battery") end
    t.eq(System.getCpuSpeed(), 333, "getCpuSpeed")
    t.eq(System.getcpuspeed(), 333, "getcpuspeed")
  end},
  {"the functions that do nothing return nothing", function()
    for _, name in ipairs({"setCpuSpeed", "setHigh", "oaenable", "usbDiskModeActivate", "usbDiskModeDeactivate",
                           "usbDevFlash0", "usbDevFlash1", "usbDevFlash2", "usbDevFlash3", "usbDevUMD",
                           "draw", "endDraw", "powerTick", "memclean"}) do
      t.eq(select("#", System[name](333, "x")), 0, name)
    end
  end},
  {"memclean runs a full collection", function()
    local collected = false
    local proxy = newproxy(true)
    getmetatable(proxy).__gc = function() collected = true end
    proxy = nil
    System.memclean()
    t.eq(collected, true, "finaliser ran")
  end},
  {"quit, shutdown and suspend end the game at once with 0, files complete", function()
    for _, ending in ipairs({"quit", "Quit", "shutdown", "Suspend"}) do
      local code, out = lib.run(folder, [[
        local f = assert(io.open("written.txt", "w"))
        f:write(string.rep("x", 100000), "end")
        print("before")
        System.]] .. ending .. [[()
        print("after")
      ]])
      t.eq(code, 0, ending .. " exit code")
      t.eq(out, "before\n", ending .. " output")
      local written = lib.read(folder .. "/written.txt")
      t.eq(written and #written, 100003, ending .. " file length")
      os.remove(folder .. "/written.txt")
    end
  end},
})
lib.cleanup()
if not ok then error(failure, 0) end
t.done()
