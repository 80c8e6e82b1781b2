#!/usr/bin/env bash
# Draws the window's pictures, the button pictures and the program icon with
# ImageMagick. The results are committed beside this script; run it again
# only to change them.
#   side.jpg   117 x 254  baseline JPEG, the side picture (Image10)
#   logo.jpg   134 x 19   baseline JPEG, the logo (Image11), white background
#   start.bmp   17 x 16   orange arrow of B_starup; bottom-left pixel is the transparent colour
#   exit.bmp    16 x 16   door with an arrow of B_exit; same rule
#   app.ico     16, 32, 48 pixels
set -euo pipefail
cd "$(dirname "$0")"
FONT="$(fc-match -f '%{file}' 'WenQuanYi Micro Hei')"

convert -size 117x254 gradient:'#0b2a6b'-'#5aa0e6' \
  -fill none -stroke '#ffffff40' -strokewidth 2 \
  -draw 'circle 58,200 58,150' -draw 'circle 58,200 58,120' -draw 'circle 58,200 58,90' \
  -stroke none -fill '#ffffff' \
  -draw 'polygon 58,40 88,78 70,78 70,118 46,118 46,78 28,78' \
  -fill '#f39a1e' -draw 'rectangle 46,124 70,132' -draw 'rectangle 46,138 70,144' \
  -font "$FONT" -pointsize 15 -fill '#ffffff' -gravity south -annotate +0+18 '澜拓升级' \
  -strip -interlace none -quality 90 side.jpg

convert -size 134x19 xc:'#ffffff' -font "$FONT" -pointsize 14 \
  -fill '#000080' -gravity west -annotate +2+0 'VORNEX' \
  -fill '#f39a1e' -draw 'rectangle 66,4 69,14' \
  -fill '#800000' -annotate +74+0 '澜拓资讯' \
  -strip -interlace none -quality 92 logo.jpg

convert -size 17x16 xc:'#ff00ff' +antialias -fill '#ff8c00' -stroke '#a04800' -strokewidth 1 \
  -draw 'polygon 2,6 9,6 9,2 15,8 9,14 9,10 2,10' -type TrueColor BMP3:start.bmp

convert -size 16x16 xc:'#ff00ff' +antialias \
  -fill '#8b5a2b' -stroke '#4a2c10' -draw 'rectangle 2,1 10,14' \
  -stroke none -fill '#ffd700' -draw 'rectangle 8,7 9,8' \
  -fill '#1f9d2f' -draw 'polygon 9,6 12,6 12,4 15,8 12,12 12,10 9,10' -type TrueColor BMP3:exit.bmp

for s in 16 32 48; do
  r=$((s / 6)); m=$((s - 1))
  convert -size ${s}x${s} xc:none -fill '#1d4fa3' -draw "roundrectangle 0,0 $m,$m $r,$r" \
    -fill '#ffffff' -draw "polygon $((s/2)),$((s/6)) $((s*5/6)),$((s/2)) $((s*5/8)),$((s/2)) $((s*5/8)),$((s*5/6)) $((s*3/8)),$((s*5/6)) $((s*3/8)),$((s/2)) $((s/6)),$((s/2))" \
    PNG32:icon$s.png
done
convert icon16.png icon32.png icon48.png app.ico
rm -f icon16.png icon32.png icon48.png
