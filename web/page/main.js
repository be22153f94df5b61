// The page's script: every panel set up over the one state. Bundled into the page, so a
// wrong name or a missing module fails the build.
import { setupClipboard } from './clipboard.js';
import { $ } from './dom.js';
import { setupEditing, undoOrRedo } from './editing.js';
import { setupFiles } from './files.js';
import { setupView } from './hexview.js';
import { setupNarrowing } from './narrowing.js';
import { setupCompare } from './comparing.js';
import { setupPlaces } from './places.js';
import { setupSaving } from './saving.js';
import { setupSearch } from './searching.js';
import { state } from './state.js';

// Ctrl+F finds, Ctrl+G goes to an offset, Ctrl+Z and Ctrl+Y (or Ctrl+Shift+Z) undo and
// redo, while a content is shown.
function shortcut(event) {
  if (!state.shown || !(event.ctrlKey || event.metaKey) || event.altKey) return;
  const key = event.key.toLowerCase();
  // Not while typing in a field, where they are the field's own.
  if ((key === 'z' || key === 'y') && !event.target.closest('input, select, textarea')) {
    event.preventDefault();
    undoOrRedo(key === 'y' || event.shiftKey);
    return;
  }
  const target = key === 'f' ? $('search-text') : key === 'g' ? $('goto') : null;
  if (!target) return;
  event.preventDefault();
  target.focus();
  target.select();
}

setupFiles();
setupView();
setupEditing();
setupClipboard();
setupSearch();
setupNarrowing();
setupCompare();
setupPlaces();
setupSaving();
window.addEventListener('keydown', shortcut);
