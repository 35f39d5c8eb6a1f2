#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the main window's background (359 x 289): a dusk gradient with faint contour lines.
# Needs ImageMagick. Run from this folder: ./make-background.sh
set -e
convert -size 289x359 gradient:'#2b4257'-'#121c27' -rotate -90 \
  \( -size 359x289 xc:none -fill none -stroke '#ffffff14' -strokewidth 1 \
     -draw "ellipse 300,250 260,170 180,300" \
     -draw "ellipse 300,250 220,140 180,300" \
     -draw "ellipse 300,250 180,112 180,300" \
     -draw "ellipse 300,250 140,86 180,300" \
     -draw "ellipse 300,250 100,60 180,300" \
     -draw "ellipse 40,30 120,80 0,120" \
     -draw "ellipse 40,30 80,52 0,120" \) -composite \
  \( -size 359x289 radial-gradient:'#6fa3c822'-'#00000000' \) -composite \
  -quality 90 -strip background.jpg
