// Editing and its history: typing over the bytes in hex (a digit a half byte) or as text
// (GBK), a number, a text or a paste written at the cursor; every change can be undone and
// redone, a run of typed keys as one, and the content keeps its size. A text shorter than
// the one it is written over asks whether to fill the rest with zeros.
import { nameLength } from '../editor/hex.js';
import { textBytes } from '../editor/search.js';
import { valueBytes } from '../editor/values.js';
import { $, write, askChoice } from './dom.js';
import { cursor, moveCursor, onTyping } from './hexview.js';
import { state, on, edited } from './state.js';

let mode = 'hex';
let nibble = false; // the first digit of a byte typed, the second awaited
let run = null; // the keys typed since the cursor last moved: one edit
let asking = null; // the question about a shorter text, while it is asked

// Which column typing goes to: 'hex' or 'text'.
export const typingMode = () => mode;

// Ends the run of typed keys: what comes next is an edit of its own.
function endRun() {
  nibble = false;
  run = null;
}

function setMode(next) {
  mode = next;
  endRun();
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

// Writes `values` at `at` as one edit (or as part of the typing run `typed`), and moves
// the cursor there (or past them); a failure goes to the position line.
export function edit(at, values, advance, typed) {
  const { history, bytes } = state.shown;
  if (typed === undefined) endRun();
  let range;
  try {
    range = history.write(at, values, typed);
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
  run = run || {};
  if (mode === 'hex') {
    if (!/^[0-9a-f]$/i.test(key)) return false;
    const digit = parseInt(key, 16);
    if (!nibble) {
      if (edit(at, [(digit << 4) | (bytes[at] & 0x0f)], false, run)) nibble = true;
    } else {
      nibble = false;
      edit(at, [(bytes[at] & 0xf0) | digit], true, run);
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
  edit(at, values, true, run);
  return true;
}

export function undoOrRedo(redo) {
  const { history } = state.shown;
  endRun();
  const range = redo ? history.redo() : history.undo();
  if (!range) return;
  edited(range);
  moveCursor(range[0], false);
}

// Text through a field, so that an input method (for Chinese) works as everywhere else. A
// text shorter than the name at the cursor asks first whether to fill the rest with zeros,
// so that no tail of the old name is left.
async function writeText() {
  if (asking) return;
  let values;
  try {
    values = textBytes('gbk', $('set-text').value);
  } catch (error) {
    write($('position'), '无法写入这段文字.', error.message, 'bad');
    return;
  }
  const shown = state.shown;
  const at = cursor();
  const old = nameLength(shown.bytes, at);
  if (values.length < old) {
    const rest = old - values.length;
    write(
      $('text-question-line'),
      `光标处的名字有 ${old} 字节, 新的只有 ${values.length} 字节. 剩下的 ${rest} 字节用 0 填充吗?`,
      `The name at the cursor is ${old} bytes, the new one ${values.length}. Fill the other ${rest} with zeros?`,
      'warn',
    );
    $('text-question').hidden = false;
    asking = new AbortController();
    const answer = await askChoice(
      $('text-question'),
      [
        ['pad', '用 0 填充', 'Fill with zeros'],
        ['as-is', '只写入文字', 'Write the text only'],
        [null, '取消', 'Cancel'],
      ],
      asking.signal,
    );
    asking = null;
    $('text-question').hidden = true;
    if (state.shown !== shown) return;
    $('set-text').focus();
    if (answer === null) return;
    if (answer === 'pad') values = Uint8Array.from([...values, ...new Uint8Array(rest)]);
  }
  edit(at, values, true);
}

function setNumber() {
  let values;
  try {
    values = valueBytes($('set-kind').value, $('set-value').value);
  } catch (error) {
    write($('position'), error.zh || '无法写入这个值.', error.message, 'bad');
    return;
  }
  edit(cursor(), values, false);
}

export function setupEditing() {
  onTyping({
    key: typeKey,
    click: (column) => setMode(column),
    moved: endRun,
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
    asking?.abort();
    endRun();
    showEdits();
  });
  on('edited', showEdits);
}
