-- The compatibility mode's System functions: ending the game, folders and file actions, the clock,
-- the machine's figures, the functions that do nothing, and the spellings games use.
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
  "usbDevFlash3", "usbDevUMD", "draw", "endDraw", "powerTick", "doesDirExist", "rename", "removeFile",
  "removeDirectory", "copyFile", "getTime", "getDate", "nickName", "usbState", "powerIsBatteryCharging"}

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
  {"createDirectory, and doesFileExist and doesDirExist as the numbers games compare", function()
    t.eq(select("#", System.createDirectory(folder .. "/SUB/New/Deeper")), 0, "no results")
    t.eq(lib.exists(folder .. "/Sub/New/Deeper"), true, "made inside Sub, missing folders too")
    t.eq(lib.exists(folder .. "/SUB"), false, "no second Sub")
    for _, case in ipairs({{"/b.txt", 1, 0}, {"/B.TXT", 1, 0}, {"/sub/INNER.txt", 1, 0}, {"/empty", 1, 1},
                           {"/SUB/new", 1, 1}, {"/absent", 0, 0}, {"/b.txt/x", 0, 0}}) do
      t.eq(System.doesFileExist(folder .. case[1]), case[2], "doesFileExist " .. case[1])
      t.eq(System.doesDirExist(folder .. case[1]), case[3], "doesDirExist " .. case[1])
    end
    t.eq(System.doesDirExist("ms0:/PSP/GAME/any"), 1, "the game's folder by device")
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
    local charging = System.powerIsBatteryCharging()
    t.eq(charging == 0 or charging == 1, true, "powerIsBatteryCharging " .. tostring(charging))
    if not System.powerIsBatteryExist() then t.eq(charging, 0, "charging without a battery") end
    t.eq(System.usbState(), 0, "usbState")
    t.eq(System.UsbState(1, "x"), 0, "usbState with arguments")
    local id = io.popen("id -un")
    local login = id:read("*l")
    id:close()
    t.eq(System.nickName(), login, "nickName")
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
  {"getTime and getDate read the local clock as os.date does", function()
    -- Far from UTC, so that a clock read as UTC shows; read in the same run as os.date.
    local game = lib.fixture()
    local code, out, err = lib.run(game, [[
      local function read()
        return {System.getTime(1), System.getTime(2), System.getTime(3), System.getTime(5),
                System.getDate(1), System.getDate(2), System.getDate(3)}
      end
      for _ = 1, 3 do
        local before, got, after = os.date("*t"), read(), os.date("*t")
        if os.time(before) == os.time(after) then
          local want = {before.hour, before.min, before.sec, before.hour < 12 and "am" or "pm",
                        before.year, before.month, before.day}
          for i = 1, #want do
            if got[i] ~= want[i] then print("item " .. i, got[i], want[i]) end
          end
          print("compared", os.date("*t").hour ~= os.date("!*t").hour)
          return
        end
      end
    ]], nil, "TZ=XYZ-14")
    t.eq(err, "", "standard error")
    t.eq(out, "compared\ttrue\n", "every item equal, in a zone other than UTC")
  end},
  {"getTime and getDate: numbers, and nil for selectors the console did not have", function()
    for _, read in ipairs({System.getTime, System.getDate}) do
      for i = 1, 3 do t.eq(type(read(i)), "number", "selector " .. i) end
      for _, selector in ipairs({0, 4, 6, "x"}) do t.eq(read(selector), nil, "selector " .. selector) end
      t.eq(read(), nil, "no selector")
    end
    t.eq(System.getTime(1) >= 0 and System.getTime(1) <= 23, true, "hour 0 to 23")
    t.eq(System.gettime(5) == "am" or System.GetTime(5) == "pm", true, "am or pm")
  end},
  {"removeFile, removeDirectory, rename and copyFile by the game's names", function()
    local game = lib.fixture({["Save/Data.txt"] = "data", ["Save/Old.txt"] = "old", ["Keep/"] = "",
                              ["Full/x.txt"] = "x", ["a.txt"] = "a"})
    local cases = {
      {"removeFile of a file in another letter case", function() return System.removeFile(game .. "/save/DATA.TXT") end,
       1, {["Save/Data.txt"] = false}},
      {"removeFile of a folder", function() return System.removeFile(game .. "/keep") end, nil, {Keep = true}},
      {"removeFile of a missing file", function() return System.removeFile(game .. "/absent") end, nil, {}},
      {"removeDirectory of an empty folder", function() return System.RemoveDirectory(game .. "/KEEP") end, 1,
       {Keep = false}},
      {"removeDirectory of a full folder", function() return System.removeDirectory(game .. "/full") end, nil,
       {["Full/x.txt"] = "x"}},
      {"rename", function() return System.rename(game .. "/save/old.txt", game .. "/SAVE/New.txt") end, 1,
       {["Save/Old.txt"] = false, ["Save/New.txt"] = "old"}},
      {"rename over a file", function() return System.rename(game .. "/a.TXT", game .. "/save/new.txt") end, 1,
       {["a.txt"] = false, ["Save/New.txt"] = "a"}},
      {"rename of a missing file", function() return System.rename(game .. "/absent", game .. "/b.txt") end, nil,
       {["b.txt"] = false}},
      {"copyFile", function() return System.copyFile(game .. "/save/NEW.txt", game .. "/Copy.txt") end, 1,
       {["Save/New.txt"] = "a", ["Copy.txt"] = "a"}},
      {"copyFile onto itself", function() return System.copyFile(game .. "/copy.txt", game .. "/COPY.TXT") end, nil,
       {["Copy.txt"] = "a"}},
      {"copyFile of a missing file", function() return System.copyFile(game .. "/absent", game .. "/c.txt") end, nil,
       {["c.txt"] = false}},
      {"copyFile of a folder", function() return System.copyFile(game .. "/full", game .. "/c.txt") end, nil,
       {["c.txt"] = false}},
      {"copyFile into a missing folder", function() return System.copyFile(game .. "/copy.txt", game .. "/no/c.txt") end,
       nil, {no = false}},
      {"names that are no strings", function() return System.removeFile(nil) end, nil, {}},
      {"a missing second name", function() return System.copyFile(game .. "/copy.txt") end, nil, {}},
    }
    for _, case in ipairs(cases) do
      local what, call, want, after = case[1], case[2], case[3], case[4]
      local ok, result = pcall(call)
      t.eq(ok, true, what .. ": raised " .. tostring(result))
      t.eq(result, want, what .. ": result")
      for name, state in pairs(after) do
        local path = game .. "/" .. name
        if state == false then
          t.eq(lib.exists(path), false, what .. ": " .. name .. " gone")
        elseif state == true then
          t.eq(lib.exists(path), true, what .. ": " .. name .. " there")
        else
          t.eq(lib.read(path), state, what .. ": " .. name)
        end
      end
    end
  end},
  {"file actions by device name reach the game's folder and the card folder, nothing else", function()
    local data = assert(os.getenv("XDG_DATA_HOME"), "XDG_DATA_HOME names the card's parent")
    local card, victim = data .. "/morvane/card", data .. "/morvane/victim.txt"
    System.createDirectory("ms0:/Saves")
    local f = assert(io.open(victim, "w"))
    f:write("mine")
    f:close()
    t.eq(System.copyFile(folder .. "/b.txt", "ms0:/saves/Slot.txt"), 1, "copy into the card")
    t.eq(lib.read(card .. "/Saves/Slot.txt"), "bbb", "copied")
    t.eq(System.rename("MS0:/SAVES/slot.txt", "ms0:/Saves/Next.txt"), 1, "rename in the card")
    t.eq(lib.read(card .. "/Saves/Next.txt"), "bbb", "renamed")
    assert(os.execute("ln -s " .. lib.quoted(victim) .. " " .. lib.quoted(card .. "/link.txt")) == 0, "ln -s")
    for _, case in ipairs({
      {"removeFile above the card", function() return System.removeFile("ms0:/../victim.txt") end},
      {"removeFile of a font", function() return System.removeFile("flash0:/font/ltn0.pgf") end},
      {"rename from above the card", function() return System.rename("ms0:/../victim.txt", "ms0:/v.txt") end},
      {"copyFile through a link out of the card", function() return System.copyFile("ms0:/saves/next.txt", "ms0:/link.txt") end},
      {"removeDirectory of the card itself", function() return System.removeDirectory("ms0:/") end},
      {"removeDirectory of the card by ..", function() return System.removeDirectory("ms0:/Saves/..") end},
    }) do
      t.eq(case[2](), nil, case[1])
      t.eq(lib.read(victim), "mine", case[1] .. ": the file outside")
      t.eq(lib.exists(card .. "/Saves/Next.txt"), true, case[1] .. ": the card's file")
    end
    -- On the console .. stops at the device's root: these land in the card, never beside it.
    t.eq(System.copyFile("ms0:/saves/next.txt", "ms0:/Saves/../../victim.txt"), 1, "copyFile with .. past the card's root")
    t.eq(System.rename("ms0:/victim.txt", "ms0:/../Moved.txt"), 1, "rename with .. past the card's root")
    t.eq(lib.read(card .. "/Moved.txt"), "bbb", "moved within the card")
    t.eq(lib.read(victim), "mine", "the file beside the card stays")
    os.remove(card .. "/Moved.txt")
    t.eq(System.removeFile("ms0:/link.txt"), 1, "a link in the card is the card's")
    t.eq(lib.read(victim), "mine", "the link's target stays")
    t.eq(System.removeFile("ms0:/Saves/NEXT.txt"), 1, "removeFile in the card")
    t.eq(System.removeDirectory("ms0:/saves"), 1, "removeDirectory in the card")
    t.eq(lib.exists(card .. "/Saves"), false, "removed")
    os.remove(victim)
  end},
  {"in the game's folder by device; each failure is one line on standard error", function()
    local game = lib.fixture({["Data.txt"] = "d", ["a.txt"] = "a", ["Sub/"] = ""})
    local code, out, err = lib.run(game, [[
      print(System.copyFile("ms0:/PSP/GAME/x/data.txt", "/psp/game/y/Copy.txt"),
            System.rename("ms0:/psp/game/x/copy.txt", "ms0:/PSP/GAME/x/sub/Moved.txt"),
            System.removeFile("ms0:/PSP/GAME/x/DATA.TXT"))
      System.removeFile("absent.txt")
      System.rename({}, "x")
      System.copyFile("a.txt", "A.TXT")
      System.removeDirectory("ms0:/PSP/GAME/any/")
      System.removeFile("two\nlines")
      print("went on")
    ]])
    t.eq(code, 0, "exit code")
    t.eq(out, "1\t1\t1\nwent on\n", "results")
    t.eq(lib.read(game .. "/Sub/Moved.txt"), "d", "copied, then moved")
    t.eq(lib.exists(game .. "/Data.txt"), false, "removed")
    t.eq(err, 'morvane: System.removeFile("absent.txt"): No such file or directory\n'
      .. "morvane: System.rename: argument #1 is not a file name (table)\n"
      .. 'morvane: System.copyFile("a.txt", "A.TXT"): the same file\n'
      .. 'morvane: System.removeDirectory("ms0:/PSP/GAME/any/"): outside the game\'s folder and the card folder\n'
      .. 'morvane: System.removeFile("two lines"): No such file or directory\n', "standard error")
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
