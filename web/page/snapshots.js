// The other chosen files, as the next snapshot of a narrowing or the content to compare
// with: listed in a select, and read as content (a save decoded once, then kept).
import { write } from './dom.js';
import { contentOf, failure } from './jobs.js';
import { state } from './state.js';

export function listSnapshots(select) {
  select.replaceChildren();
  state.entries.forEach((entry, index) => {
    const option = document.createElement('option');
    option.value = index;
    option.className = 'name';
    option.textContent = entry.content ? `${entry.file.name} → ${entry.content.name}` : entry.file.name;
    select.append(option);
  });
}

// The content of the file picked in `select`; null, and the reason in `report`, when it
// can not be read. Rejects with the signal's reason when cancelled.
export async function snapshotBytes(select, report, signal) {
  const entry = state.entries[Number(select.value)];
  if (!entry) {
    write(report, '请先选择文件.', 'Choose a file first.', 'bad');
    return null;
  }
  write(report, '正在读取…', 'Reading…', 'working');
  try {
    const { blob } = await contentOf(entry, signal);
    return new Uint8Array(await blob.arrayBuffer());
  } catch (error) {
    if (error.name === 'AbortError') throw error;
    if (error.name === 'NorvakError') write(report, ...failure('decode', error, Boolean(entry.handle)), 'bad');
    else write(report, '无法读取这个文件.', `Can not read that file: ${error.message}`, 'bad');
    return null;
  }
}
