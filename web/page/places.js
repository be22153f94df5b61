// Named places: kept in this browser for next time, saved to and loaded from a small JSON
// file to share; each shows its value in the content shown, and sets it by name.
import { bytesFor, checkedMark, describe, fromJson, toJson, valueOf, withMark } from '../editor/marks.js';
import { $, write, button } from './dom.js';
import { edit } from './editing.js';
import { cursor, moveCursor, focusView } from './hexview.js';
import { state, on } from './state.js';

const MARKS_KEY = 'norvak-marks';
let marks = [];

function keep(list, zh, en) {
  marks = list;
  try {
    localStorage.setItem(MARKS_KEY, toJson(marks));
  } catch {
    // kept for this visit only
  }
  if (zh) write($('marks-state'), zh, en);
  show();
}

function markRow(table, mark) {
  const line = table.insertRow();
  const jump = document.createElement('button');
  jump.type = 'button';
  jump.className = 'name';
  jump.textContent = mark.name;
  jump.addEventListener('click', () => {
    if (!state.shown) return;
    moveCursor(mark.offset, false);
    focusView();
  });
  line.insertCell().append(jump);
  const where = line.insertCell();
  where.lang = 'en';
  where.textContent = `${mark.kind} at 0x${mark.offset.toString(16).toUpperCase()}`;
  const value = state.shown ? valueOf(state.shown.bytes, mark) : null;
  const shown = line.insertCell();
  shown.lang = 'en';
  shown.textContent = value === null ? '—' : String(value);
  const input = document.createElement('input');
  input.setAttribute('aria-label', `${mark.name}: 新的值 / new value`);
  const set = button('设置', 'Set');
  set.addEventListener('click', () => {
    if (!state.shown) return;
    let values;
    try {
      values = bytesFor(mark, input.value);
    } catch (error) {
      write($('marks-state'), error.zh || '无法设置这个值.', error.message, 'bad');
      return;
    }
    edit(mark.offset, values, false);
  });
  const remove = button('删除', 'Remove');
  remove.addEventListener('click', () => keep(marks.filter((other) => other !== mark)));
  line.insertCell().append(input, ' ', set, ' ', remove);
}

function show() {
  const table = $('mark-list');
  table.replaceChildren();
  for (const mark of marks) markRow(table, mark);
}

export function setupPlaces() {
  try {
    marks = fromJson(localStorage.getItem(MARKS_KEY) || '{"format":"norvak-marks","marks":[]}');
  } catch {
    marks = []; // nothing kept, or storage closed to this page
  }
  $('mark-kind').innerHTML = $('set-kind').innerHTML;
  $('mark-add').addEventListener('click', () => {
    try {
      const mark = checkedMark({ name: $('mark-name').value, kind: $('mark-kind').value, offset: cursor() });
      keep(withMark(marks, mark), `已标记: ${describe(mark)}.`, `Marked: ${describe(mark)}.`);
    } catch (error) {
      write($('marks-state'), '无法标记.', error.message, 'bad');
    }
  });
  $('marks-save').addEventListener('click', () => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([toJson(marks)], { type: 'application/json' }));
    link.download = 'norvak-marks.json';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });
  $('marks-load').addEventListener('change', async () => {
    const file = $('marks-load').files[0];
    $('marks-load').value = '';
    if (!file) return;
    try {
      const loaded = fromJson(await file.text());
      keep(
        loaded.reduce(withMark, marks),
        `载入了 ${loaded.length} 个标记.`,
        `${loaded.length} ${loaded.length === 1 ? 'mark' : 'marks'} loaded.`,
      );
    } catch (error) {
      write($('marks-state'), '无法载入这个文件.', error.message, 'bad');
    }
  });
  on('shown', show);
  on('edited', show);
  show();
}
