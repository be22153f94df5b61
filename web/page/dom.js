// The few things every panel does to the page: find its elements, write a bilingual line,
// ask with a few buttons, offer a download, keep a long list to one Tab stop, and mark work
// under way and its progress.

export const $ = (id) => document.getElementById(id);

// Chinese text, then the English in a lang="en" span, into `element`; `kind` is 'bad',
// 'warn' or 'working', or nothing.
export function write(element, zh, en, kind) {
  element.className = (element.dataset.base || '') + (kind ? ' ' + kind : '');
  element.textContent = zh + ' ';
  const span = document.createElement('span');
  span.className = 'en';
  span.lang = 'en';
  span.textContent = '/ ' + en;
  element.append(span);
}

export function button(zh, en) {
  const made = document.createElement('button');
  made.type = 'button';
  write(made, zh, en);
  return made;
}

// Asks with buttons ([value, zh, en] each, the first one focused) put in `container`;
// resolves with the value of the one pressed, or with `otherwise` when `signal` aborts
// first. The buttons go away once answered.
export function askChoice(container, options, signal, otherwise = null) {
  const choice = document.createElement('div');
  choice.className = 'choice';
  return new Promise((resolve) => {
    const answer = (value) => {
      choice.remove();
      signal?.removeEventListener('abort', skip);
      resolve(value);
    };
    const skip = () => answer(otherwise);
    signal?.addEventListener('abort', skip, { once: true });
    for (const [value, zh, en] of options) {
      const each = button(zh, en);
      each.addEventListener('click', () => answer(value));
      choice.append(each);
    }
    container.append(choice);
    choice.firstChild.focus();
    choice.scrollIntoView({ block: 'nearest' });
  });
}

// The bytes of a Blob, read 4 MiB at a time into one array: each piece is a task of its
// own, so the page's thread never copies the whole at once.
export async function blobBytes(blob) {
  const bytes = new Uint8Array(blob.size);
  const piece = 4 << 20;
  for (let at = 0; at < bytes.length; at += piece)
    bytes.set(new Uint8Array(await blob.slice(at, at + piece).arrayBuffer()), at);
  return bytes;
}

// Shows the share of a job done (0 to 1) in a <progress>, and hides it for null.
export function showShare(progress, share) {
  progress.hidden = share === null;
  if (share !== null) progress.value = share;
}

// Makes `link` download `url` as `name`, and say so.
export function offerDownload(link, url, name) {
  link.href = url;
  link.download = name;
  link.replaceChildren('下载 ');
  const label = document.createElement('span');
  label.lang = 'en';
  label.textContent = 'Download ';
  const fileName = document.createElement('span');
  fileName.className = 'download-name';
  fileName.textContent = name;
  link.append(label, fileName);
}

// A long list is one Tab stop, so Tab goes on to the next panel: the arrows, Home and End
// move along it.
export function oneTabStop(list) {
  list.addEventListener('keydown', (event) => {
    const items = [...list.querySelectorAll('button')];
    const at = items.indexOf(document.activeElement);
    const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 }[event.key];
    if (at < 0 || to === undefined) return;
    event.preventDefault();
    const next = items[Math.max(0, Math.min(items.length - 1, to))];
    items[at].tabIndex = -1;
    next.tabIndex = 0;
    next.focus();
  });
}

// Work a panel starts: its `buttons` are disabled and its `cancel` button shown until it
// ends. Returns { signal, end() }; Cancel aborts the signal.
export function startWork(buttons, cancel) {
  const controller = new AbortController();
  for (const each of buttons) each.disabled = true;
  const stop = () => controller.abort();
  cancel.hidden = false;
  cancel.addEventListener('click', stop);
  return {
    signal: controller.signal,
    cancel: stop,
    end() {
      cancel.removeEventListener('click', stop);
      cancel.hidden = true;
      for (const each of buttons) each.disabled = false;
    },
  };
}
