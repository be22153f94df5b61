// Search: a number, a byte pattern or a text found in the content, in slices so that the
// page stays free, with its progress and a Cancel; the hits counted and listed with their
// offsets and some bytes around, each a jump. A number search starts a narrowing.
import { hexByte, offsetText } from '../editor/hex.js';
import { searching } from '../editor/search.js';
import { runSliced } from '../editor/slices.js';
import { WIDTHS } from '../editor/values.js';
import { $, write, oneTabStop, startWork, showShare } from './dom.js';
import { selectRange } from './hexview.js';
import { narrowFrom } from './narrowing.js';
import { state, on } from './state.js';
import { counted } from './texts.js';

const HITS_LISTED = 500;
let pending = null; // the search under way

function stop() {
  pending?.cancel();
  pending?.end();
  pending = null;
  showShare($('search-progress'), null);
}

function hitButton(at, length, bytes, first) {
  const hit = document.createElement('button');
  hit.type = 'button';
  hit.dataset.at = at;
  hit.tabIndex = first ? 0 : -1;
  hit.lang = 'en'; // offsets and hex digits
  const hexOf = (part) => [...part].map(hexByte).join(' ');
  hit.append(`0x${offsetText(at)}  ${hexOf(bytes.subarray(Math.max(0, at - 4), at))} `);
  const mark = document.createElement('span');
  mark.className = 'found';
  mark.textContent = hexOf(bytes.subarray(at, at + length));
  hit.append(mark, ` ${hexOf(bytes.subarray(at + length, at + length + 4))}`);
  hit.addEventListener('click', () => selectRange(at, at + length - 1));
  return hit;
}

function listHits(found, bytes) {
  const list = $('hits');
  list.replaceChildren();
  for (const at of found.places.first(HITS_LISTED)) {
    const item = document.createElement('li');
    item.append(hitButton(at, found.length, bytes, list.childElementCount === 0));
    list.append(item);
  }
}

// A new search takes the place of one under way.
async function find(event) {
  event.preventDefault();
  if (!state.shown) return;
  stop();
  const shown = state.shown;
  const query = {
    kind: $('search-kind').value,
    text: $('search-text').value,
    tolerance: Number($('search-tolerance').value),
    alignment: Number($('search-align').value),
  };
  const report = $('search-count');
  const work = startWork([], $('search-cancel'));
  pending = work;
  write(report, '正在查找…', 'Searching…', 'working');
  const started = performance.now();
  try {
    const found = await runSliced(searching(shown.bytes, query), {
      signal: work.signal,
      onProgress: (share) => showShare($('search-progress'), share),
    });
    if (state.shown !== shown) return;
    report.dataset.ms = (performance.now() - started).toFixed(1);
    const { count } = found.places;
    const listed = Math.min(count, HITS_LISTED);
    const shownNote = listed < count ? ` (列出前 ${listed} 处)` : '';
    write(
      report,
      `找到 ${count} 处${shownNote}.`,
      `${counted(count, 'hit', 'hits')}${shownNote ? `, the first ${listed} listed` : ''}.`,
    );
    listHits(found, shown.bytes);
    if (query.kind in WIDTHS) narrowFrom(query.kind, found.places);
  } catch (error) {
    if (error.name !== 'AbortError') write(report, error.zh || '无法查找.', error.message, 'bad');
    else if (pending === work) write(report, '已取消.', 'Cancelled.', 'warn');
  } finally {
    if (pending === work) stop();
  }
}

export function setupSearch() {
  const showOptions = () => {
    const kind = $('search-kind').value;
    $('tolerance-label').hidden = !kind.startsWith('f');
    $('search-align-label').hidden = !(kind in WIDTHS);
  };
  $('search-kind').addEventListener('change', showOptions);
  showOptions();
  $('search-form').addEventListener('submit', find);
  oneTabStop($('hits'));
  on('shown', () => {
    stop();
    $('hits').replaceChildren();
    $('search-count').replaceChildren();
  });
}
