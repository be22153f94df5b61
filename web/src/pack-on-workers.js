// Pack on several workers that share no memory (Web Workers of a page opened from disk, or
// Node worker threads, each with a module instance of its own), giving the program's stream
// byte for byte: the caller's side of web/README.md's "Pack on several workers", over the one
// worker protocol. Worker 0 reads the whole content and plans the segments; each segment is
// parsed by a worker of its own, side by side, from a copy of its stretch; the handoffs go in
// order; worker 0 writes the stream. With one segment (one worker, or a content too small to
// cut) worker 0 does it all.
import { PACK_PART } from './pack-jobs.js';

const isBlob = (input) => typeof Blob === 'function' && input instanceof Blob;
// The bytes of any typed array, DataView or ArrayBuffer.
const bytesOf = (input) =>
  ArrayBuffer.isView(input) ? new Uint8Array(input.buffer, input.byteOffset, input.byteLength) : new Uint8Array(input);
const now = typeof performance === 'object' ? () => performance.now() : () => Date.now();

// Bytes [from, to) of the input for a job: a Blob's slice, or a copy of the bytes moved along.
function stretch(input, from, to) {
  if (isBlob(input)) return { part: input.slice(from, to) };
  // A copy (a Node Buffer's slice would share the caller's memory, and moving it would take it).
  const part = new Uint8Array(bytesOf(input).subarray(from, to));
  return { part, transfer: [part.buffer] };
}

// Packs `input` (a Blob or bytes) with `lead` (a connected worker, from protocol.js's connect)
// as worker 0 and up to workers - 1 more from startHelper(), ended before this resolves or
// rejects. Resolves as the lead's run does, { value, size, callMs, totalMs }, the value as
// `output` says. onProgress(done, total) counts the content's bytes parsed; `signal` gives the
// whole pack up at once.
export async function packOnWorkers(lead, startHelper, input, { workers = 1, onProgress, signal, output } = {}) {
  signal?.throwIfAborted();
  const started = now();
  const size = isBlob(input) ? input.size : bytesOf(input).length;
  // One failure, or the caller's signal, gives every job up.
  const stop = new AbortController();
  const giveUp = () => stop.abort(signal.reason);
  signal?.addEventListener('abort', giveUp, { once: true });
  const helpers = [];
  let written = false;
  const job = (worker, command, part, settings, extra) =>
    worker.run(command, part ?? null, { settings, signal: stop.signal, ...extra }).then((reply) => reply.value);
  try {
    // The workers start while worker 0 reads the content and plans; those the plan has no
    // segment for end at once.
    const most = workers > 1 ? job(lead, PACK_PART.segments, null, { size, workers }) : 1;
    const planned = job(lead, PACK_PART.plan, input, { workers });
    planned.catch(() => {}); // a failure is taken up below
    const crew = [lead];
    for (let count = await most; crew.length < count;) {
      const helper = startHelper();
      helpers.push(helper);
      crew.push(helper);
    }
    const { starts, copies } = await planned;
    for (const idle of crew.splice(starts.length)) idle.end(new Error('the content has no segment for it'));
    const parsing = now();
    const ends = starts.map((_, i) => (i + 1 < starts.length ? starts[i + 1] : size));

    // Each segment on its own worker, side by side.
    const parsed = starts.map(() => 0);
    const snapshots = await Promise.all(
      starts.map((start, i) => {
        const [from, to] = copies[i];
        const { part, transfer } = i === 0 ? {} : stretch(input, from, to);
        const told = (done) => {
          parsed[i] = done;
          onProgress?.(
            parsed.reduce((sum, each) => sum + each, 0),
            size,
          );
        };
        return job(crew[i], PACK_PART.parse, part, { size, from, start, end: ends[i] }, { transfer, onProgress: told });
      }),
    );

    // The sweep from the start goes into each segment in turn, until it hands over. Each worker
    // holds the content up to held[i]; worker 0 all of it.
    const held = copies.map(([, to]) => to);
    held[0] = size;
    const pieces = [];
    let owner = 0;
    let ownedFrom = 0;
    let shift = 0;
    for (let i = 1; i < starts.length; i++) {
      const to = copies[i][1];
      const { part, transfer } = held[owner] < to ? stretch(input, held[owner], to) : {};
      const settings = { from: held[owner], start: starts[i], end: ends[i], snapshots: snapshots[i] };
      const handoff = await job(crew[owner], PACK_PART.handOver, part, settings, { transfer });
      held[owner] = Math.max(held[owner], to);
      if (!handoff) continue;
      pieces.push({ owner, from: ownedFrom, to: handoff.node });
      [owner, ownedFrom, shift] = [i, handoff.node, shift + handoff.shift];
    }
    pieces.push({ owner, from: ownedFrom, to: size });

    // The steps of the nodes each owned go to worker 0, which writes the stream; the others'
    // memory goes first.
    const gathered = await Promise.all(
      pieces.map(({ owner: worker, from, to }) =>
        worker === 0 ? null : job(crew[worker], PACK_PART.steps, null, { from, to }),
      ),
    );
    for (const helper of helpers.splice(0)) helper.end(new Error('its part of the pack is done'));
    const settings = {
      pieces: pieces.map(({ from, to }, i) => ({ from, to, steps: gathered[i]?.steps, sources: gathered[i]?.sources })),
      cost: gathered.at(-1)?.cost,
      shift,
    };
    const transfer = gathered.flatMap((each) => (each ? [each.steps.buffer, each.sources.buffer] : []));
    const reply = await lead.run(PACK_PART.write, null, { settings, signal: stop.signal, transfer, output });
    written = true;
    return { ...reply, callMs: now() - parsing, totalMs: now() - started };
  } catch (error) {
    stop.abort(error);
    throw signal?.aborted ? signal.reason : error;
  } finally {
    signal?.removeEventListener('abort', giveUp);
    for (const helper of helpers) helper.end(new Error('the pack was given up'));
    // What worker 0 still holds goes; it goes on with other jobs.
    if (!written) lead.run(PACK_PART.end, null).catch(() => {});
  }
}
