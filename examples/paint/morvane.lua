screen_res = SCREEN.SCR_640
index = "main.lua"
