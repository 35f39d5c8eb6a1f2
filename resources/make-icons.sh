#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the icon at the sizes the desktop's icon theme asks for. Needs ImageMagick with rsvg.
# Run from this folder: ./make-icons.sh
set -e
for size in 16 24 32 48 64 128 256; do
  convert -background none -density 384 icons/brindle.svg -resize ${size}x${size} -strip icons/brindle-$size.png
done
cp icons/brindle-64.png brindle.png
# Windows: one .ico with the sizes Explorer and the taskbar use.
convert icons/brindle-16.png icons/brindle-24.png icons/brindle-32.png icons/brindle-48.png \
  icons/brindle-64.png icons/brindle-128.png icons/brindle-256.png windows/brindle.ico
