-- Placeholder demo: flips frames until the drawing modules arrive.
for frame = 1, 300 do
  screen.flip()
  screen.waitVblankStart()
end
