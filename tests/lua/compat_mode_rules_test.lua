-- The compatibility mode's screen blend and integer truncation, on the cases mode_rules_test.lua
-- runs in the default mode.
local t = dofile("testlib.lua")
t.cases(dofile("moderuleslib.lua")(t, true))
t.done()
