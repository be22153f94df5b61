// The ES module entry's types: the same declarations as the CommonJS entry's.
import * as norvak from './index.js';
export * from './index.js';
export default norvak;
