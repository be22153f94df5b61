// The same package required from CommonJS.
import norvak = require('norvak');

export async function run(save: Uint8Array): Promise<Blob> {
  const codec = await norvak.load();
  const plain: Uint8Array<ArrayBuffer> = codec.decode(save);
  return new Blob([codec.encode(plain)]);
}
