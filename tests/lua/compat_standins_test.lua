-- The compatibility mode's stand-ins for the console's disc and networks, and what a call of a
-- function this runtime does not have does: warn once, return nothing, let the game go on.
local t = dofile("testlib.lua")
local lib = dofile("compatlib.lua")

local watched = {"System", "UMD", "Wlan", "Adhoc", "Sound", "Music", "SoundSystem", "Mp3", "Ogg", "Wav", "At3",
  "Mp3me"}

local ok, failure = pcall(t.cases, {
  {"no disc, no access point, no one around", function()
    for _, case in ipairs({
      {"UMD.checkDisk", UMD.checkDisk, 0}, {"UMD.getSize", UMD.getSize, 0},
      {"Wlan.init", Wlan.init, 0}, {"Wlan.getIPAddress", Wlan.getIPAddress, nil},
      {"Wlan.useConnectionConfig", function() return Wlan.useConnectionConfig(1) end, nil},
      {"Adhoc.init", Adhoc.init, 0}, {"Adhoc.Init", Adhoc.Init, 0}, {"Adhoc.getPeerCount", Adhoc.getPeerCount, 0},
      {"Adhoc.recv", Adhoc.recv, nil}, {"Adhoc.term", Adhoc.term, 0}, {"Wlan.term", Wlan.term, 0},
    }) do
      t.eq(case[2](), case[3], case[1])
    end
    t.eq(select("#", Adhoc.send("hello")), 0, "Adhoc.send: dropped")
    t.eq(next(Adhoc.getPeers()), nil, "Adhoc.getPeers: empty")
    t.eq(next(Wlan.getConnectionConfigs()), nil, "Wlan.getConnectionConfigs: empty")
  end},
  {"a missing field of a watched module is a function; nothing is added to the table", function()
    for _, module in ipairs(watched) do
      t.eq(type(_G[module].noSuchFunction), "function", module)
      t.eq(rawget(_G[module], "noSuchFunction"), nil, module .. " raw")
      t.eq(select("#", _G[module].noSuchFunction(1, 2)), 0, module .. ": results")
      t.eq(_G[module][1], nil, module .. "[1]")
    end
    t.eq(type(System.getTime), "function", "what is there stays")
    t.eq(Font.noSuchFunction, nil, "modules not watched")
  end},
  {"the call warns once per name with the place of the first call, and the game goes on", function()
    local game = lib.fixture()
    local code, out, err = lib.run(game, table.concat({
      "System.frobnicate(1)",
      "for i = 1, 3 do Adhoc.scan(i) end",
      "local sound = Sound.load('missing.wav')",
      "sound:fade(10) System.Frobnicate() System.frobnicate()",
      "print(select('#', Mp3me.crossfade()), select('#', Mp3me.crossfade()))",
      "print(pcall(Wlan.connect))",
      "print('went on')",
    }, "\n"))
    t.eq(code, 0, "exit code")
    t.eq(out, "0\t0\ntrue\nwent on\n", "output")
    t.eq(err, "morvane: child-main.lua:1: System.frobnicate is not provided here; calls to it do nothing\n"
      .. "morvane: child-main.lua:2: Adhoc.scan is not provided here; calls to it do nothing\n"
      .. 'morvane: Sound.load: no such file "missing.wav"; the game goes on without it\n'
      .. "morvane: child-main.lua:4: Sound.fade is not provided here; calls to it do nothing\n"
      .. "morvane: child-main.lua:4: System.Frobnicate is not provided here; calls to it do nothing\n"
      .. "morvane: child-main.lua:5: Mp3me.crossfade is not provided here; calls to it do nothing\n"
      .. "morvane: Wlan.connect is not provided here; calls to it do nothing\n", "standard error")
  end},
  {"the default mode has none of it", function()
    local game = lib.fixture()
    local code, out = lib.run(game, [[
      print(UMD, Wlan, Adhoc, Mp3me, System.noSuchFunction, System.getTime, System.doesDirExist)
      System.frobnicate()
    ]], "--main child-main.lua")
    t.eq(code, 2, "exit code")
    t.eq(out, "nil\tnil\tnil\tnil\tnil\tnil\tnil\n"
      .. "error: child-main.lua:2: attempt to call field 'frobnicate' (a nil value)\n", "output")
  end},
})
lib.cleanup()
if not ok then error(failure, 0) end
t.done()
