-- Draws a few frames of colour bands, then fails: the player must see the error screen over them.
local frame = 0
while true do
  frame = frame + 1
  for band = 0, 15 do
    screen:fillRect(band * 30, 0, 30, 272, Color.new(band * 16, 255 - band * 16, frame * 40))
  end
  screen:print(10, 250, "frame " .. frame, Color.new(255, 255, 255))
  screen.flip()
  screen.waitVblankStart()
  if frame == 3 then
    local missing = nil
    missing.field = frame
  end
end
