// Copy and paste in the hex view, as a hex editor has them: Ctrl+C copies the selection as
// hex ("E8 03 00 00"; as text in the text column) and as the bytes themselves; Ctrl+V writes
// at the cursor what was copied, bytes as they are or hex (text in the text column), over
// the bytes there, as one edit: the content keeps its size.
import { hexBytes, hexText, textCells } from '../editor/hex.js';
import { textBytes } from '../editor/search.js';
import { $, write } from './dom.js';
import { edit, typingMode } from './editing.js';
import { cursor, selection } from './hexview.js';
import { state } from './state.js';

// The exact bytes, as hex digits, in a type of the page's own beside the plain text.
const BYTES_TYPE = 'application/x-norvak-bytes';

const inView = () => state.shown && document.activeElement === $('hex');

function copy(event) {
  if (!inView()) return;
  event.preventDefault();
  const [low, high] = selection();
  const { bytes } = state.shown;
  if (bytes.length === 0) return;
  const chosen = bytes.subarray(low, high + 1);
  const asText = typingMode() === 'text';
  event.clipboardData.setData('text/plain', asText ? textCells(bytes, low, high + 1).join('') : hexText(chosen));
  event.clipboardData.setData(BYTES_TYPE, hexText(chosen));
  const count = chosen.length;
  write(
    $('position'),
    `已复制 ${count} 字节${asText ? ' (文字)' : ' (十六进制)'}.`,
    `${count} ${count === 1 ? 'byte' : 'bytes'} copied, as ${asText ? 'text' : 'hex'} and as bytes.`,
  );
}

function paste(event) {
  if (!inView()) return;
  event.preventDefault();
  const exact = event.clipboardData.getData(BYTES_TYPE);
  const text = event.clipboardData.getData('text/plain');
  let values;
  try {
    if (exact) values = hexBytes(exact);
    else if (typingMode() === 'text') values = textBytes('gbk', text);
    else values = hexBytes(text);
  } catch (error) {
    const zh = typingMode() === 'text' ? '无法粘贴: 这段文字不能用 GBK 写出.' : '无法粘贴: 这不是十六进制的字节.';
    write($('position'), zh, error.message, 'bad');
    return;
  }
  const at = cursor();
  const room = state.shown.bytes.length - at;
  if (values.length > room) {
    write(
      $('position'),
      `无法粘贴: ${values.length} 字节超出了内容的末尾, 光标之后只有 ${room} 字节.`,
      `Can not paste: the ${values.length} bytes run past the end of the content, which has ${room} from the cursor on.`,
      'bad',
    );
    return;
  }
  edit(at, values, true);
}

export function setupClipboard() {
  document.addEventListener('copy', copy);
  document.addEventListener('paste', paste);
}
