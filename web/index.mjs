// The ES module entry: the same objects as the CommonJS one, so that a program that both
// imports and requires the package has one NorvakError class.
import norvak from './index.js';

export const { load, loadWorker, NorvakError } = norvak;
export default norvak;
