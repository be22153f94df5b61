// Numbers as players write them: 12000, 12,000, 12 000, 0x2EE0, 2EE0h, -5, 1.5 or 1,5; full-
// width digits from a Chinese input method too. Anything else is refused with a sentence that
// says what is accepted. No DOM here, so it is tested in Node.

// A number that could not be read: `message` in English, `zh` in Chinese.
export class NumberError extends RangeError {
  constructor(en, zh) {
    super(en);
    this.name = 'NumberError';
    this.zh = zh;
  }
}

const ACCEPTED_EN = 'write it as 12000, 12,000, 12 000, 0x2EE0 or 2EE0h, with a minus sign for a negative number';
const ACCEPTED_ZH = '可以写成 12000, 12,000, 12 000, 0x2EE0 或 2EE0h, 负数前加减号';

function refuse(text, whole) {
  if (whole)
    return new NumberError(`"${text}" is no whole number: ${ACCEPTED_EN}.`, `"${text}" 不是整数: ${ACCEPTED_ZH}.`);
  return new NumberError(
    `"${text}" is no number: ${ACCEPTED_EN}, and 1.5 or 1,5 for a fraction.`,
    `"${text}" 不是数字: ${ACCEPTED_ZH}, 小数写成 1.5 或 1,5.`,
  );
}

// "12,000" and "1.234.567": digits in groups of three after a first group of one to three.
const grouped = (digits, mark) => new RegExp(`^\\d{1,3}(?:\\${mark}\\d{3})+$`).test(digits);

// The digits of a decimal number and of its fraction, the group marks taken out: { whole,
// fraction } as strings, or null when the marks make no sense. A point is a decimal mark
// unless there are several; a comma groups thousands where it can (12,000), and is a
// decimal mark where it cannot (1,5); with both, the last one is the decimal mark.
function splitDecimal(text) {
  let compact = text.replace(/[\u00a0\u2009\u202f]/g, ' ');
  if (/[ '_]/.test(compact)) {
    // Spaces (or ' or _) only group thousands: 12 000, 1 234 567,5.
    const match = /^(\d{1,3}(?:[ '_]\d{3})+)([.,]\d*)?$/.exec(compact);
    if (!match) return null;
    compact = match[1].replace(/[ '_]/g, '') + (match[2] || '');
  }
  const commas = (compact.match(/,/g) || []).length;
  const points = (compact.match(/\./g) || []).length;
  let mark = null;
  if (commas && points) mark = compact.lastIndexOf(',') > compact.lastIndexOf('.') ? ',' : '.';
  else if (points === 1) mark = '.';
  else if (commas === 1 && !grouped(compact, ',')) mark = ',';
  const at = mark ? compact.lastIndexOf(mark) : compact.length;
  const integer = compact.slice(0, at);
  const fraction = compact.slice(at + 1);
  const group = integer.includes(',') ? ',' : '.';
  if (/[.,]/.test(integer) && !grouped(integer, group)) return null;
  const digits = integer.replace(/[.,]/g, '');
  if (!/^\d*$/.test(digits) || !/^\d*$/.test(fraction) || (digits === '' && fraction === '')) return null;
  return { whole: digits || '0', fraction };
}

// `text` as a player typed it: a BigInt when `whole`, a Number otherwise; a NumberError
// when it is no such number.
export function parseNumber(text, { whole = false } = {}) {
  const typed = String(text)
    .normalize('NFKC')
    .trim()
    .replace(/\u2212/g, '-');
  const sign = /^[-+]/.test(typed) ? typed[0] : '';
  const body = typed.slice(sign.length).trim();
  const hex = /^0x([0-9a-f]+)$/i.exec(body) || /^([0-9a-f]+)h$/i.exec(body);
  if (hex) {
    const value = BigInt(`0x${hex[1]}`) * (sign === '-' ? -1n : 1n);
    return whole ? value : Number(value);
  }
  // A float may have an exponent: 1.5e-3.
  const exponent = whole ? null : /^(.*?)e([-+]?\d+)$/i.exec(body);
  const parts = splitDecimal(exponent ? exponent[1] : body);
  if (!parts) throw refuse(text, whole);
  if (whole) {
    if (/[1-9]/.test(parts.fraction) || exponent) throw refuse(text, whole);
    return BigInt(parts.whole) * (sign === '-' ? -1n : 1n);
  }
  const value = Number(`${sign}${parts.whole}.${parts.fraction || '0'}${exponent ? `e${exponent[2]}` : ''}`);
  if (!Number.isFinite(value)) throw refuse(text, whole);
  return value;
}
