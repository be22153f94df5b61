// Editing and its history: typing over the bytes in hex (a digit a half byte) or as text
// (GBK), a number or a text set at the cursor; every change can be undone and redone, and
// the content keeps its size.
import { textBytes } from '../editor/search.js';
import { valueBytes } from '../editor/values.js';
import { $, write } from './dom.js';
import { cursor, moveCursor, onTyping } from './hexview.js';
import { state, on, edited } from './state.js';

let mode = 'hex';
let nibble = false; // the first digit of a byte typed, the second awaited

function setMode(next) {
  mode = next;
  nibble = false;
  const toggle = $('edit-mode');
  toggle.setAttribute('aria-pressed', String(mode === 'text'));
  write(toggle, mode === 'text' ? '输入文字' : '输入十六进制', mode === 'text' ? 'Typing text (GBK)' : 'Typing hex');
}

function showEdits() {
  const { history } = state.shown;
  $('undo').disabled = !history.canUndo;
  $('redo').disabled = !history.canRedo;
  const count = history.changedCount;
  if (count) write($('edit-count'), `已修改 ${count} 字节.`, `${count} ${count === 1 ? 'byte' : 'bytes'} changed.`);
  else $('edit-count').replaceChildren();
}

// Writes `values` at `at`, and moves the cursor there (or past them); a failure goes to
// the position line.
export function edit(at, values, advance) {
  const { history, bytes } = state.shown;
  let range;
  try {
    range = history.write(at, values);
  } catch (error) {
    write($('position'), '无法写入: 内容的大小不能改变.', `Can not write there: ${error.message}`, 'bad');
    return false;
  }
  edited(range);
  moveCursor(advance ? Math.min(at + values.length, bytes.length - 1) : at, false);
  return true;
}

function typeKey(key) {
  const { bytes } = state.shown;
  const at = cursor();
  if (mode === 'hex') {
    if (!/^[0-9a-f]$/i.test(key)) return false;
    const digit = parseInt(key, 16);
    if (!nibble) {
      if (edit(at, [(digit << 4) | (bytes[at] & 0x0f)], false)) nibble = true;
    } else {
      nibble = false;
      edit(at, [(bytes[at] & 0xf0) | digit], true);
    }
    return true;
  }
  if (key.length !== 1 && !/^[\ud800-\udbff][\udc00-\udfff]$/.test(key)) return false;
  let values;
  try {
    values = textBytes('gbk', key);
  } catch (error) {
    write($('position'), '这个字符没有 GBK 编码.', error.message, 'bad');
    return true;
  }
  edit(at, values, true);
  return true;
}

export function undoOrRedo(redo) {
  const { history } = state.shown;
  const range = redo ? history.redo() : history.undo();
  nibble = false;
  if (!range) return;
  edited(range);
  moveCursor(range[0], false);
}

// Text through a field, so that an input method (for Chinese) works as everywhere else.
function writeText() {
  let values;
  try {
    values = textBytes('gbk', $('set-text').value);
  } catch (error) {
    write($('position'), '无法写入这段文字.', error.message, 'bad');
    return;
  }
  edit(cursor(), values, true);
}

function setNumber() {
  let values;
  try {
    values = valueBytes($('set-kind').value, $('set-value').value);
  } catch (error) {
    write($('position'), '无法写入这个值.', error.message, 'bad');
    return;
  }
  edit(cursor(), values, false);
}

export function setupEditing() {
  onTyping({
    key: typeKey,
    click: (column) => setMode(column),
    moved: () => {
      nibble = false;
    },
  });
  $('edit-mode').addEventListener('click', () => setMode(mode === 'hex' ? 'text' : 'hex'));
  $('set-text-go').addEventListener('click', writeText);
  $('set-text').addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.isComposing) {
      event.preventDefault();
      writeText();
    }
  });
  $('undo').addEventListener('click', () => undoOrRedo(false));
  $('redo').addEventListener('click', () => undoOrRedo(true));
  $('set-value').addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      setNumber();
    }
  });
  $('set-go').addEventListener('click', setNumber);
  on('shown', () => {
    nibble = false;
    showEdits();
  });
  on('edited', showEdits);
}
