// The hex view and the inspector: the content shown (only the rows in view drawn), the
// cursor and the selection, the keys that move them, Go to offset, and the numbers at the
// cursor. Keys that type go to the editing panel, through onTyping.
import { rangesIn } from '../editor/compare.js';
import { hexByte, offsetText, textCells, inspect, parseOffset, scrollGeometry } from '../editor/hex.js';
import { $, write } from './dom.js';
import { state, on } from './state.js';
import { bytesText } from './texts.js';

const ROW_HEIGHT = 22;
const phone = matchMedia('(max-width: 40rem)');
const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);

// Where the view is: bytes a row, the rows' geometry, the first row drawn, the cursor and
// the other end of the selection.
const view = { width: 16, geometry: null, first: 0, cursor: 0, anchor: 0 };
const typing = { key: () => false, click: () => {}, moved: () => {} };
let box;

export const cursor = () => view.cursor;
// The selection's first and last offsets.
export const selection = () => [Math.min(view.cursor, view.anchor), Math.max(view.cursor, view.anchor)];

// The editing panel's handlers: key(key) types it and says whether it did; click(column)
// is told which column ('hex' or 'text') a click landed in, moved() that the keys moved.
export function onTyping(handlers) {
  Object.assign(typing, handlers);
}

function layout() {
  const { bytes } = state.shown;
  view.width = phone.matches ? 8 : 16;
  const rows = Math.max(1, Math.ceil(bytes.length / view.width));
  view.geometry = scrollGeometry(rows, ROW_HEIGHT, box.clientHeight);
  // The drawn rows fill the box and stay in it; the spacer makes up the rest of the height.
  $('hex-rows').style.height = `${box.clientHeight}px`;
  $('hex-spacer').style.height = `${Math.max(0, view.geometry.height - box.clientHeight)}px`;
}

function draw() {
  if (!state.shown) return;
  const { bytes, history, changes } = state.shown;
  const { width, geometry } = view;
  const first = geometry.rowAt(box.scrollTop);
  view.first = first;
  const [low, high] = selection();
  const changed = changes ? rangesIn(changes.ranges, first * width, (first + geometry.shown) * width) : [];
  const isChanged = (at) => changed.some(([start, end]) => at >= start && at < end);
  const html = [];
  for (let row = first; row < first + geometry.shown && row * width < Math.max(bytes.length, 1); row++) {
    const start = row * width;
    const end = Math.min(bytes.length, start + width);
    const texts = textCells(bytes, start, end);
    let hexCells = '';
    let textCellsHtml = '';
    for (let at = start; at < end; at++) {
      const marks = [];
      if (at === view.cursor) marks.push('cur');
      else if (at >= low && at <= high && low !== high) marks.push('sel');
      if (changed.length && isChanged(at)) marks.push('diff');
      if (history.isChanged(at)) marks.push('edit');
      const classes = (extra) => (marks.length || extra ? ` class="${[...marks, extra].join(' ').trim()}"` : '');
      hexCells += `<span data-at="${at}"${classes('')}>${hexByte(bytes[at])}</span>`;
      const text = texts[at - start];
      const wide = text.length > 0 && text.charCodeAt(0) > 0x2e7f ? 'wide' : '';
      textCellsHtml += `<span data-at="${at}"${classes(wide)}>${escapeHtml(text)}</span>`;
    }
    html.push(
      `<div class="hex-row"><span class="off">${offsetText(start)}</span><span class="hx">${hexCells}</span>` +
        `<span class="tx">${textCellsHtml}</span></div>`,
    );
  }
  $('hex-rows').innerHTML = html.join('');
  showPosition();
}

// The position line, which a screen reader says as the cursor moves: the offset, the byte
// there and the value of the type chosen to set.
function showPosition() {
  const { bytes } = state.shown;
  const values = inspect(bytes, view.cursor);
  const selected = Math.abs(view.cursor - view.anchor) + 1;
  const where = `0x${view.cursor.toString(16).toUpperCase()} (${view.cursor})`;
  const kind = $('set-kind').value;
  const value = values.find(([name]) => name === kind)[1];
  const at = bytes.length ? `${hexByte(bytes[view.cursor])}, ${kind} ${value === null ? '—' : value}` : '—';
  write(
    $('position'),
    `光标 ${where}${selected > 1 ? `, 选中 ${selected} 字节` : ''}; 字节 ${at}`,
    `Cursor at ${where}${selected > 1 ? `, ${selected} bytes selected` : ''}; byte ${at}`,
  );
  const table = $('inspector');
  table.replaceChildren();
  for (const [name, value] of values) {
    const line = table.insertRow();
    const head = document.createElement('th');
    head.scope = 'row';
    head.lang = 'en';
    head.textContent = name;
    line.append(head);
    const cell = line.insertCell();
    cell.textContent = value === null ? '—' : String(value);
    if (name === 'gbk')
      cell.className = 'data'; // the content's own text
    else cell.lang = 'en';
  }
}

// Puts the cursor at `at` (the other end of the selection stays where it was when
// `extend`), in view.
export function moveCursor(at, extend) {
  const { bytes } = state.shown;
  const { width, geometry } = view;
  const to = Math.max(0, Math.min(Math.max(0, bytes.length - 1), at));
  view.cursor = to;
  if (!extend) view.anchor = to;
  const row = Math.floor(to / width);
  if (row < view.first || row >= view.first + geometry.shown)
    box.scrollTop = geometry.scrollFor(row < view.first ? row : row - geometry.shown + 1);
  draw();
}

// Selects [start, end] with the cursor at `start`, and puts the focus in the view.
export function selectRange(start, end) {
  moveCursor(end, false);
  moveCursor(start, true);
  focusView();
}

export function focusView() {
  box.focus();
}

function opened() {
  const { entry, bytes, decoded } = state.shown;
  const title = decoded ? `${entry.file.name} → ${entry.content.name}` : entry.file.name;
  $('viewer-title').textContent = `${title} — ${bytesText(bytes.length)}`;
  // What is saved is this content: a file that is no save is packed into a new one.
  $('viewer-kind').hidden = decoded;
  if (!decoded)
    write(
      $('viewer-kind'),
      '这个文件不能作为存档解密, 所以按原样显示; 下载存档时, 它会被加密成一个新的存档.',
      'This file does not decode as a save, so it is shown as it is; Download save packs it into a new save.',
    );
  $('viewer').hidden = false;
  view.cursor = view.anchor = 0;
  layout();
  box.scrollTop = 0;
  draw();
  focusView();
  $('viewer').scrollIntoView({ block: 'start' });
}

function keyDown(event) {
  if (!state.shown) return;
  const { width, geometry, cursor: at } = view;
  const page = width * geometry.shown;
  const steps = {
    ArrowLeft: -1,
    ArrowRight: 1,
    ArrowUp: -width,
    ArrowDown: width,
    PageUp: -page,
    PageDown: page,
    Home: event.ctrlKey ? -Infinity : -(at % width),
    End: event.ctrlKey ? Infinity : width - 1 - (at % width),
  };
  if (!(event.key in steps)) {
    if (!event.ctrlKey && !event.metaKey && !event.altKey && typing.key(event.key)) event.preventDefault();
    return;
  }
  typing.moved();
  event.preventDefault();
  const step = steps[event.key];
  const last = state.shown.bytes.length - 1;
  moveCursor(step === -Infinity ? 0 : step === Infinity ? last : at + step, event.shiftKey);
}

export function setupView() {
  box = $('hex');
  box.addEventListener('scroll', () => requestAnimationFrame(draw));
  // Rows of 8 or 16 bytes by the width; nothing to lay out before a content is shown.
  phone.addEventListener('change', () => {
    if (!state.shown) return;
    layout();
    moveCursor(view.cursor, true);
  });
  window.addEventListener('resize', () => {
    if (!state.shown) return;
    layout();
    draw();
  });
  box.addEventListener('mousedown', (event) => {
    const cell = event.target.closest('[data-at]');
    if (!cell || !state.shown) return;
    event.preventDefault();
    focusView();
    typing.click(cell.closest('.tx') ? 'text' : 'hex');
    moveCursor(Number(cell.dataset.at), event.shiftKey);
  });
  box.addEventListener('keydown', keyDown);
  $('goto-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const at = parseOffset($('goto').value);
    if (at === null || !state.shown || at >= Math.max(state.shown.bytes.length, 1)) {
      write($('position'), '没有这个偏移.', `No such offset: ${$('goto').value}`, 'bad');
      return;
    }
    moveCursor(at, false);
    focusView();
  });
  $('set-kind').addEventListener('change', () => state.shown && showPosition());
  on('shown', opened);
  on('edited', draw);
  on('changes', draw);
}
