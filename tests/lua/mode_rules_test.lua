-- The default mode's answers to the cases where the compatibility mode draws onto the screen and
-- reads integers otherwise (compat_mode_rules_test.lua runs the same cases there).
local t = dofile("testlib.lua")
t.cases(dofile("moderuleslib.lua")(t, false))
t.done()
