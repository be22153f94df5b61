// The edits of a content, undone and redone: each writes bytes over bytes, so the content
// keeps its size; what each byte held first is kept, so changed bytes can be marked. No DOM
// here, so it is tested in Node.
export class EditHistory {
  constructor(bytes) {
    this.bytes = bytes;
    this.done = [];
    this.undone = [];
    this.first = new Map(); // offset -> the byte it held before any edit
  }

  // Writes `values` at `offset`; a RangeError past the content's end. Returns the range.
  // Writes with the same `run` (any value but undefined: the keys typed one after another)
  // make one edit, undone and redone as a whole.
  write(offset, values, run) {
    if (!Number.isInteger(offset) || offset < 0 || offset + values.length > this.bytes.length || values.length === 0)
      throw new RangeError(`${values.length} bytes at ${offset} do not fit in ${this.bytes.length}`);
    const last = this.done[this.done.length - 1];
    const joined = run !== undefined && this.undone.length === 0 && last?.run === run;
    const start = joined ? Math.min(last.offset, offset) : offset;
    const end = joined ? Math.max(last.offset + last.after.length, offset + values.length) : offset + values.length;
    const before = this.bytes.slice(start, end);
    if (joined) before.set(last.before, last.offset - start); // what the run found there
    for (let i = 0; i < values.length; i++)
      if (!this.first.has(offset + i)) this.first.set(offset + i, this.bytes[offset + i]);
    this.bytes.set(values, offset);
    const edit = { offset: start, before, after: this.bytes.slice(start, end), run };
    if (joined) this.done[this.done.length - 1] = edit;
    else this.done.push(edit);
    this.undone = [];
    return [offset, offset + values.length];
  }

  // Takes back the last edit (or puts back the last taken back); the range it touched, or
  // null when there is none.
  undo() {
    return this.move(this.done, this.undone, 'before');
  }
  redo() {
    return this.move(this.undone, this.done, 'after');
  }
  move(from, to, side) {
    const edit = from.pop();
    if (!edit) return null;
    this.bytes.set(edit[side], edit.offset);
    to.push(edit);
    return [edit.offset, edit.offset + edit.after.length];
  }

  get canUndo() {
    return this.done.length > 0;
  }
  get canRedo() {
    return this.undone.length > 0;
  }
  // Whether the byte at `at` differs from what it held first.
  isChanged(at) {
    return this.first.has(at) && this.first.get(at) !== this.bytes[at];
  }
  get changedCount() {
    let count = 0;
    for (const at of this.first.keys()) if (this.isChanged(at)) count++;
    return count;
  }
}
