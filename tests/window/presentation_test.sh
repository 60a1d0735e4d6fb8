# The real window shows the presented picture the right way up, at the mode's size.
source "$(dirname "$0")/lib.sh"
write_config SCR_PSP
cat > "$game_dir/main.lua" <<'LUA'
local white = Color.new(255, 255, 255)
local red = Color.new(255, 0, 0)
screen:clear(red)
screen:fillRect(0, 0, 480, 1, white)
LUA
show_picture
geometry=$(xdotool getwindowgeometry "$WID" | grep Geometry | awk '{print $2}')
[ "$geometry" = "480x272" ] || fail "window size $geometry, expected 480x272"
[ "$(pixel 10 0)" = "255 255 255" ] || fail "top row is $(pixel 10 0), expected white"
[ "$(pixel 10 1)" = "255 0 0" ] || fail "second row is $(pixel 10 1), expected red"
[ "$(pixel 479 271)" = "255 0 0" ] || fail "bottom right is $(pixel 479 271), expected red"
echo "ok"
