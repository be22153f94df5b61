// What a file that is no save looks like, from its first bytes: an image, a movie, an
// archive, a program, a document or text; null for anything else. Only to tell the player
// what they gave; whether a file can be a save at all is the codec's to say. No DOM here,
// so it is tested in Node.

const ascii = (bytes, at, length) => String.fromCharCode(...bytes.subarray(at, at + length));
const startsWith = (bytes, ...values) => values.every((value, i) => bytes[i] === value);

// [test, zh, en], in the order they are tried.
const KINDS = [
  [(b) => startsWith(b, 0x89, 0x50, 0x4e, 0x47), '一张 PNG 图片', 'a PNG image'],
  [(b) => startsWith(b, 0xff, 0xd8, 0xff), '一张 JPEG 图片', 'a JPEG image'],
  [(b) => ascii(b, 0, 4) === 'GIF8', '一张 GIF 图片', 'a GIF image'],
  [(b) => ascii(b, 0, 2) === 'BM' && b.length >= 14 && b[6] === 0 && b[7] === 0, '一张 BMP 图片', 'a BMP image'],
  [(b) => ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 4) === 'WEBP', '一张 WebP 图片', 'a WebP image'],
  [(b) => ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 4) === 'AVI ', '一段 AVI 视频', 'an AVI movie'],
  [(b) => ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 4) === 'WAVE', '一段 WAV 音频', 'a WAV sound'],
  [(b) => ascii(b, 4, 4) === 'ftyp', '一段 MP4 视频', 'an MP4 movie'],
  [(b) => startsWith(b, 0x1a, 0x45, 0xdf, 0xa3), '一段 MKV/WebM 视频', 'an MKV or WebM movie'],
  [(b) => ascii(b, 0, 3) === 'ID3' || ascii(b, 0, 4) === 'OggS', '一段音频', 'a sound file'],
  [(b) => ascii(b, 0, 4) === 'PK\x03\x04', '一个 ZIP 压缩包', 'a ZIP archive'],
  [(b) => ascii(b, 0, 4) === 'Rar!', '一个 RAR 压缩包', 'a RAR archive'],
  [(b) => startsWith(b, 0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c), '一个 7z 压缩包', 'a 7z archive'],
  [(b) => startsWith(b, 0x1f, 0x8b), '一个 gzip 压缩文件', 'a gzip file'],
  [(b) => ascii(b, 0, 4) === '%PDF', '一份 PDF 文档', 'a PDF document'],
  [(b) => ascii(b, 0, 2) === 'MZ', '一个 Windows 程序', 'a Windows program'],
];

// Whether the bytes read as text: UTF-8 (a BOM or none) or GBK, without control characters
// but tab, line ends and form feed. A character cut at the end of `bytes` does not count.
function isText(bytes) {
  if (bytes.length === 0) return false;
  for (const encoding of ['utf-8', 'gbk']) {
    let text;
    try {
      text = new TextDecoder(encoding, { fatal: true }).decode(bytes, { stream: true });
    } catch {
      continue;
    }
    let control = false;
    for (let i = 0; i < text.length && !control; i++) {
      const code = text.charCodeAt(i);
      control = (code < 0x20 && code !== 0x09 && code !== 0x0a && code !== 0x0c && code !== 0x0d) || code === 0x7f;
    }
    if (!control) return true;
  }
  return false;
}

// { zh, en } for what `start`, a file's first bytes (a few KiB are plenty), looks like, or
// null when it looks like nothing in particular.
export function fileKind(start) {
  for (const [test, zh, en] of KINDS) if (test(start)) return { zh, en };
  if (isText(start)) return { zh: '一段文字', en: 'text' };
  return null;
}
