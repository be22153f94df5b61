// The chosen files, as the next snapshot of a narrowing or the content to compare with:
// listed in a select, and read as content (a save decoded once, then kept).
import { blobBytes, write } from './dom.js';
import { contentOf, failure } from './jobs.js';
import { state } from './state.js';

// Lists the chosen files in `select`, with the one at `index` chosen.
export function listSnapshots(select, index) {
  select.replaceChildren();
  state.entries.forEach((entry, at) => {
    const option = document.createElement('option');
    option.value = at;
    option.className = 'name';
    option.textContent = entry.content ? `${entry.file.name} → ${entry.content.name}` : entry.file.name;
    option.entry = entry;
    select.append(option);
  });
  if (index >= 0 && index < state.entries.length) select.value = String(index);
}

// The file chosen in `select`, or undefined.
export const selectedEntry = (select) => select.selectedOptions[0]?.entry;

// The contents read, by the Blob they came from, while something still holds them: a file
// used again (the next step of a narrowing, then a compare) is not held twice. They are
// never written to.
const read = new WeakMap();

// The content of the file chosen in `select`; null, and the reason in `report`, when it can
// not be read. Rejects with the signal's reason when cancelled.
export async function snapshotBytes(select, report, signal) {
  const entry = selectedEntry(select);
  if (!entry) {
    write(report, '请先选择文件.', 'Choose a file first.', 'bad');
    return null;
  }
  write(report, '正在读取…', 'Reading…', 'working');
  try {
    const { blob } = await contentOf(entry, signal);
    const kept = read.get(blob)?.deref();
    if (kept) return kept;
    const bytes = await blobBytes(blob);
    read.set(blob, new WeakRef(bytes));
    return bytes;
  } catch (error) {
    if (error.name === 'AbortError') throw error;
    if (error.name === 'NorvakError') write(report, ...failure('decode', error, Boolean(entry.handle)), 'bad');
    else write(report, '无法读取这个文件.', `Can not read that file: ${error.message}`, 'bad');
    return null;
  }
}
