screen_res = SCREEN.SCR_PSP
index = "main.lua"
