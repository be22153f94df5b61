// The caller's side of a Pack on several workers, over workers that answer from a script: what
// each worker is sent (its stretch of the content, the bytes it lacks when it sweeps on as the
// owner, the snapshots), whose steps go into the stream and with which bits, progress, and that
// every worker it started is ended however the pack ends. The codec's side, and the bytes
// against the program's, are pack_workers.test.js's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { packOnWorkers } from '../src/pack-on-workers.js';
import { PACK_PART } from '../src/pack-jobs.js';

const SIZE = 120;
const content = Uint8Array.from({ length: SIZE }, (_, i) => (i * 37 + 11) & 0xff);
// Four segments, each copy 10 bytes of history before it and 10 after.
const starts = [0, 30, 60, 90];
const copies = [
  [0, 40],
  [20, 70],
  [50, 100],
  [80, 120],
];

const bytesOf = async (input) => (input instanceof Blob ? new Uint8Array(await input.arrayBuffer()) : input);

// Worker `index` answers the jobs as the codec would for this plan, with `handoffs[i]` the
// answer into segment i; it keeps the content it was given (each byte where it goes) and the
// jobs it ran.
function scriptedWorker(index, handoffs, log) {
  const held = new Map(); // position -> byte
  const worker = {
    index,
    held,
    ended: false,
    given: 0, // bytes of content
    jobs: [],
    async run(command, input, { settings, signal, onProgress } = {}) {
      if (worker.ended) throw new Error('ended');
      signal?.throwIfAborted();
      worker.jobs.push({ command, settings });
      log.push([index, command]);
      const take = async (from) => {
        if (!input) return;
        const bytes = await bytesOf(input);
        bytes.forEach((byte, i) => held.set(from + i, byte));
        worker.given += bytes.length;
      };
      if (command === PACK_PART.segments) return { value: worker.most };
      if (command === PACK_PART.plan) {
        await take(0);
        return { value: { starts, copies } };
      }
      if (command === PACK_PART.parse) {
        await take(settings.from);
        for (let done = 10; done < settings.end - settings.start + 10; done += 10)
          onProgress?.(Math.min(done, settings.end - settings.start));
        return { value: Uint8Array.of(index, settings.start) };
      }
      if (command === PACK_PART.handOver) {
        await take(settings.from);
        const segment = starts.indexOf(settings.start);
        // The owner sweeps segment i with every byte of its copy.
        for (let at = settings.start; at < copies[segment][1]; at++)
          assert.equal(held.get(at), content[at], `worker ${index} lacks byte ${at} going into segment ${segment}`);
        assert.deepEqual([...settings.snapshots], [segment, settings.start]);
        return { value: handoffs[segment] };
      }
      if (command === PACK_PART.steps) {
        const { from, to } = settings;
        return {
          value: {
            steps: new Uint8Array(2 * (to - from)).fill(index),
            sources: Uint8Array.of(index),
            cost: 1000 + index,
          },
        };
      }
      if (command === PACK_PART.write) return { value: settings, size: 0 };
      return { value: null };
    },
    end() {
      worker.ended = true;
      log.push([index, 'ended']);
    },
  };
  return worker;
}

// Worker 0 says the content may have `most` segments (the plan has four).
function crew(handoffs, most = 4) {
  const log = [];
  const lead = scriptedWorker(0, handoffs, log);
  lead.most = most;
  const helpers = [];
  const start = () => {
    const helper = scriptedWorker(helpers.length + 1, handoffs, log);
    helpers.push(helper);
    return helper;
  };
  return { lead, helpers, start, log };
}

test('each worker gets its stretch and the bytes it lacks as the owner; the stream takes each node from its last owner', async () => {
  const cases = [
    {
      name: 'each segment hands over',
      handoffs: [null, { node: 35, shift: 5 }, { node: 65, shift: -2 }, { node: 91, shift: 7 }],
      pieces: [
        [0, 0, 35],
        [1, 35, 65],
        [2, 65, 91],
        [3, 91, 120],
      ],
      cost: 1003,
      shift: 10,
    },
    {
      name: 'worker 0 sweeps the second segment too',
      handoffs: [null, null, { node: 62, shift: 4 }, { node: 97, shift: 1 }],
      pieces: [
        [0, 0, 62],
        [2, 62, 97],
        [3, 97, 120],
      ],
      cost: 1003,
      shift: 5,
    },
    {
      name: 'worker 1 sweeps the third segment too, sent the bytes past its copy, and hands over in the fourth',
      handoffs: [null, { node: 31, shift: 1 }, null, { node: 95, shift: 2 }],
      pieces: [
        [0, 0, 31],
        [1, 31, 95],
        [3, 95, 120],
      ],
      cost: 1003,
      shift: 3,
    },
    {
      name: 'worker 1 sweeps to the end',
      handoffs: [null, { node: 33, shift: -1 }, null, null],
      pieces: [
        [0, 0, 33],
        [1, 33, 120],
      ],
      cost: 1001,
      shift: -1,
    },
    {
      name: 'no handoff: worker 0 owns it all',
      handoffs: [null, null, null, null],
      pieces: [[0, 0, 120]],
      cost: undefined,
      shift: 0,
    },
  ];
  // From bytes, as many workers as segments; from a Blob, six where the plan cuts four.
  for (const [input, workers] of [
    [content, 4],
    [new Blob([content]), 6],
  ]) {
    for (const { name, handoffs, pieces, cost, shift } of cases) {
      const what = `${name}, from ${input instanceof Blob ? 'a Blob' : 'bytes'}`;
      const { lead, helpers, start, log } = crew(handoffs, workers);
      const progress = [];
      const reply = await packOnWorkers(lead, start, input, {
        workers,
        onProgress: (done, total) => progress.push([done, total]),
      });
      // Worker 0 was sent the whole content, once; the workers started before the plan came.
      assert.deepEqual(
        lead.jobs.slice(0, 2).map(({ command, settings }) => [command, settings]),
        [
          [PACK_PART.segments, { size: SIZE, workers }],
          [PACK_PART.plan, { workers }],
        ],
        what,
      );
      assert.equal(lead.given, SIZE, what);
      assert.equal(helpers.length, workers - 1, what);
      // Those the plan had no segment for ran nothing, and ended before the parse began.
      const parseBegan = log.findIndex(([, command]) => command === PACK_PART.parse);
      for (const idle of helpers.slice(starts.length - 1)) {
        assert.deepEqual(idle.jobs, [], what);
        assert.ok(log.findIndex(([index, event]) => index === idle.index && event === 'ended') < parseBegan, what);
      }
      // Each helper was sent its copy, and as the owner the rest of each copy it swept into:
      // each byte once.
      for (const helper of helpers.slice(0, starts.length - 1)) {
        const [from, to] = copies[helper.index];
        const sweptInto = helper.jobs.filter(({ command }) => command === PACK_PART.handOver);
        const reached = Math.max(to, ...sweptInto.map(({ settings }) => copies[starts.indexOf(settings.start)][1]));
        const held = [...helper.held.keys()].sort((a, b) => a - b);
        assert.deepEqual(
          held,
          Array.from({ length: reached - from }, (_, i) => from + i),
          `${what}: ${helper.index}`,
        );
        assert.equal(helper.given, reached - from, `${what}: ${helper.index} was sent bytes twice`);
        assert.equal(helper.ended, true, what);
      }
      const written = reply.value;
      assert.deepEqual(
        written.pieces.map(({ from, to, steps }) => [steps ? steps[0] : 0, from, to]),
        pieces,
        what,
      );
      for (const piece of written.pieces)
        if (piece.steps) assert.equal(piece.steps.length, 2 * (piece.to - piece.from), what);
      assert.equal(written.cost, cost, what);
      assert.equal(written.shift, shift, what);
      assert.equal(lead.jobs.at(-1).command, PACK_PART.write, `${what}: nothing after the write`);
      // The bytes parsed, rising to the whole content.
      assert.deepEqual(progress.at(-1), [SIZE, SIZE], what);
      assert.ok(
        progress.every(([done], i) => i === 0 || done >= progress[i - 1][0]),
        what,
      );
    }
  }
});

test('a failure or the signal gives the whole pack up: every helper ended, worker 0 told to drop its part', async () => {
  const cases = [
    { name: 'a helper fails', fail: (worker, command) => worker.index === 2 && command === PACK_PART.parse },
    { name: 'a handoff fails', fail: (worker, command) => command === PACK_PART.handOver },
    { name: 'the write fails', fail: (worker, command) => command === PACK_PART.write },
  ];
  for (const { name, fail } of cases) {
    const { lead, helpers, start } = crew([
      null,
      { node: 35, shift: 5 },
      { node: 65, shift: -2 },
      { node: 91, shift: 7 },
    ]);
    const broken = new Error(name);
    const failing = (worker) => {
      const run = worker.run;
      worker.run = (command, ...rest) => (fail(worker, command) ? Promise.reject(broken) : run(command, ...rest));
      return worker;
    };
    failing(lead);
    await assert.rejects(
      packOnWorkers(lead, () => failing(start()), content, { workers: 4 }),
      (error) => error === broken,
      name,
    );
    assert.ok(
      helpers.every((helper) => helper.ended),
      name,
    );
    assert.equal(lead.jobs.at(-1).command, PACK_PART.end, name);
  }

  // Given up while the segments are parsed: it rejects with the signal's reason.
  const { lead, helpers, start } = crew([null, null, null, null]);
  const controller = new AbortController();
  const reason = new Error('not wanted');
  const parse = lead.run;
  lead.run = (command, input, options) =>
    command === PACK_PART.parse
      ? new Promise((resolve, reject) => {
          options.signal.addEventListener('abort', () => reject(options.signal.reason));
          controller.abort(reason);
        })
      : parse(command, input, options);
  await assert.rejects(
    packOnWorkers(lead, start, content, { workers: 4, signal: controller.signal }),
    (error) => error === reason,
  );
  assert.ok(helpers.length === 3 && helpers.every((helper) => helper.ended));
  assert.equal(lead.jobs.at(-1).command, PACK_PART.end);
  // Given up before it starts: nothing is sent.
  const idle = crew([]);
  await assert.rejects(
    packOnWorkers(idle.lead, idle.start, content, { signal: AbortSignal.abort(reason) }),
    (error) => error === reason,
  );
  assert.deepEqual(idle.log, []);
});
