// The jobs of a Pack on several workers, in the order it sends them: from the caller
// (pack-on-workers.js) to each worker's part (pack-part.js).
export const PACK_PART = {
  segments: 'packSegments', // worker 0: how many segments a content of a size may have at most
  plan: 'packPlan', // worker 0: the whole content in, the segments out
  parse: 'packParse', // each worker its segment: its snapshots out
  handOver: 'packHandOver', // the owner of the sweep from the start, into the next segment
  steps: 'packSteps', // an owner but worker 0: the steps of the nodes it owned
  write: 'packWrite', // worker 0: every step in, the stream out
  end: 'packEnd', // drops what the worker holds, after a failure
};
