// One worker's share of a Pack on several workers that share no memory (pack-on-workers.js
// sends the jobs): a packing worker of the codec in this module instance, kept from one job
// to the next. Where the segments begin, what each worker is sent and every answer come from
// the codec (pack_workers.cpp); here bytes and numbers are only moved.
import { STATUS } from 'norvak:tables';

// A segment is parsed this many nodes at a time: its progress is told between, and a job
// given up stops at the next.
const PIECE_NODES = 1 << 18;
const SOURCE_BYTES = 12; // three 32-bit words
// Room for the starts of this many segments: far more than the codec cuts a content into.
const MOST_WORKERS = 1024;

// Over `mod`, with the streaming side of bindNorvakCodec over it.
export function bindPackPart(mod, { readInto, withMemorySync, failure, checkPackable }) {
  const heap = () => mod.HEAPU8;
  const u32 = (pointer) => new DataView(heap().buffer).getUint32(pointer, true);
  const f64 = (pointer) => new DataView(heap().buffer).getFloat64(pointer, true);
  const check = (status) => {
    if (status !== 0) throw failure(status);
  };
  let part = null; // { handle, size }

  function end() {
    if (part) mod._norvak_web_worker_free(part.handle);
    part = null;
  }
  function held() {
    if (!part) throw new Error('this worker holds no part of a pack');
    return part;
  }
  function begin(size) {
    end();
    checkPackable(size);
    const handle = mod._norvak_web_worker_new(size) >>> 0;
    if (handle === 0) throw failure(STATUS.NORVAK_ERROR_OUT_OF_MEMORY);
    part = { handle, size };
  }
  // The bytes of `source` into the content from `from` on.
  const take = (source, from) =>
    readInto(source, 0, source.size, mod._norvak_web_worker_content(held().handle, from) >>> 0, () => {});

  const segments = ({ size, workers }) => mod._norvak_web_pack_segments(size, workers);

  async function plan(source, { workers }) {
    begin(source.size);
    await take(source, 0);
    const { handle, size } = part;
    const content = mod._norvak_web_worker_content(handle, 0) >>> 0;
    // No more segments than workers: a cell each, and one for the count.
    const room = Math.min(workers, MOST_WORKERS);
    return withMemorySync(4 * (room + 1), (cells) => {
      check(mod._norvak_web_pack_starts(content, size, workers, cells + 4, room, cells));
      const count = u32(cells);
      const starts = Array.from({ length: count }, (_, i) => u32(cells + 4 + 4 * i));
      const copies = starts.map((start, i) => {
        mod._norvak_web_pack_copy(start, i + 1 < count ? starts[i + 1] : size, size, cells);
        return [u32(cells), u32(cells + 4)];
      });
      return { starts, copies };
    });
  }

  // Worker 0 holds its content already; any other is sent its copy, to go in at `from`.
  async function parse(source, { size, from, start, end: last }, progress, proceed) {
    if (source) {
      begin(size);
      await take(source, from);
    }
    const { handle } = held();
    for (let until = start; until < last;) {
      until = Math.min(last, until + PIECE_NODES);
      check(mod._norvak_web_worker_parse(handle, start, last, until));
      progress(until - start, last - start);
      if (until < last) await proceed();
    }
    return withMemorySync(8, (cells) => {
      check(mod._norvak_web_worker_snapshots(handle, cells, cells + 4));
      return heap().slice(u32(cells), u32(cells) + u32(cells + 4));
    });
  }

  // With the bytes it lacks (from `from` on), if any: the handoff's { node, shift }, or null.
  async function handOver(source, { from, start, end: last, snapshots }) {
    if (source) await take(source, from);
    const { handle } = held();
    return withMemorySync(snapshots.length, (at) => {
      heap().set(snapshots, at);
      return withMemorySync(16, (cells) => {
        const handed = mod._norvak_web_worker_hand_over(handle, start, last, at, snapshots.length, cells, cells + 8);
        if (handed < 0) throw failure(-handed);
        return handed === 1 ? { node: u32(cells), shift: f64(cells + 8) } : null;
      });
    });
  }

  function sources(handle, from, to) {
    return withMemorySync(8, (cells) => {
      check(mod._norvak_web_worker_sources(handle, from, to, cells, cells + 4));
      return heap().slice(u32(cells), u32(cells) + SOURCE_BYTES * u32(cells + 4));
    });
  }

  function steps({ from, to }) {
    const { handle } = held();
    const at = mod._norvak_web_worker_steps(handle, from, to) >>> 0;
    return {
      steps: heap().slice(at, at + 2 * (to - from)),
      sources: sources(handle, from, to),
      cost: mod._norvak_web_worker_cost(handle),
    };
  }

  // `pieces` in order: { from, to } of worker 0's own, { from, to, steps, sources } of the
  // others; `cost` the last owner's when that is another. The stream goes to `sink`.
  function write({ pieces, cost, shift }, sink) {
    const { handle } = held();
    try {
      const gathered = pieces.map(({ from, to, steps: others, sources: theirs }) => {
        if (!others) return sources(handle, from, to);
        if (others.length !== 2 * (to - from)) throw new Error('the steps of a piece are cut short');
        heap().set(others, mod._norvak_web_worker_steps(handle, from, to) >>> 0);
        return theirs;
      });
      const all = new Uint8Array(gathered.reduce((sum, each) => sum + each.length, 0));
      let filled = 0;
      for (const each of gathered) {
        all.set(each, filled);
        filled += each.length;
      }
      const bits = (cost ?? mod._norvak_web_worker_cost(handle)) + shift;
      return withMemorySync(all.length, (at) => {
        heap().set(all, at);
        return withMemorySync(8, (cells) => {
          check(mod._norvak_web_worker_write(handle, at, all.length / SOURCE_BYTES, bits, cells, cells + 4));
          const out = u32(cells);
          try {
            return sink(heap().subarray(out, out + u32(cells + 4)));
          } finally {
            mod._norvak_free(out);
          }
        });
      });
    } finally {
      end();
    }
  }

  return { segments, plan, parse, handOver, steps, write, end };
}
