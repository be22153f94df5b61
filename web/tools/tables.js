// Tables the JavaScript takes from the C++ sources at build time, so that they are never
// copied by hand: the status codes of the C API's enum, and the program's own texts.
'use strict';

// { number: 'NORVAK_...' } for every value of `typedef enum norvak_status` in norvak.h,
// but the one that only widens the enum.
function statusCodes(headerText) {
  const body = /typedef\s+enum\s+norvak_status\s*\{([\s\S]*?)\}\s*norvak_status\s*;/.exec(headerText);
  if (!body) throw new Error('norvak.h has no norvak_status enum');
  const withoutComments = body[1].replace(/\/\*[\s\S]*?\*\//g, '').replace(/\/\/.*$/gm, '');
  const codes = {};
  for (const entry of withoutComments.split(',')) {
    const match = /^\s*(NORVAK_\w+)\s*=\s*(0x[0-9a-fA-F]+|\d+)\s*$/.exec(entry);
    if (!match) {
      if (entry.trim() !== '') throw new Error(`unreadable norvak_status entry: ${entry.trim()}`);
      continue;
    }
    const value = Number(match[2]);
    if (match[1] === 'NORVAK_STATUS_MAX_ENUM') continue;
    codes[value] = match[1];
  }
  if (codes[0] !== 'NORVAK_OK') throw new Error('norvak_status lacks NORVAK_OK = 0');
  return codes;
}

// { kName: 'text' } for every `inline constexpr std::string_view kName = "..." "...";` of
// messages.h, its bytes read as GBK, the code page the program writes in.
function programTexts(messagesText) {
  const texts = {};
  const constant = /inline\s+constexpr\s+std::string_view\s+(k\w+)\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);/g;
  const gbk = new TextDecoder('gbk');
  for (const [, name, literals] of messagesText.matchAll(constant)) {
    const bytes = [];
    for (const [, literal] of literals.matchAll(/"((?:[^"\\]|\\.)*)"/g)) {
      for (let i = 0; i < literal.length; i++) {
        if (literal[i] !== '\\') {
          bytes.push(literal.charCodeAt(i));
          continue;
        }
        const escape = literal[++i];
        if (escape === 'x') {
          const hex = /^[0-9a-fA-F]+/.exec(literal.slice(i + 1))[0];
          bytes.push(parseInt(hex, 16));
          i += hex.length;
        } else {
          const simple = { n: 10, t: 9, '\\': 92, '"': 34, "'": 39 }[escape];
          if (simple === undefined) throw new Error(`unknown escape \\${escape} in ${name}`);
          bytes.push(simple);
        }
      }
    }
    texts[name] = gbk.decode(Uint8Array.from(bytes));
  }
  return texts;
}

module.exports = { statusCodes, programTexts };
