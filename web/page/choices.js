// The choices the page makes for the player, so that the defaults follow the job: the next
// snapshot of a narrowing, and the file to compare with. Over the indices of the chosen
// files; no DOM here, so it is tested in Node.

// The next snapshot among `count` files when those at `used` (in the order used) are taken:
// the first file after the last one used that is not used yet, then the first one not used
// from the top; when every file is used, the one after the last used.
export function nextSnapshot(count, used) {
  if (count === 0) return -1;
  const last = used.length ? used[used.length - 1] : -1;
  for (let step = 1; step <= count; step++) {
    const index = (last + step) % count;
    if (!used.includes(index)) return index;
  }
  return (last + 1) % count;
}

// The file to compare the one shown (at `shown`, or -1 when it is not among them) with:
// another one, the one after it where there is one.
export const compareWith = (count, shown) =>
  count === 0 ? -1 : shown + 1 < count ? shown + 1 : shown > 0 ? shown - 1 : 0;
