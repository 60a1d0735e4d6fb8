-- What a state keeps in its registry for its modules (the file names' roots, the sounds, the
-- dialogs' last answer, the failed load's name) is used only as itself: a script that takes those
-- values out of the registry, swaps them or runs their finalisers by hand meets errors or the
-- names as given, never one value read as another.
local t = dofile("testlib.lua")
local lib = dofile("compatlib.lua")

local registry = debug.getregistry()
local folder = lib.fixture({["Pics/Hero.PNG"] = lib.png})
local hero = folder .. "/pics/hero.png"  -- found only by the compatibility mode's letter case
local missing = folder .. "/none.mp3"

-- The state's data: userdata under light userdata keys.
local function stateData()
  local keys, values = {}, {}
  for key, value in pairs(registry) do
    if type(key) == "userdata" and type(value) == "userdata" then
      keys[#keys + 1] = key
      values[#values + 1] = value
    end
  end
  assert(#keys > 1, "the modules keep their data under keys of their own")
  return keys, values
end

local function assertWorking(what)
  t.eq(type(Image.load(hero)), "userdata", what .. ": Image.load in another letter case")
  t.eq(Mp3.load(missing), nil, what .. ": Mp3.load of a missing file goes on")
  t.eq(System.buttonPressed(), nil, what .. ": no dialog answered yet")
end

local function assertWithout(what)
  t.raises("Image.load: Error loading image.", function() Image.load(hero) end, what .. ": Image.load")
  t.raises("sound state is gone", function() Mp3.load(missing) end, what .. ": Mp3.load")
  t.eq(System.buttonPressed(), nil, what .. ": System.buttonPressed")
end

t.cases({
  {"swapped, each value is refused under the other's key", function()
    assertWorking("before")
    local keys, values = stateData()
    for i, key in ipairs(keys) do registry[key] = values[i % #values + 1] end
    assertWithout("swapped")
    for i, key in ipairs(keys) do registry[key] = values[i] end
    assertWorking("put back")
  end},
  {"taken out, the modules go without", function()
    local keys, values = stateData()
    for _, key in ipairs(keys) do registry[key] = nil end
    collectgarbage("collect")
    assertWithout("taken out")
    for i, key in ipairs(keys) do registry[key] = values[i] end
    assertWorking("put back")
  end},
  {"a finaliser run by hand on another module's data leaves it alone", function()
    local _, values = stateData()
    for _, name in ipairs({"morvane.CompatFileNames", "morvane.SoundState", "morvane.LastAnswer", "morvane.FailedLoad"}) do
      t.eq(type(registry[name]), "table", name)
      local finalise = registry[name].__gc
      for _, value in ipairs(values) do
        if getmetatable(value) ~= registry[name] then finalise(value) end
      end
      finalise(newproxy())
      finalise(Image.createEmpty(1, 1))
    end
    assertWorking("after")
  end},
})
