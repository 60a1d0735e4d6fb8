# Sprites, a blended image and built-in text reach the real window with their exact colours.
source "$(dirname "$0")/lib.sh"
write_config SCR_PSP
cat > "$game_dir/main.lua" <<'LUA'
local blue = Color.new(0, 0, 255)
local red = Color.new(255, 0, 0)
local sprite = Image.createEmpty(16, 16)
sprite:clear(red)
sprite:fillRect(4, 4, 8, 8, Color.new(0, 255, 0, 0))
local card = Image.createEmpty(8, 8)
card:clear(Color.new(0, 0, 200))
card:blit(0, 0, Image.createEmpty(8, 8)) -- fully transparent: lowers each channel by one
card:blit(0, 0, (function() local i = Image.createEmpty(4, 4); i:clear(Color.new(200, 0, 0, 128)); return i end)())
screen:clear(blue)
screen:blit(100, 50, sprite)
screen:blit(300, 50, card)
screen:print(200, 100, "\219A", Color.new(255, 255, 255))
screen:print(476, 200, "\219", red) -- does not fit: nothing drawn
LUA
show_picture
check() { [ "$(pixel "$1" "$2")" = "$3" ] || fail "pixel $1,$2 is $(pixel "$1" "$2"), expected $3 ($4)"; }
check 100 50 "255 0 0" "sprite corner"
check 115 65 "255 0 0" "sprite far corner"
check 108 58 "0 0 255" "transparent hole shows the background"
check 116 50 "0 0 255" "right of the sprite"
check 300 50 "100 0 98" "blended half-red pixel"
check 307 57 "0 0 199" "transparent blend lowered the channel"
check 200 100 "255 255 255" "full block"
check 207 107 "255 255 255" "full block corner"
check 208 100 "0 0 255" "left of the A's apex"
check 210 100 "255 255 255" "A's apex"
check 212 104 "255 255 255" "A's bar"
check 477 201 "0 0 255" "a cell past the edge draws nothing"
echo "ok"
