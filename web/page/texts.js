// What the page says, apart from the page: the commands' words, sizes in bytes, the names of
// the files it offers, and failures in the program's own words with the Chinese first. No
// DOM here, so it is tested in Node.

export const COMMANDS = {
  decode: { zh: '解密', en: 'Decode', done: 'decoded', extension: '.bin' },
  encode: { zh: '加密', en: 'Encode', done: 'encoded', extension: '.sav' },
  pack: { zh: '压缩加密', en: 'Pack', done: 'packed', extension: '.sav' },
};

// The damage reasons in Chinese beside the program's English ones, by status name; the
// content size where the reason names it. The page's build fails when a status the codec
// counts as damage has none.
export const DAMAGE_ZH = {
  NORVAK_ERROR_MISSING_HEADER: () => '文件不足 4 字节',
  NORVAK_ERROR_COPY_BEFORE_START: () => '有一处复制指向内容开头之前',
  NORVAK_ERROR_TRUNCATED: (size) => `数据在全部 ${size} 字节解出之前就结束了`,
  NORVAK_ERROR_LENGTH_CODE_TOO_LONG: () => '有一个复制长度超出了最长的长度编码',
  NORVAK_ERROR_STORED_TRUNCATED: (size) => `存放的字节少于文件头所写的 ${size} 字节`,
  NORVAK_ERROR_DATA_AFTER_EMPTY: () => '文件头写的大小是 0, 后面却还有数据',
};

// The damage statuses (by `isDamage(number)`, the codec's answer) that have no Chinese text.
export const damageWithoutText = (statusNames, isDamage) =>
  Object.entries(statusNames)
    .filter(([number, name]) => isDamage(Number(number)) && !(name in DAMAGE_ZH))
    .map(([, name]) => name);

// "1,234 字节", and from 1 KiB on the size in KiB, MiB or GiB beside it.
export function bytesText(count) {
  const exact = count.toLocaleString('en-US') + ' 字节';
  if (count < 1024) return exact;
  const units = ['KiB', 'MiB', 'GiB'];
  let value = count / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${exact} (${value.toFixed(value < 10 ? 2 : 1)} ${units[unit]})`;
}

// "1 hit", "2 hits".
export const counted = (count, one, many) => `${count} ${count === 1 ? one : many}`;

// Save1.sav -> Save1.bin and back; never the input's own name, whatever its case (Windows
// does not tell SAVE1.BIN from Save1.bin); a name that is only an extension becomes save.
export function outputName(inputName, command) {
  const { extension, done } = COMMANDS[command];
  const dot = inputName.lastIndexOf('.');
  let stem = dot >= 0 ? inputName.slice(0, dot) : inputName;
  if (stem.replace(/\./g, '').trim() === '') stem = 'save';
  let name = stem + extension;
  if (name.toLowerCase() === inputName.toLowerCase()) name = `${stem}-${done}${extension}`;
  return name;
}

// A failure as the program words it, with the Chinese first: [zh, en]. `error` is what a
// job failed with (a NorvakError from the codec, or the browser's error); `program` the program's texts and `statusNames` the C API's, by number;
// `fromHandle` whether the file is read through a handle (so it can not have gone stale).
export function failureText(command, error, { program, statusNames, fromHandle = false }) {
  const decoding = command === 'decode';
  if (error.name !== 'NorvakError') {
    const read = decoding ? program.kDecodeInputUnreadable : program.kEncodeInputUnreadable;
    if (error.name === 'NotReadableError' && !fromHandle)
      return [
        '无法读取输入文件: 文件在选择之后被修改过, 请重新选择它.',
        `${read} The file changed after it was chosen: choose it again.`,
      ];
    return ['无法读取输入文件.', read];
  }
  const code = statusNames[error.status];
  if (error.damaged) {
    const zh = (DAMAGE_ZH[code] || (() => '数据无效'))(error.contentSize);
    return [`存档文件已损坏: ${zh}.`, `${program.kDecodeDamagedBefore}${error.reason}.`];
  }
  if (code === 'NORVAK_ERROR_OUT_OF_MEMORY')
    return decoding
      ? ['内存不足, 无法解密此文件.', program.kDecodeOutOfMemory]
      : ['内存不足, 无法压缩此文件.', program.kPackOutOfMemory];
  if (code === 'NORVAK_ERROR_CONTENT_TOO_LARGE') return ['无法加密 2 GiB 或更大的文件.', program.kEncodeInputTooLarge];
  return ['处理失败.', error.message];
}

// [zh, en] for a file that is no save at all, by what it looks like (`kind` from fileKind, or
// null): an image, text, or plain content, which Encode or Pack makes a save of.
export function notSaveText(kind, size) {
  const zh = '这看起来不是打包的存档';
  const en = 'This does not look like a packed save';
  const count = `${size.toLocaleString('en-US')} ${size === 1 ? 'byte' : 'bytes'}`;
  if (kind) return [`${zh}: 它像是${kind.zh}, 共 ${bytesText(size)}.`, `${en}: it looks like ${kind.en} (${count}).`];
  return [
    `${zh}: 它像是普通数据, 共 ${bytesText(size)}. 用加密或压缩加密可以把它做成存档.`,
    `${en}: it looks like plain content of ${count}. Encode or Pack makes a save of it.`,
  ];
}
