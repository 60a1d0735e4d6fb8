-- Fixtures for the compatibility mode's script tests: real temporary folders laid out like a game
-- copied from a memory card, and games run in a runner of their own to see how they end.
-- Folders are made and removed with the shell, so that the fixtures never depend on the code
-- under test.
local lib = {}

-- A 2 x 2 RGBA PNG.
lib.png = "\137\80\78\71\13\10\26\10\0\0\0\13\73\72\68\82\0\0\0\2\0\0\0\2\8\6\0\0\0\114\182\13\36\0\0\0"
  .. "\26\73\68\65\84\120\218\99\248\207\192\208\192\200\196\252\159\129\133\149\141\129\157\131\147\11\0"
  .. "\34\244\2\182\4\157\47\242\0\0\0\0\73\69\78\68\174\66\96\130"

-- A bitmap font file with no glyphs: enough for Font.load.
lib.font = "\6\142\130\210\0\0\0\0\12\3\0"

local function quoted(text) return "'" .. text:gsub("'", "'\\''") .. "'" end
lib.quoted = quoted

local made = {}

-- A new folder holding files = {["Folder/Name.ext"] = contents, ...}; a name ending in / is a
-- folder. Removed by lib.cleanup.
function lib.fixture(files)
  local base = os.tmpname()
  os.remove(base)
  assert(os.execute("mkdir " .. quoted(base)) == 0, "mkdir " .. base)
  made[#made + 1] = base
  for name, contents in pairs(files or {}) do
    local folder = (base .. "/" .. name):match("^(.*)/")
    assert(os.execute("mkdir -p " .. quoted(folder)) == 0, "mkdir " .. folder)
    if not name:match("/$") then
      -- Written under a fresh name and moved: in the compatibility mode, writing a.txt beside
      -- A.txt would write A.txt, as on the card.
      local scratch = os.tmpname()
      local f = assert(io.open(scratch, "wb"))
      f:write(contents)
      f:close()
      assert(os.execute("mv " .. quoted(scratch) .. " " .. quoted(base .. "/" .. name)) == 0, "mv " .. name)
    end
  end
  return base
end

function lib.cleanup()
  for _, base in ipairs(made) do os.execute("rm -rf " .. quoted(base)) end
end

function lib.read(name)
  local f = io.open(name, "rb")
  if not f then return nil end
  local text = f:read("*a")
  f:close()
  return text
end

-- True when the name exists, whatever it is, as spelt (the shell decides, not the code under test).
function lib.exists(name) return os.execute("test -e " .. quoted(name)) == 0 end

-- Runs script as child-main.lua in a runner started in folder, by default with the options
-- --compat --main child-main.lua, and with the environment's NAME=value settings when given.
-- Returns the exit code, standard output and standard error.
function lib.run(folder, script, options, environment)
  local runner = assert(os.getenv("MORVANE_HEADLESS"), "MORVANE_HEADLESS names the runner")
  local f = assert(io.open(folder .. "/child-main.lua", "w"))
  f:write(script)
  f:close()
  local status = os.execute("cd " .. quoted(folder) .. " && " .. (environment and "env " .. environment .. " " or "")
    .. quoted(runner) .. " "
    .. (options or "--compat --main child-main.lua") .. " --virtual-clock --timeout 30"
    .. " >child-out.txt 2>child-err.txt")
  local out, err = lib.read(folder .. "/child-out.txt"), lib.read(folder .. "/child-err.txt")
  os.remove(folder .. "/child-main.lua")
  os.remove(folder .. "/child-out.txt")
  os.remove(folder .. "/child-err.txt")
  -- os.execute gives the wait status: the exit code is its high byte.
  return math.floor(status / 256), out, err
end

-- The peak resident size, in kB, of a child runner (as lib.run) that ran script in folder, with
-- SDL's silent driver. Under AddressSanitizer the child hands freed blocks back at once instead of
-- keeping them in quarantine.
function lib.childPeak(folder, script)
  local asan = os.getenv("ASAN_OPTIONS")
  local status, out, err = lib.run(folder, script .. [[

    io.write(io.open("/proc/self/status"):read("*a"):match("VmHWM:%s*(%d+) kB"))
  ]], nil, "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=" .. quoted((asan and asan .. ":" or "") .. "quarantine_size_mb=0"))
  assert(status == 0, "the child ended with " .. status .. ": " .. err)
  return assert(tonumber(out), "the child's peak: " .. out)
end

return lib
