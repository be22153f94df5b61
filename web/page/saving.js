// Saving: the edited content as a packed save the game loads (Pack, or Encode as the fast
// choice), named after the original, or as plain bytes. A save is decoded again first and
// offered only when that gives back the content exactly; an edit takes the offer back.
import { $, write, offerDownload, startWork } from './dom.js';
import { runJob, isCancel, failure } from './jobs.js';
import { checkedSave } from './save-check.js';
import { state, on } from './state.js';
import { COMMANDS, bytesText, outputName } from './texts.js';

const saveButtons = () => [...document.querySelectorAll('[data-save]')];
let edits = 0; // edits since the page opened, to tell whether one came during a save
let saving = null;

function clearSaved() {
  const link = $('save-link');
  if (link.href) URL.revokeObjectURL(link.href);
  link.removeAttribute('href');
  link.hidden = true;
  $('save-state').replaceChildren();
}

async function save(kind) {
  const shown = state.shown;
  if (!shown || saving) return;
  const { names, entry } = shown;
  clearSaved();
  // The content as it is now: what is saved, and what the save must decode to.
  const content = shown.bytes.slice();
  const editsBefore = edits;
  const fromSave = names.content !== null;
  const work = startWork(saveButtons(), $('save-cancel'));
  saving = work;
  let blob;
  let name = fromSave ? names.content : names.file;
  try {
    if (kind === 'plain') {
      blob = new Blob([content]);
    } else {
      const { zh, en } = COMMANDS[kind];
      write($('save-state'), `正在${zh}并检查…`, `${en} and a check in progress…`, 'working');
      // The save's progress (the bytes packed or encoded); the check after it is quick.
      const progress = $('save-progress');
      const onProgress = (done, total) => {
        progress.hidden = false;
        progress.max = total;
        progress.value = done;
        progress.setAttribute('aria-label', `${bytesText(done)} / ${bytesText(total)}`);
      };
      const run = (command, input, signal) =>
        runJob(command, input, { signal, onProgress: command === kind ? onProgress : undefined });
      blob = await checkedSave(content, kind, run, work.signal);
      if (!blob) {
        write(
          $('save-state'),
          '这个存档解密后与编辑的内容不同, 所以不提供下载.',
          'The save does not decode to the edited content, so it is not offered.',
          'bad',
        );
        return;
      }
      name = fromSave ? names.file : outputName(names.file, kind);
    }
  } catch (error) {
    if (isCancel(error)) write($('save-state'), '已取消.', 'Cancelled.', 'warn');
    else write($('save-state'), ...failure(kind, error, Boolean(entry.handle)), 'bad');
    return;
  } finally {
    work.end();
    saving = null;
    $('save-progress').hidden = true;
  }
  if (state.shown !== shown) return;
  const link = $('save-link');
  offerDownload(link, URL.createObjectURL(blob), name);
  link.hidden = false;
  const [zh, en] =
    kind === 'plain'
      ? ['原始数据已准备好.', 'The plain content is ready.']
      : ['存档已解密检查, 与编辑的内容一致.', 'The save was decoded again and gives the edited content exactly.'];
  if (edits === editsBefore) write($('save-state'), zh, en);
  else
    write(
      $('save-state'),
      `${zh} 它是按下按钮时的内容, 之后的修改不在其中.`,
      `${en} It holds the content as it was when asked for; the edits made since are not in it.`,
      'warn',
    );
  link.focus();
}

export function setupSaving() {
  for (const each of saveButtons()) each.addEventListener('click', () => save(each.dataset.save));
  on('shown', () => {
    saving?.cancel();
    clearSaved();
  });
  on('edited', () => {
    edits++;
    if (!saving) clearSaved();
  });
}
