// Draws the app icon (a ferry on waves) as SVG and as PNG 192/512 without any image library,
// and names each file by a hash of its bytes so the year-long browser cache never serves an old icon.
// Run with "npm run icons"; the output is deterministic and committed under public/icons/.
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const OUT = new URL('../public/icons/', import.meta.url);
const BACKGROUND = [0x0b, 0x4f, 0x6c];
const WHITE = [0xff, 0xff, 0xff];
const FUNNEL = [0xf2, 0xa5, 0x41];
const WAVE = [0x7f, 0xd1, 0xe8];

// Shapes in a 512 × 512 design space, painted in order.
const HULL = [[112, 300], [400, 300], [368, 360], [144, 360]];
const RECTS = [
  { box: [176, 236, 320, 300], color: WHITE },
  { box: [280, 192, 306, 236], color: FUNNEL },
  { box: [198, 252, 222, 276], color: BACKGROUND },
  { box: [236, 252, 260, 276], color: BACKGROUND },
  { box: [274, 252, 298, 276], color: BACKGROUND },
];
const wave_y = (x, base) => base + 10 * Math.sin((x - 104) / 24);
const WAVES = [388, 420];

function inside_polygon(x, y, points) {
  let hit = false;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    const [xi, yi] = points[i];
    const [xj, yj] = points[j];
    if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) hit = !hit;
  }
  return hit;
}

function colour_at(x, y) {
  const radius = 96;
  const cx = Math.min(Math.max(x, radius), 512 - radius);
  const cy = Math.min(Math.max(y, radius), 512 - radius);
  if ((x - cx) ** 2 + (y - cy) ** 2 > radius ** 2) return null;
  let colour = BACKGROUND;
  if (inside_polygon(x, y, HULL)) colour = WHITE;
  for (const { box, color } of RECTS) {
    if (x >= box[0] && x < box[2] && y >= box[1] && y < box[3]) colour = color;
  }
  for (const base of WAVES) {
    if (x >= 104 && x <= 408 && Math.abs(y - wave_y(x, base)) <= 7) colour = WAVE;
  }
  return colour;
}

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function render_png(size) {
  const samples = 4;
  const scale = 512 / size;
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let py = 0; py < size; py++) {
    const row = py * (size * 4 + 1);
    raw[row] = 0;
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const c = colour_at((px + (sx + 0.5) / samples) * scale, (py + (sy + 0.5) / samples) * scale);
          if (!c) continue;
          r += c[0]; g += c[1]; b += c[2]; a += 1;
        }
      }
      const o = row + 1 + px * 4;
      if (a > 0) {
        raw[o] = Math.round(r / a); raw[o + 1] = Math.round(g / a); raw[o + 2] = Math.round(b / a);
      }
      raw[o + 3] = Math.round((255 * a) / (samples * samples));
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; header[9] = 6; header[10] = 0; header[11] = 0; header[12] = 0;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function render_svg() {
  const hex = (c) => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  const wave_path = (base) => {
    const points = [];
    for (let x = 104; x <= 408; x += 8) points.push(`${x},${wave_y(x, base).toFixed(1)}`);
    return `<polyline points="${points.join(' ')}" fill="none" stroke="${hex(WAVE)}" stroke-width="14" stroke-linecap="round"/>`;
  };
  const rects = RECTS.map(({ box, color }) =>
    `<rect x="${box[0]}" y="${box[1]}" width="${box[2] - box[0]}" height="${box[3] - box[1]}" fill="${hex(color)}"/>`);
  return [
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">',
    `<rect width="512" height="512" rx="96" fill="${hex(BACKGROUND)}"/>`,
    `<polygon points="${HULL.map((p) => p.join(',')).join(' ')}" fill="${hex(WHITE)}"/>`,
    ...rects,
    ...WAVES.map(wave_path),
    '</svg>',
    '',
  ].join('\n');
}

function write_hashed(prefix, extension, bytes) {
  const hash = createHash('sha256').update(bytes).digest('hex').slice(0, 10);
  writeFileSync(new URL(`${prefix}${hash}.${extension}`, OUT), bytes);
}

mkdirSync(OUT, { recursive: true });
for (const name of readdirSync(OUT)) rmSync(new URL(name, OUT));
write_hashed('icon-svg-', 'svg', Buffer.from(render_svg(), 'utf8'));
write_hashed('icon-192-', 'png', render_png(192));
write_hashed('icon-512-', 'png', render_png(512));
