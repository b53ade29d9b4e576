// Feeds a byte stream to xterm.js, headless, in a window of the size given,
// and prints what it shows: a line per row, each cell as its character with
// its foreground, background and bold (a blank with its background only, as
// a blank shows no foreground), then the cursor and the lines that went into
// its scrollback.
//   node cells.js WIDTH HEIGHT < stream
'use strict';
const { Terminal } = require('@xterm/headless');

const [cols, rows] = process.argv.slice(2, 4).map(Number);
const stream = require('fs').readFileSync(0);
const terminal = new Terminal({ cols, rows, scrollback: 1000000, allowProposedApi: true });

function colour(mode, value) {
  if (mode === 0) return 'default';  // xterm.js's Attributes.CM_DEFAULT
  return String(value);
}

terminal.write(new Uint8Array(stream), () => {
  const buffer = terminal.buffer.active;
  const out = [];
  for (let y = 0; y < rows; ++y) {
    const line = buffer.getLine(buffer.baseY + y);
    const cells = [];
    for (let x = 0; x < cols; ++x) {
      const cell = line.getCell(x);
      const chars = cell.getChars() || ' ';
      const background = colour(cell.getBgColorMode(), cell.getBgColor());
      if (chars === ' ') {
        cells.push(`' '/${background}`);
      } else {
        const foreground = colour(cell.getFgColorMode(), cell.getFgColor());
        cells.push(`${chars}/${foreground}/${background}${cell.isBold() ? '/bold' : ''}`);
      }
    }
    out.push(cells.join(' '));
  }
  out.push(`cursor ${buffer.cursorX + 1},${buffer.cursorY + 1}`);
  out.push(`scrollback ${buffer.baseY}`);
  process.stdout.write(out.join('\n') + '\n');
});
