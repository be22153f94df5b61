// The same API for ES module imports.
import norvak from './index.js';

export const { load, NorvakError } = norvak;
export default norvak;
