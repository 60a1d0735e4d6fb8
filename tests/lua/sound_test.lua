-- The sound modules accept any call and give back what the stated stubs give.
local t = dofile("testlib.lua")

t.cases({
  {"the silent functions return nothing", function()
    for _, call in ipairs({
      function() return Music.playFile("song.mp3", true) end, function() return Music.stop() end,
      function() return Music:pause() end, function() return Music.resume(1, 2, 3) end,
      function() return SoundSystem.SFXVolume(3) end, function() return SoundSystem.reverb() end,
      function() return SoundSystem:panoramicSeparation(1) end,
    }) do
      t.eq(select("#", call()), 0, "result count")
    end
  end},
  {"the echoing functions give back their top slot", function()
    for _, entry in ipairs({{Music, "playing"}, {Music, "volume"}, {Sound, "load"}, {Sound, "play"}}) do
      local module, name = entry[1], entry[2]
      local fn = module[name]
      t.eq(select("#", fn()), 1, name .. " result count")
      t.eq(fn(), fn, name .. "() gives itself")
      t.eq(fn(75), 75, name .. "(75)")
      t.eq(fn(75, 80), 80, name .. "(75, 80)")
      t.eq(fn("a", nil), nil, name .. " with a trailing nil")
      t.eq(module[name](module), module, name .. " with a colon")
    end
    t.eq(Sound.load("boom.wav"), "boom.wav", "load gives the file name back")
  end},
  {"a loop on Music.playing() never sees false", function()
    local seen = 0
    while Music.playing() and seen < 100 do seen = seen + 1 end
    t.eq(seen, 100, "loop count")
  end},
  {"what Sound.load returns has no play method", function()
    t.raises("attempt to call method 'play' (a nil value)", function() return Sound.load("boom.wav"):play() end)
  end},
  {"tostring of Sound is a type error", function()
    t.raises("bad argument #1 to '?' (Sound expected, got table)", function() return tostring(Sound) end)
  end},
  {"Music and SoundSystem are plain tables, Sound a class", function()
    t.eq(getmetatable(Music), nil, "Music")
    t.eq(getmetatable(SoundSystem), nil, "SoundSystem")
    t.eq(getmetatable(Sound), debug.getregistry().Sound, "Sound")
    t.eq(type(getmetatable(Sound).__gc), "function", "Sound __gc")
  end},
})
t.done()
