// Search: a number, a byte pattern or a text found in the content; the hits listed with
// their offsets and some bytes around, each a jump. A number search starts a narrowing.
import { hexByte, offsetText } from '../editor/hex.js';
import { search } from '../editor/search.js';
import { $, write, oneTabStop } from './dom.js';
import { selectRange } from './hexview.js';
import { narrowFrom, PLACES_KEPT } from './narrowing.js';
import { state, on } from './state.js';
import { counted } from './texts.js';

const HITS_LISTED = 500;

function hitButton(at, found, bytes, first) {
  const hit = document.createElement('button');
  hit.type = 'button';
  hit.dataset.at = at;
  hit.tabIndex = first ? 0 : -1;
  hit.lang = 'en'; // offsets and hex digits
  const hexOf = (part) => [...part].map(hexByte).join(' ');
  hit.append(`0x${offsetText(at)}  ${hexOf(bytes.subarray(Math.max(0, at - 4), at))} `);
  const mark = document.createElement('span');
  mark.className = 'found';
  mark.textContent = hexOf(bytes.subarray(at, at + found.length));
  hit.append(mark, ` ${hexOf(bytes.subarray(at + found.length, at + found.length + 4))}`);
  hit.addEventListener('click', () => selectRange(at, at + found.length - 1));
  return hit;
}

function find(event) {
  event.preventDefault();
  if (!state.shown) return;
  const { bytes } = state.shown;
  const query = {
    kind: $('search-kind').value,
    text: $('search-text').value,
    tolerance: Number($('search-tolerance').value),
  };
  let found;
  const started = performance.now();
  try {
    found = search(bytes, query, PLACES_KEPT);
  } catch (error) {
    write($('search-count'), '无法查找.', error.message, 'bad');
    return;
  }
  $('search-count').dataset.ms = (performance.now() - started).toFixed(1);
  const listed = Math.min(found.count, HITS_LISTED);
  const shown = listed < found.count ? ` (列出前 ${listed} 处)` : '';
  write(
    $('search-count'),
    `找到 ${found.count} 处${shown}.`,
    `${counted(found.count, 'hit', 'hits')}${shown ? `, the first ${listed} listed` : ''}.`,
  );
  narrowFrom(query.kind, found);
  const list = $('hits');
  list.replaceChildren();
  for (const at of found.offsets.subarray(0, HITS_LISTED)) {
    const item = document.createElement('li');
    item.append(hitButton(at, found, bytes, list.childElementCount === 0));
    list.append(item);
  }
}

export function setupSearch() {
  $('search-kind').addEventListener('change', () => {
    $('tolerance-label').hidden = !$('search-kind').value.startsWith('f');
  });
  $('search-form').addEventListener('submit', find);
  oneTabStop($('hits'));
  on('shown', () => {
    $('hits').replaceChildren();
    $('search-count').replaceChildren();
  });
}
