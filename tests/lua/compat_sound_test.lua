-- The compatibility mode's sound, heard: the run's output goes through SDL's disk driver into a file
-- (SDL_DISKAUDIOFILE) that the cases read back (see soundlib.lua for how time is measured there).
local t = dofile("testlib.lua")
local lib = dofile("compatlib.lua")
local s = dofile("soundlib.lua")

local level = 4000       -- every test sound is this constant level, mono
local loud = level / 2   -- what counts as heard
local folder = lib.fixture({
  ["Sounds/Beep.wav"] = s.wav(300, level),
  ["Sounds/short.wav"] = s.wav(80, level),
  ["Sounds/long.wav"] = s.wav(400, level),
  ["Sounds/tune.mod"] = s.mod(),
  ["Sounds/broken.wav"] = "RIFF\36\0\0\0WAVEfmt \16\0\0\0garbage that is no format",
  ["Sounds/empty.wav"] = "",
  ["Sounds/voice.at3"] = "RIFF",
  ["Sounds/garbled.ogg"] = "OggS" .. string.rep("\1", 60),
  -- Overflowed the library's rate converter: the process ended with SIGSEGV.
  ["Sounds/seven-hertz.wav"] = s.wav8(7, 400000),
  ["no-card.conf"] = "",
})
local dir = folder .. "/sounds/"  -- the folder is Sounds: found regardless of letter case

local function mapped(library)
  local maps = assert(io.open("/proc/self/maps", "r"))
  local text = maps:read("*a")
  maps:close()
  return text:find(library, 1, true) ~= nil
end

-- Waits until the output has been silent for a while, so that each case starts from silence.
local function quiet()
  Music.stop()
  s.wait(60)
end

-- Asserts that a play just made after mark was heard, at about the expected level; returns where.
local function assertHeard(mark, expected, what)
  s.wait(150, mark)
  local onset = s.onset(mark, s.mark(), loud)
  assert(onset, what .. ": nothing heard after play")
  if expected then
    local peak = s.peak(onset, onset + s.bytes(50))
    assert(math.abs(peak - expected) <= expected / 10, string.format("%s: level %d, expected %d", what, peak, expected))
  end
  return onset
end

local function assertSilentAfter(mark, what)
  s.wait(150, mark)
  t.eq(s.peak(mark + s.bytes(50), s.mark()), 0, what .. ": peak from 50 ms on")
end

t.cases({
  {"the sound library is loaded by the first sound load, not before", function()
    t.eq(mapped("libSDL2_mixer"), false, "before any sound call")
    Music.playing()
    Music.volume(128)
    t.eq(mapped("libSDL2_mixer"), false, "after calls that make no sound")
    local beep = Sound.load(dir .. "BEEP.WAV")
    t.eq(mapped("libSDL2_mixer"), true, "after Sound.load")
    t.eq(tostring(beep):match("^Sound %(0x%x+%)$") ~= nil, true, "tostring " .. tostring(beep))
  end},

  {"a play is heard within 50 ms, and nothing before it", function()
    local beep = Sound.load(dir .. "Beep.wav", false)
    s.wait(100)
    local mark = s.mark()
    t.eq(s.peak(0, mark), 0, "peak of all output before the play")
    local voice = beep:play()
    t.eq(voice:playing(), true, "voice playing")
    assertHeard(mark, level, "Sound:play")
    beep:stop()
    quiet()
    -- A measurement that the script thread's own pauses spoil is taken again, a few times at most.
    local delay
    for _ = 1, 5 do
      delay = s.delay(function() beep:play() end, loud)
      beep:stop()
      quiet()
      if delay then break end
    end
    assert(delay, "every measurement spoiled: the output grew while play ran")
    assert(delay <= 50, string.format("heard %.1f ms after play", delay))
  end},

  {"plays overlap", function()
    local long, beep = Sound.load(dir .. "long.wav"), Sound.load(dir .. "Beep.wav")
    for _, case in ipairs({{"the same sound twice", long, long}, {"two sounds", long, beep}}) do
      local first, second = case[2], case[3]
      first:play()
      s.wait(100)
      local mark = s.mark()
      second:play()
      assertHeard(mark, 2 * level, case[1])
      long:stop()
      beep:stop()
      quiet()
    end
  end},

  {"stop silences a sound", function()
    local looped = Sound.load(dir .. "short.wav", true)
    for _, case in ipairs({
      {"Sound:stop", function(sound) sound:stop() end},
      {"voice:stop", function(_, voice) voice:stop() end},
    }) do
      local mark = s.mark()
      local voice = looped:play()
      assertHeard(mark, level, case[1])
      case[2](looped, voice)
      t.eq(voice:playing(), false, case[1] .. ": voice playing after stop")
      assertSilentAfter(s.mark(), case[1])
    end
  end},

  {"a looping sound goes on past its length", function()
    local looped = Sound.load(dir .. "short.wav", true)
    local mark = s.mark()
    looped:play()
    local onset = assertHeard(mark, level, "looping play")
    s.wait(400, onset)
    for i, peak in ipairs(s.peaks(onset, onset + s.bytes(400), 10)) do
      assert(peak >= loud, string.format("10 ms window %d after the onset: peak %d", i, peak))
    end
    t.eq(looped:playing(), true, "still playing after five times its length")
    looped:stop()
    quiet()
  end},

  {"a voice answers for its own play only", function()
    local short = Sound.load(dir .. "short.wav")
    local first = short:play()
    first:stop()
    local second = short:play()
    t.eq(first:playing(), false, "the stopped voice")
    t.eq(second:playing(), true, "the new voice")
    s.wait(200)
    t.eq(second:playing(), false, "the voice of a play that ended")
    t.eq(short:playing(), false, "the sound whose play ended")
    quiet()
  end},

  {"volume 0 is silent", function()
    for _, case in ipairs({
      {"SoundSystem.SFXVolume", function() SoundSystem.SFXVolume(0) end, function()
        local beep = Sound.load(dir .. "beep.wav")
        beep:play()
        return beep
      end, function(beep) beep:stop() SoundSystem.SFXVolume(128) end},
      {"Music.volume", function() Music.volume(0) end, function()
        Music.playFile(dir .. "long.wav", true)
      end, function() Music.stop() Music.volume(128) end},
      {"Wav.volume", function() Wav.volume(0, 3) end, function()
        Wav.load(dir .. "long.wav", 3)
        Wav.play(true, 3)
      end, function() Wav.unload(3) Wav.volume(128, 3) end},
    }) do
      local name, mute, play, restore = case[1], case[2], case[3], case[4]
      mute()
      local mark = s.mark()
      local keep = play()
      s.wait(150, mark)
      t.eq(s.peak(mark, s.mark()), 0, name .. " 0: peak")
      restore(keep)
      quiet()
    end
    t.eq(Music.volume(200), 128, "Music.volume above the scale")
    t.eq(Music.volume(-5), 0, "Music.volume below the scale")
    t.eq(Music.volume(), 0, "Music.volume without a volume")
    t.eq(Music.volume(64), 64, "Music.volume(64)")
    Music.volume(128)
  end},

  {"music: a tracker module plays, loops past its length, pauses and stops", function()
    local mark = s.mark()
    Music.playFile(dir .. "TUNE.MOD", true)
    local onset = assertHeard(mark, nil, "Music.playFile")
    -- The pattern lasts about 0.63 s: a second and a half later the loop is still heard.
    s.wait(1500, onset)
    t.eq(Music.playing(), true, "Music.playing() while looping")
    assert(s.peak(s.mark() - s.bytes(200), s.mark()) >= loud, "heard in the last 200 ms")
    Music.pause()
    t.eq(Music.playing(), true, "Music.playing() while paused")
    assertSilentAfter(s.mark(), "Music.pause")
    mark = s.mark()
    Music.resume()
    assertHeard(mark, nil, "Music.resume")
    Music.stop()
    t.eq(Music.playing(), false, "Music.playing() after stop")
    assertSilentAfter(s.mark(), "Music.stop")
  end},

  {"Music.playing() turns false when a track that does not loop ends", function()
    for _, case in ipairs({{"short.wav", 80}, {"tune.mod", 630}}) do
      local name, length = case[1], case[2]
      local mark = s.mark()
      Music.playFile(dir .. name, false)
      t.eq(Music.playing(), true, name .. ": playing at once")
      local ended = s.wait(length + 1000, mark, function() return not Music.playing() end)
      t.eq(ended, true, name .. ": ended within a second after its length")
      local heard = s.peak(mark, s.mark())
      assert(heard >= loud, name .. ": heard before it ended, peak " .. heard)
      assertSilentAfter(s.mark(), name .. " after it ended")
    end
  end},

  {"a channel module's play goes on without restarting, and starts again after the end", function()
    Wav.load(dir .. "long.wav", 2)
    local mark = s.mark()
    Wav.play(false, 2)
    -- Called on every frame for 250 ms: a restart would make the sound end 400 ms after the last.
    s.wait(250, mark, function() Wav.play(false, 2) end)
    s.wait(700, mark)
    local onset = s.onset(mark, s.mark(), loud)
    assert(onset, "heard")
    assert(s.peak(onset + s.bytes(300), onset + s.bytes(390)) >= loud, "heard until its end")
    t.eq(s.peak(onset + s.bytes(460), s.mark()), 0, "peak after its end")
    mark = s.mark()
    Wav.play(false, 2)
    assertHeard(mark, level, "Wav.play after the end")
    Wav.stop(2)
    assertSilentAfter(s.mark(), "Wav.stop")
    Wav.unload(2)
  end},

  {"channel modules: stop and unload are safe in any order, on any channel", function()
    for _, case in ipairs({
      {"stop and unload an empty channel", function(m) m.stop(5) m.unload(5) m.unload(5) m.stop(5) end},
      {"play an empty channel", function(m) m.play(true, 6) end},
      {"unload, then stop, play", function(m) m.load(dir .. "beep.wav", 1) m.unload(1) m.stop(1) m.play(false, 1) end},
      {"unload while playing", function(m) m.load(dir .. "long.wav", 0) m.play(true, 0) m.unload(0) end},
      {"load over a playing sound", function(m)
        m.load(dir .. "long.wav") m.play(true) m.load(dir .. "short.wav") m.stop() m.unload()
      end},
    }) do
      for _, name in ipairs({"Mp3", "Ogg", "Wav", "At3"}) do
        local mark = s.mark()
        case[2](_G[name])
        s.wait(150, mark)
        t.eq(s.peak(mark + s.bytes(50), s.mark()), 0, name .. ": " .. case[1] .. ": peak after")
      end
    end
  end},

  {"each channel module plays on channels of its own", function()
    Mp3.load(dir .. "long.wav", 7)
    Ogg.load(dir .. "long.wav", 7)
    local mark = s.mark()
    Mp3.play(true, 7)
    Ogg.play(true, 7)
    assertHeard(mark, 2 * level, "Mp3 and Ogg on their channel 7")
    Mp3.stop(7)
    mark = s.mark()
    s.wait(150, mark)
    local peak = s.peak(mark + s.bytes(50), s.mark())
    assert(math.abs(peak - level) <= level / 10, "Ogg goes on after Mp3.stop, peak " .. peak)
    Ogg.unload(7)
    Mp3.unload(7)
    quiet()
  end},

  {"Mp3me: one stream; loading the same file and playing again change nothing", function()
    Mp3me.load(dir .. "long.wav")
    local mark = s.mark()
    Mp3me.play()
    s.wait(200, mark, function() Mp3me.load(dir .. "long.wav") Mp3me.play() end)
    s.wait(700, mark)
    local onset = s.onset(mark, s.mark(), loud)
    assert(onset, "Mp3me heard")
    t.eq(s.peak(onset + s.bytes(460), s.mark()), 0, "peak after its end: it was not restarted")
    Mp3me.load(dir .. "short.wav")
    Mp3me.play()
    Mp3me.stop()
    assertSilentAfter(s.mark(), "Mp3me.stop")
  end},

  {"a Sound collected while it plays is halted first", function()
    local looped = Sound.load(dir .. "long.wav", true)
    local mark = s.mark()
    looped:play()
    assertHeard(mark, level, "play")
    looped = nil
    collectgarbage("collect")
    assertSilentAfter(s.mark(), "after the collection")
  end},

  {"an effect of another rate and sample size plays at its level for its whole length", function()
    s.write(folder .. "/Sounds", {["resampled.wav"] = s.wav8(8000, 1600)})  -- 200 ms at 16 x 256
    local slow = Sound.load(dir .. "resampled.wav")
    local mark = s.mark()
    slow:play()
    local onset = assertHeard(mark, nil, "8-bit at 8000 a second")
    s.wait(400, onset)
    -- Away from its ends, where resampling the step from silence rings.
    local level = s.peak(onset + s.bytes(50), onset + s.bytes(150))
    assert(math.abs(level - 4096) <= 80, "level " .. level .. ", expected 4096")
    local heard = 0
    for _, peak in ipairs(s.peaks(onset, onset + s.bytes(400), 10)) do
      if peak >= loud then heard = heard + 10 end
    end
    assert(heard >= 190 and heard <= 210, "heard for " .. heard .. " ms")
  end},

  {"dropped sounds are freed at the pace they are loaded", function()
    -- Each decodes to 5.5 MiB, which the collector sees as a few dozen bytes: uncounted, the sixty
    -- dropped sounds stayed until the end (about 330 MiB).
    s.write(folder .. "/Sounds", {["drop.wav"] = s.wav8(8000, 256 * 1024)})
    -- Measured against what kept sounds cost in the same build: a sanitizer's shadow memory
    -- multiplies every figure.
    local one = lib.childPeak(folder, 'keep = {Sound.load("sounds/drop.wav")}')
    local two = lib.childPeak(folder, 'keep = {Sound.load("sounds/drop.wav"), Sound.load("sounds/drop.wav")}')
    local each = math.max(two - one, 1024)
    local peak = lib.childPeak(folder, 'for i = 1, 60 do local sound = Sound.load("sounds/drop.wav") end')
    assert(peak < one + 15 * each, string.format("peak resident size %d kB: one kept sound %d kB, each more %d kB",
      peak, one, each))
  end},

  {"broken and empty files raise the load error; a missing one leaves silence", function()
    for _, case in ipairs({
      {"Sound.load", function(name) return Sound.load(name) end, "Sound.load: Error loading sound."},
      {"Mp3.load", function(name) Mp3.load(name, 1) end, "Mp3.load: Error loading sound."},
      {"Ogg.load", function(name) Ogg.load(name, 1) end, "Ogg.load: Error loading sound."},
      {"Wav.load", function(name) Wav.load(name, 1) end, "Wav.load: Error loading sound."},
      {"Mp3me.load", function(name) Mp3me.load(name) end, "Mp3me.load: Error loading sound."},
      {"Music.playFile", function(name) Music.playFile(name) end, "Music.playFile: Error loading music."},
    }) do
      for _, file in ipairs({"broken.wav", "empty.wav", "", "seven-hertz.wav"}) do
        t.raises(case[3], function() case[2](dir .. file) end, case[1] .. " " .. file)
      end
      local went, result = pcall(case[2], dir .. "missing.wav")
      t.eq(went, true, case[1] .. " missing.wav: " .. tostring(result))
    end
    -- Each missing file replaces what its function played, as any load does.
    Music.playFile(dir .. "long.wav", true)
    Mp3me.load(dir .. "long.wav")
    Mp3me.play()
    Wav.load(dir .. "long.wav", 1)
    Wav.play(true, 1)
    local mark = s.mark()
    local missing = Sound.load(dir .. "missing.wav", true)
    t.eq(tostring(missing):match("^Sound %(") ~= nil, true, "a Sound object: " .. tostring(missing))
    missing:play()
    t.eq(missing:playing(), false, "sound:playing()")
    Music.playFile(dir .. "missing.wav", true)
    t.eq(Music.playing(), false, "Music.playing()")
    Mp3me.load(dir .. "missing.wav")
    Mp3me.play()
    Wav.load(dir .. "missing.wav", 1)
    Wav.play(true, 1)
    At3.load(dir .. "missing.at3", 1)
    assertSilentAfter(mark, "missing files")
    -- An effect is decoded whole when it loads: a tracker module, which may play for hours, is music only.
    t.raises("Sound.load: Error loading sound.", function() Sound.load(dir .. "tune.mod") end, "Sound.load tune.mod")
    t.raises("Wav.load: Error loading sound.", function() Wav.load(dir .. "tune.mod") end, "Wav.load tune.mod")
    t.raises("At3.load: Error loading sound.", function() At3.load(dir) end, "At3.load of a folder")
    t.raises("At3.load: Error loading sound.", function() At3.load(dir .. "empty.wav") end, "At3.load of an empty file")
    t.raises("bad argument #2 to 'load' (channel 0 to 7 expected)", function() Mp3.load(dir .. "beep.wav", 8) end)
    t.raises("bad argument #1 to 'stop' (channel 0 to 7 expected)", function() Wav.stop(-1) end)
    t.raises("bad argument #1 to 'load' (string expected, got no value)", function() Sound.load() end)
  end},

  {"every prefix of a sound file loads or fails with the load error", function()
    local whole = s.wav(5, level)
    local name = dir .. "prefix.wav"
    for length = 0, #whole, 3 do
      s.write(folder .. "/Sounds", {["prefix.wav"] = whole:sub(1, length)})
      for _, load in ipairs({Sound.load, function(file) Music.playFile(file) Music.stop() end}) do
        local message = t.errorOf(load, name)
        if message then
          assert(message == "Sound.load: Error loading sound." or message == "Music.playFile: Error loading music.",
            "prefix of " .. length .. " bytes: " .. tostring(message))
        end
      end
    end
  end},

  {"Mp3me and the channel modules pause and resume where they were; Mp3me.eos tells the end", function()
    for _, case in ipairs({
      {"Mp3me", function() Mp3me.load(dir .. "long.wav") Mp3me.play() end, Mp3me.pause, Mp3me.resume},
      {"Wav channel 4", function() Wav.load(dir .. "long.wav", 4) Wav.play(false, 4) end,
       function() Wav.pause(4) end, function() Wav.resume(4) end},
      {"Ogg channel 0", function() Ogg.load(dir .. "long.wav") Ogg.play(false) end, Ogg.pause, Ogg.resume},
    }) do
      local what, play, pause, resume = case[1], case[2], case[3], case[4]
      local stream = what == "Mp3me"
      if stream then t.eq(Mp3me.eos(), true, "eos before the play") end
      local mark = s.mark()
      play()
      local started = assertHeard(mark, level, what .. " play")
      if stream then t.eq(Mp3me.eos(), false, "eos while it plays") end
      -- Well into it, so that a restart on resume would be heard as longer than what is left.
      s.wait(150, started)
      pause()
      assertSilentAfter(s.mark(), what .. " pause")
      -- Longer than what was left of it: a pause that let it run on would have ended it.
      s.wait(300)
      if stream then t.eq(Mp3me.eos(), false, "eos while paused") end
      mark = s.mark()
      resume()
      local onset = assertHeard(mark, level, what .. " resume")
      s.wait(700, onset)
      -- 400 ms long, at least 150 of them heard before the pause: a restart would play all 400.
      -- A pause that a busy machine makes late leaves less, never more.
      local rest = 0
      for _, peak in ipairs(s.peaks(onset, s.mark(), 10)) do
        if peak >= loud then rest = rest + 10 end
      end
      assert(rest <= 330, what .. ": heard for " .. rest .. " ms after resume")
      if stream then t.eq(Mp3me.eos(), true, "eos after the end") end
    end
    Wav.unload(4)
    Ogg.unload()
  end},

  {"missing files and load failures are told on standard error, each with its reason", function()
    local runner = assert(os.getenv("MORVANE_HEADLESS"), "MORVANE_HEADLESS names the runner")
    s.write(folder, {["child-main.lua"] = [[
      Sound.load("sounds/missing.wav")
      Sound.load("sounds/missing.wav")
      Music.playFile("sounds/gone.mod")
      Mp3.load("sounds/missing.wav", 2)
      Mp3me.load("ms0:/none.mp3")
      for _, load in ipairs({
        {Sound.load, "sounds/empty.wav"}, {Sound.load, "sounds"}, {Wav.load, "sounds/tune.mod"},
        {Sound.load, "sounds/broken.wav"}, {Sound.load, "sounds/garbled.ogg"}, {Music.playFile, "sounds/garbled.ogg"},
      }) do
        print(pcall(load[1], load[2]))
      end
    ]]})
    local status = os.execute("cd " .. lib.quoted(folder) .. " && env SDL_AUDIODRIVER=dummy " .. lib.quoted(runner)
      .. " --compat --main child-main.lua --virtual-clock --timeout 30 >child-out.txt 2>child-err.txt")
    t.eq(status, 0, "exit status")
    local lines = {}
    for line in lib.read(folder .. "/child-err.txt"):gmatch("[^\n]*\n") do lines[#lines + 1] = line end
    local expected = {
      {'morvane: Sound.load: no such file "sounds/missing.wav"; the game goes on without it\n'},
      {'morvane: Music.playFile: no such file "sounds/gone.mod"; the game goes on without it\n'},
      {'morvane: Mp3.load: no such file "sounds/missing.wav"; the game goes on without it\n'},
      {'morvane: Mp3me.load: no such file "ms0:/none.mp3"; the game goes on without it\n'},
      {'morvane: Sound.load: cannot load "sounds/empty.wav": empty file\n'},
      {'morvane: Sound.load: cannot load "sounds": a folder, not a file\n'},
      {'morvane: Wav.load: cannot load "sounds/tune.mod": not a WAV, OGG, MP3 or FLAC file\n'},
      {'morvane: Sound.load: cannot load "sounds/broken.wav": damaged WAV data: a chunk runs past the end of the file\n'},
      {'morvane: Sound.load: cannot load "sounds/garbled.ogg": damaged or unsupported sound data (', true},
      {'morvane: Music.playFile: cannot load "sounds/garbled.ogg": not music this runtime plays (', true},
    }
    t.eq(#lines, #expected, "lines in " .. table.concat(lines))
    for i, want in ipairs(expected) do
      local line = lines[i] or ""
      t.eq(want[2] and line:sub(1, #want[1]) or line, want[1], "line " .. i)
    end
  end},

  {"without an audio device a game runs silently, told in one line", function()
    local runner = assert(os.getenv("MORVANE_HEADLESS"), "MORVANE_HEADLESS names the runner")
    for _, case in ipairs({
      {"no device", "SDL_AUDIODRIVER=no-such-driver", "morvane: no sound, the game runs silently: "},
      -- The card library's own lines, which it prints when it finds no card, are kept quiet.
      {"no sound card", "SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=" .. lib.quoted(folder .. "/no-card.conf"),
       "morvane: no sound, the game runs silently: "},
      {"At3", "SDL_AUDIODRIVER=dummy", "morvane: At3 sound is not decoded here: it plays silently"},
    }) do
      s.write(folder, {["child-main.lua"] = [[
        local beep = Sound.load("sounds/beep.wav")
        beep:play():stop()
        Music.playFile("sounds/tune.mod", true)
        At3.load("sounds/voice.at3", 1)
        At3.play(true, 1)
        At3.load("sounds/voice.at3", 2)
        Mp3.load("sounds/long.wav")
        Mp3.play(true)
        print("ran", Music.playing())
      ]]})
      local status = os.execute("cd " .. lib.quoted(folder) .. " && env " .. case[2] .. " " .. lib.quoted(runner)
        .. " --compat --main child-main.lua --virtual-clock --timeout 30 >child-out.txt 2>child-err.txt")
      local out, err = lib.read(folder .. "/child-out.txt"), lib.read(folder .. "/child-err.txt")
      t.eq(status, 0, case[1] .. ": exit status")
      local playing = case[1] == "At3" and "true" or "false"
      t.eq(out, "ran\t" .. playing .. "\n", case[1] .. ": output")
      t.eq(select(2, err:gsub("\n", "")), 1, case[1] .. ": lines on standard error in " .. err)
      t.eq(err:sub(1, #case[3]), case[3], case[1] .. ": standard error")
    end
  end},
})
lib.cleanup()
t.done()
