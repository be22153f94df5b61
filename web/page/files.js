// Files and conversion: the chosen files (picked, dropped, or through a file handle), one
// row each; Decode, Encode and Pack on all of them, with progress and Cancel; and View,
// which opens a file's content in the editor (a save decoded first).
import { EditHistory } from '../editor/history.js';
import { $, write, button, offerDownload, askChoice, blobBytes } from './dom.js';
import { runJob, isCancel, failure, checkCodec, contentOf } from './jobs.js';
import { state, on, setReady, setEntries, setJob, showContent } from './state.js';
import { fileKind } from './file-kind.js';
import { COMMANDS, bytesText, notSaveText, outputName } from './texts.js';

const commandButtons = () => [...document.querySelectorAll('[data-command]')];
const say = (zh, en, kind) => write($('status'), zh, en, kind);

function updateButtons() {
  const idle = state.ready && state.job === null;
  for (const each of commandButtons()) each.disabled = !idle || state.entries.length === 0;
  for (const each of document.querySelectorAll('#files .view-button')) each.disabled = state.job !== null;
  $('cancel').hidden = state.job === null;
}

function clearResult(entry) {
  if (entry.url) URL.revokeObjectURL(entry.url);
  entry.url = null;
  entry.result.replaceChildren();
  entry.progress.hidden = true;
}

function addRow(file, handle) {
  const row = document.createElement('li');
  const name = document.createElement('div');
  name.className = 'name';
  name.textContent = file.name;
  const size = document.createElement('div');
  size.className = 'size';
  size.textContent = bytesText(file.size);
  const line = document.createElement('p');
  line.className = line.dataset.base = 'state';
  line.setAttribute('aria-live', 'polite');
  const progress = document.createElement('progress');
  progress.hidden = true;
  const result = document.createElement('div');
  const entry = {
    file,
    handle,
    row,
    line,
    progress,
    result,
    url: null,
    content: null, // the decoded content: { blob, name }
    // The file as it is now: through its handle where the browser gave one, so a file
    // changed on disk since it was chosen is read anew.
    async current() {
      if (!handle) return file;
      entry.file = await handle.getFile();
      size.textContent = bytesText(entry.file.size);
      return entry.file;
    },
    keepContent(blob) {
      entry.content = { blob, name: outputName(entry.file.name, 'decode') };
    },
  };
  const view = button('查看', 'View');
  view.dataset.base = view.className = 'view-button';
  view.addEventListener('click', () => openInEditor(entry));
  row.append(name, size, view, line, progress, result);
  $('files').append(row);
  return entry;
}

// Replaces the chosen files. A job under way is cancelled first, and the screen says so.
function choose(files, handles) {
  if (files.length === 0) return;
  const cancelled = state.job !== null;
  if (cancelled) state.job.cancel();
  for (const entry of state.entries) clearResult(entry);
  $('files').replaceChildren();
  setEntries(files.map((file, i) => addRow(file, handles ? handles[i] : null)));
  if (cancelled)
    say(
      '正在进行的操作已取消, 换成了新选择的文件.',
      'The job under way was cancelled for the files just chosen.',
      'warn',
    );
  else if (state.ready)
    say(
      `已选择 ${files.length} 个文件, 请选择操作.`,
      files.length === 1 ? 'File chosen: pick a command.' : `${files.length} files chosen: pick a command.`,
    );
  updateButtons();
}

function showProgress(entry, done, total) {
  entry.progress.hidden = false;
  entry.progress.max = total;
  entry.progress.value = done;
  entry.progress.setAttribute('aria-label', `${bytesText(done)} / ${bytesText(total)}`);
  write(
    entry.line,
    `已处理 ${bytesText(done)}, 共 ${bytesText(total)}`,
    `${done.toLocaleString('en-US')} of ${total.toLocaleString('en-US')} bytes done`,
    'working',
  );
}

function fail(entry, command, error) {
  const [zh, en] = failure(command, error, Boolean(entry.handle));
  write(entry.line, zh, en, 'bad');
  return entry.line;
}

// Asks whether to go on with a file that already is a save; resolves with the command
// to run, or null to leave the file (also when the job is cancelled).
function askAboutSave(entry, command, signal) {
  const { zh, en } = COMMANDS[command];
  write(
    entry.line,
    `这个文件已经是一个存档 (可以解密). 再${zh}一次, 游戏就读不了它了.`,
    `This file already is a packed save (it decodes): after ${en} again the game cannot read it.`,
    'warn',
  );
  return askChoice(
    entry.result,
    [
      [command, `仍然${zh}`, `${en} anyway`],
      ['decode', '改为解密', 'Decode instead'],
      [null, '跳过', 'Skip'],
    ],
    signal,
  );
}

// What runOne gives for a file the player chose to leave as it is.
const SKIPPED = Symbol('skipped');

// One file through one command; the element to bring into view afterwards, if any, or
// SKIPPED.
async function runOne(entry, command, signal) {
  clearResult(entry);
  let file;
  try {
    file = await entry.current();
  } catch (error) {
    return fail(entry, command, error);
  }
  if (command === 'decode') {
    // A file that is no save at all is told from its start, before it is read.
    write(entry.line, '正在检查…', 'Checking…', 'working');
    const look = await runJob('look', file, { signal, output: 'bytes' });
    if (look.value !== 0) {
      const start = new Uint8Array(await file.slice(0, 4096).arrayBuffer());
      write(entry.line, ...notSaveText(fileKind(start), file.size), 'bad');
      return entry.line;
    }
  } else {
    // Too large is refused before a byte is read; a save asks first.
    write(entry.line, '正在检查…', 'Checking…', 'working');
    const check = await runJob('check', file, { signal, output: 'bytes' });
    if (check.value === true) {
      command = await askAboutSave(entry, command, signal);
      signal.throwIfAborted();
      if (command === null) {
        write(entry.line, '已跳过.', 'Skipped.');
        return SKIPPED;
      }
    }
  }
  const { zh, en } = COMMANDS[command];
  write(entry.line, `正在${zh}…`, `${en} in progress…`, 'working');
  const started = performance.now();
  let reply;
  try {
    reply = await runJob(command, file, { signal, onProgress: (done, total) => showProgress(entry, done, total) });
  } finally {
    entry.progress.hidden = true;
  }
  const name = outputName(file.name, command);
  entry.url = URL.createObjectURL(reply.value);
  if (command === 'decode') entry.keepContent(reply.value);
  const totalMs = performance.now() - started;
  Object.assign($('status').dataset, {
    totalMs: totalMs.toFixed(1),
    workerMs: reply.totalMs.toFixed(1),
    callMs: reply.callMs.toFixed(1),
  });
  write(entry.line, `${zh}完成, 用时 ${totalMs.toFixed(0)} 毫秒.`, `${en} done in ${totalMs.toFixed(0)} ms.`);
  const sizes = document.createElement('p');
  sizes.className = 'sizes';
  write(sizes, `输出 ${bytesText(reply.size)}`, `Output ${reply.size.toLocaleString('en-US')} bytes`);
  const link = document.createElement('a');
  link.className = 'download';
  offerDownload(link, entry.url, name);
  entry.result.append(sizes, link);
  return link;
}

// Work of the files panel: the commands and View disabled and Cancel shown while it runs.
async function asJob(body) {
  const controller = new AbortController();
  setJob({ cancel: () => controller.abort() });
  try {
    return await body(controller.signal);
  } finally {
    setJob(null);
  }
}

async function run(command) {
  const { zh, en } = COMMANDS[command];
  say(`正在${zh}…`, `${en} in progress…`, 'working');
  const list = state.entries;
  let first = null;
  let finished = 0;
  let skipped = 0;
  let cancelled = false;
  await asJob(async (signal) => {
    for (const entry of list) {
      try {
        const shown = await runOne(entry, command, signal);
        if (shown === SKIPPED) skipped++;
        else first = first || shown;
      } catch (error) {
        if (isCancel(error)) {
          write(entry.line, '已取消.', 'Cancelled.', 'warn');
          cancelled = true;
          break;
        }
        const reason = fail(entry, command, error);
        first = first || reason;
      }
      finished++;
    }
  });
  if (cancelled) {
    if (list === state.entries) say('已取消.', 'Cancelled.', 'warn');
    return;
  }
  const failures = list.filter((entry) => entry.line.classList.contains('bad')).length;
  if (failures > 0)
    say(`${finished} 个文件中有 ${failures} 个失败.`, `${failures} of ${finished} files failed.`, 'bad');
  else if (skipped === finished) say('已跳过.', finished === 1 ? 'Skipped.' : `All ${finished} files skipped.`);
  else if (skipped > 0)
    say(`${zh}完成, 跳过了 ${skipped} 个文件.`, `${en} done; ${skipped} of ${finished} files skipped.`);
  else say(`${zh}完成.`, `${en} done.`);
  // On a phone the result is below the fold: bring it into view and put the focus on it.
  if (first) {
    if (!first.matches('a, button')) first.tabIndex = -1;
    first.scrollIntoView({ block: 'center' });
    first.focus();
  }
}

// View: the file's content in the editor; a save is decoded first (and kept), so that
// what the editor saves is always content, never a save packed again.
async function openInEditor(entry) {
  const name = entry.file.name;
  write(entry.line, '正在打开…', 'Opening…', 'working');
  say(`正在打开 ${name}…`, `Opening ${name}…`, 'working');
  let opened;
  try {
    opened = await asJob(async (signal) => {
      const { blob, decoded } = await contentOf(entry, signal);
      return { bytes: await blobBytes(blob), decoded };
    });
  } catch (error) {
    const chosen = state.entries.includes(entry);
    if (isCancel(error)) {
      write(entry.line, '已取消.', 'Cancelled.', 'warn');
      if (chosen) say('已取消.', 'Cancelled.', 'warn');
    } else {
      fail(entry, 'decode', error);
      if (chosen) say(`无法打开 ${name}.`, `${name} could not be opened.`, 'bad');
    }
    return;
  }
  entry.line.replaceChildren();
  entry.line.className = entry.line.dataset.base;
  say(`${name} 已在下面打开.`, `${name} is open below.`);
  showContent({
    bytes: opened.bytes,
    entry,
    decoded: opened.decoded,
    // Kept apart from the row, which choosing other files clears.
    names: { file: entry.file.name, content: opened.decoded ? entry.content.name : null },
    history: new EditHistory(opened.bytes),
  });
}

export function setupFiles() {
  const fileInput = $('file');
  // Choosing through the browser's file picker, where there is one, gives handles: the
  // file is then read as it is at each press.
  fileInput.addEventListener('click', async (event) => {
    if (typeof window.showOpenFilePicker !== 'function') return;
    event.preventDefault();
    try {
      const handles = await window.showOpenFilePicker({ multiple: true });
      choose(await Promise.all(handles.map((handle) => handle.getFile())), handles);
    } catch (error) {
      if (error.name !== 'AbortError') fileInput.showPicker?.();
    }
  });
  fileInput.addEventListener('change', () => {
    choose([...fileInput.files]);
    fileInput.value = ''; // choosing the same file again must fire another change
  });
  $('cancel').addEventListener('click', () => state.job?.cancel());
  for (const each of commandButtons()) each.addEventListener('click', () => run(each.dataset.command));

  // The whole window takes dropped files.
  let dragDepth = 0;
  window.addEventListener('dragenter', (event) => {
    event.preventDefault();
    dragDepth++;
    document.body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => {
    if (--dragDepth <= 0) {
      dragDepth = 0;
      document.body.classList.remove('dragging');
    }
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', async (event) => {
    event.preventDefault();
    dragDepth = 0;
    document.body.classList.remove('dragging');
    const transfer = event.dataTransfer;
    const files = [...transfer.files];
    // Handles must be asked for before the event ends.
    const items = [...transfer.items].filter((item) => item.kind === 'file');
    const asked =
      items.length === files.length && items.every((item) => typeof item.getAsFileSystemHandle === 'function')
        ? items.map((item) => item.getAsFileSystemHandle())
        : null;
    let handles = null;
    if (asked) {
      try {
        handles = await Promise.all(asked);
        if (handles.some((handle) => !handle || handle.kind !== 'file')) handles = null;
      } catch {
        handles = null;
      }
    }
    choose(files, handles);
  });

  on('job', updateButtons);
  on('ready', updateButtons);
  // The page is ready when a worker starts: one is started now to check.
  checkCodec().then(
    () => {
      setReady();
      if (state.entries.length) say('已选择文件, 请选择操作.', 'File chosen: pick a command.');
      else say('就绪. 请选择文件.', 'Ready: choose a file.');
    },
    (error) => say('无法启动转换程序.', `The converter could not start: ${error.message}`, 'bad'),
  );
}
