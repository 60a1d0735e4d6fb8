-- Counts its own starts in a file on the memory card, and shows the count: one bar for each start.
local kCountFile = "ms0:/morvane-browser-test-count.txt"

local count = 0
local file = io.open(kCountFile, "r")
if file then
  count = tonumber(file:read("*l")) or 0
  file:close()
end
count = count + 1
file = assert(io.open(kCountFile, "w"))
file:write(count, "\n")
file:close()

while true do
  screen:clear(Color.new(0, 0, 40))
  for i = 1, count do
    screen:fillRect(10 + (i - 1) * 30, 100, 20, 60, Color.new(0, 220, 120))
  end
  screen:print(10, 10, "starts: " .. count, Color.new(255, 255, 255))
  screen.flip()
  screen.waitVblankStart()
end
