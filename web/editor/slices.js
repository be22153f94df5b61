// Long work in slices, so that the page's thread is never held for long: the work is a
// generator that yields often (after a few milliseconds of work, with the share done), and
// the runner gives the thread back between slices of about `sliceMs`. No DOM here, so it is
// tested in Node.

// Lets the thread's other tasks (input, drawing) run before the work goes on.
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// Runs `work` (a generator) to its end, in slices, the first and the last in tasks of their
// own (not with what the caller does before or after); resolves with what it returns. Between
// slices it reports the share done through onProgress(0..1), and stops when `signal` is
// aborted, rejecting with its reason.
export async function runSliced(work, { signal, onProgress, sliceMs = 20 } = {}) {
  signal?.throwIfAborted();
  await nextTask();
  signal?.throwIfAborted();
  let sliceStart = performance.now();
  for (;;) {
    const { value, done } = work.next();
    if (done) {
      await nextTask();
      signal?.throwIfAborted();
      return value;
    }
    if (performance.now() - sliceStart < sliceMs) continue;
    onProgress?.(value);
    await nextTask();
    signal?.throwIfAborted();
    sliceStart = performance.now();
  }
}

// Runs `work` to its end at once: for tests and small contents.
export function runWhole(work) {
  for (;;) {
    const { value, done } = work.next();
    if (done) return value;
  }
}

// Work over `total` units in steps of `step`: calls body(from, to) for each, and yields the
// share done after each.
export function* inSteps(total, step, body) {
  for (let from = 0; from < total; from += step) {
    body(from, Math.min(total, from + step));
    yield Math.min(1, (from + step) / total);
  }
}

// A copy of `bytes`, made a few MiB at a time.
export function* copying(bytes) {
  const copy = new Uint8Array(bytes.length);
  const step = 4 << 20;
  for (let from = 0; from < bytes.length; from += step) {
    copy.set(bytes.subarray(from, from + step), from);
    yield Math.min(1, (from + step) / bytes.length);
  }
  return copy;
}
