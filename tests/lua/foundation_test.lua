local t = dofile("testlib.lua")

t.cases({
  {"L converts UTF-8 to little-endian code points", function()
    t.eq(L("A"), "A\0\0\0")
    t.eq(L("\195\169"), "\233\0\0\0")
    t.eq(L("\195"), "")
    t.eq(L(""), "")
    t.eq(L("\192\128"), "\0\0\0\0")
    t.eq(L(65), "6\0\0\0" .. "5\0\0\0")
    t.eq(L("x", "B"), "B\0\0\0")
  end},
  {"L refuses broken UTF-8", function()
    local message = "Argument error: your script file should be in utf-8 format."
    for _, bytes in ipairs({"\195A", "\128", "\254", "\255"}) do
      t.raises(message, function() return L(bytes) end)
    end
    t.raises("bad argument #1 to 'L' (string expected, got no value)", function() return L() end)
    t.raises("bad argument #1 to 'L' (string expected, got table)", function() return L({}) end)
  end},
  {"Trace takes strings and numbers only", function()
    Trace("trace text\0hidden\n")
    Trace(12)
    t.raises("bad argument #1 to 'Trace' (string expected, got nil)", function() return Trace(nil) end)
  end},
  {"the main script sees no configuration globals", function()
    t.eq(SCREEN, nil)
  end},
  {"screen holds flip, waitVblankStart and the Image functions", function()
    for _, name in ipairs({"flip", "waitVblankStart", "createEmpty", "load", "loadFromMemory", "blit",
        "clear", "fillRect", "drawLine", "pixel", "print", "fontPrint", "width", "height", "save"}) do
      t.eq(type(screen[name]), "function", "screen." .. name)
    end
    t.eq(getmetatable(screen), nil, "screen metatable")
  end},
  {"waitVblankStart refuses three arguments", function()
    t.raises("wrong number of arguments", function() screen.waitVblankStart(1, 2, 3) end)
    screen.waitVblankStart(0)
    screen.waitVblankStart(-3)
    screen:waitVblankStart(3)
  end},
  {"the handheld mode has Controls, not Input", function()
    t.eq(Input, nil, "Input")
  end},
})
t.done()
