-- One box for each console button, lit while the button is held: the picture depends on nothing
-- but the buttons, so it can be compared with the headless runner's at any frame.
local kButtons = { "select", "start", "up", "right", "down", "left",
                   "l", "r", "triangle", "circle", "cross", "square" }
local background = Color.new(10, 10, 20)
local lit = Color.new(255, 200, 0)
local unlit = Color.new(40, 40, 70)
local white = Color.new(255, 255, 255)

while true do
  local pad = Controls.read()
  screen:clear(background)
  for i, name in ipairs(kButtons) do
    local x = 10 + ((i - 1) % 6) * 78
    local y = 20 + math.floor((i - 1) / 6) * 120
    screen:fillRect(x, y, 70, 100, pad[name](pad) and lit or unlit)
    screen:print(x + 4, y + 4, name, white)
  end
  screen.flip()
  screen.waitVblankStart()
end
