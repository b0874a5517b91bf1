#!/usr/bin/env node
// Build-time tool: turns a screen of guess-game-replay --screens (its own pixels, which the emulated
// PC shows at 4:3) into the page's sharing picture, 1280 x 960: each pixel doubled across and
// tripled down, as the window scales it sharply, then the rows averaged down to 960.
// Usage: node tools/share_image.mjs SCREEN.png OUT.png
import fs from 'node:fs';
import zlib from 'node:zlib';

const kWidth = 1280;
const kHeight = 960;

function crcTable() {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
}
const kCrc = crcTable();
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = kCrc[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// The screens are 8-bit-or-less palette (or grey, RGB, RGBA) PNGs without interlacing.
function decode(file) {
  const data = fs.readFileSync(file);
  if (data.subarray(0, 8).toString('latin1') !== '\x89PNG\r\n\x1a\n') throw new Error(`${file} is not a PNG`);
  let header = null;
  let palette = null;
  const compressed = [];
  for (let at = 8; at < data.length;) {
    const length = data.readUInt32BE(at);
    const type = data.subarray(at + 4, at + 8).toString('latin1');
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      header = {width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12]};
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      compressed.push(body);
    }
    at += length + 12;
  }
  const {width, height, depth, colour, interlace} = header;
  const channels = {0: 1, 2: 3, 3: 1, 6: 4}[colour];
  if (!channels || interlace !== 0 || (colour !== 0 && colour !== 3 && depth !== 8)) {
    throw new Error(`${file}: a PNG of colour type ${colour}, depth ${depth}, interlace ${interlace} is not read here`);
  }
  const raw = zlib.inflateSync(Buffer.concat(compressed));
  const stride = Math.ceil((width * channels * depth) / 8);
  const step = Math.max(1, (channels * depth) / 8);
  const rows = [];
  let previous = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= step ? row[i - step] : 0;
      const b = previous[i];
      const c = i >= step ? previous[i - step] : 0;
      if (filter === 1) row[i] += a;
      else if (filter === 2) row[i] += b;
      else if (filter === 3) row[i] += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        row[i] += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
    }
    rows.push(row);
    previous = row;
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      let r, g, b;
      if (colour === 3 || colour === 0) {
        const bit = x * depth;
        const value = (rows[y][bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        if (colour === 3) [r, g, b] = palette.subarray(value * 3, value * 3 + 3);
        else r = g = b = Math.round((value * 255) / ((1 << depth) - 1));
      } else {
        [r, g, b] = rows[y].subarray(x * channels, x * channels + 3);
      }
      rgb.set([r, g, b], (y * width + x) * 3);
    }
  }
  return {width, height, rgb};
}

function encode(width, height, rgb) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) raw.set(rgb.subarray(y * width * 3, (y + 1) * width * 3), y * (width * 3 + 1) + 1);
  const chunk = (type, body) => {
    const out = Buffer.alloc(body.length + 12);
    out.writeUInt32BE(body.length, 0);
    out.write(type, 4, 'latin1');
    body.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(raw, {level: 9})), chunk('IEND', Buffer.alloc(0))]);
}

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: node tools/share_image.mjs SCREEN.png OUT.png');
  process.exit(2);
}
try {
  const screen = decode(input);
  const across = Math.round(kWidth / screen.width);
  const down = Math.ceil(kHeight / screen.height);
  if (screen.width * across !== kWidth) throw new Error(`${input} is ${screen.width} wide, which does not go into ${kWidth}`);
  const tall = screen.height * down;  // rows of the sharp upscale, averaged down to kHeight
  const out = new Uint8Array(kWidth * kHeight * 3);
  for (let y = 0; y < kHeight; ++y) {
    const top = (y * tall) / kHeight;
    const bottom = ((y + 1) * tall) / kHeight;
    for (let x = 0; x < kWidth; ++x) {
      const sx = Math.floor(x / across);
      const sum = [0, 0, 0];
      for (let row = Math.floor(top); row < bottom; ++row) {
        const weight = Math.min(row + 1, bottom) - Math.max(row, top);
        const at = (Math.floor(row / down) * screen.width + sx) * 3;
        for (let c = 0; c < 3; ++c) sum[c] += screen.rgb[at + c] * weight;
      }
      for (let c = 0; c < 3; ++c) out[(y * kWidth + x) * 3 + c] = Math.round(sum[c] / (bottom - top));
    }
  }
  fs.writeFileSync(output, encode(kWidth, kHeight, out));
} catch (error) {
  console.error(`share_image: ${error.message}`);
  process.exit(1);
}
