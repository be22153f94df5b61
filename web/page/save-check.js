// The check a save passes before the page offers it: packed from a copy of the content
// taken when it was asked for, then decoded again, it must give that copy back exactly. No
// DOM here, so it is tested in Node.
import { changedRanges } from '../editor/compare.js';

// `run(command, blob, signal)` runs a job and resolves with its reply ({ value: Blob });
// resolves with the save's Blob, or null when it decodes to something else or not at all.
export async function checkedSave(content, kind, run, signal) {
  const packed = await run(kind, new Blob([content]), signal);
  let decoded;
  try {
    decoded = await run('decode', packed.value, signal);
  } catch (error) {
    if (error.name === 'NorvakError') return null;
    throw error;
  }
  const again = new Uint8Array(await decoded.value.arrayBuffer());
  return again.length === content.length && changedRanges(again, content).bytes === 0 ? packed.value : null;
}
