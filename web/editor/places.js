// The places a search finds or a narrowing keeps: offsets in a content, in order, millions
// of them in little memory. A few are a list of offsets; many are a bitmap with a bit for
// each slot of `alignment` bytes (every offset of a 64 MiB content is 8 MiB). Contents are
// under 4 GiB, as a page can hold no larger array. No DOM here, so it is tested in Node.

// Offsets of a content this long: 32 bits while they fit.
const offsetArray = (count, length) => (length <= 2 ** 32 ? new Uint32Array(count) : new Float64Array(count));

export class Places {
  // { alignment, length, count } and either `offsets` (a typed array, in order) or `bits`
  // (a Uint32Array: bit i of word w is the slot 32w + i).
  constructor({ alignment, length, count, offsets = null, bits = null }) {
    Object.assign(this, { alignment, length, count, offsets, bits });
  }

  // Every slot that has room for `width` bytes before the content's end.
  static all(alignment, length, width) {
    const slots = length >= width ? Math.floor((length - width) / alignment) + 1 : 0;
    const bits = new Uint32Array(Math.ceil(slots / 32)).fill(0xffffffff);
    if (slots % 32) bits[bits.length - 1] = 2 ** (slots % 32) - 1;
    return new Places({ alignment, length, count: slots, bits });
  }

  // The units `each` walks in: offsets of the list, or words of the bitmap.
  get units() {
    return this.bits ? this.bits.length : this.count;
  }

  // Calls visit(offset) for the places in units [from, to), in order.
  each(from, to, visit) {
    const end = Math.min(to, this.units);
    if (!this.bits) {
      for (let i = from; i < end; i++) visit(this.offsets[i]);
      return;
    }
    const { bits, alignment } = this;
    for (let word = from; word < end; word++) {
      let set = bits[word];
      while (set !== 0) {
        const low = set & -set;
        visit((word * 32 + 31 - Math.clz32(low)) * alignment);
        set ^= low;
      }
    }
  }

  // The first `limit` offsets, as an array.
  first(limit) {
    const found = [];
    for (let unit = 0; unit < this.units && found.length < limit; unit++)
      this.each(unit, unit + 1, (offset) => {
        if (found.length < limit) found.push(offset);
      });
    return found;
  }
}

// Gathers places given in increasing order: a list while it takes a quarter of a bitmap's
// room or less, then a bitmap. Not half or all of it: turning the list into a bitmap is one
// piece of work, which a longer list would make long enough to hold the page.
export function placeCollector(alignment, length) {
  const slots = Math.ceil(length / alignment);
  const listMost = Math.ceil(slots / 128); // four bytes each: a quarter of the bitmap's slots / 8
  let offsets = offsetArray(Math.min(1024, listMost + 1), length);
  let bits = null;
  let count = 0;
  const add = (offset) => {
    if (bits) {
      const slot = offset / alignment;
      bits[slot >>> 5] |= 1 << (slot & 31);
      count++;
      return;
    }
    if (count === offsets.length) {
      const larger = offsetArray(Math.min(offsets.length * 2, listMost + 1), length);
      larger.set(offsets);
      offsets = larger;
    }
    offsets[count++] = offset;
    if (count > listMost) {
      bits = new Uint32Array(Math.ceil(slots / 32));
      for (let i = 0; i < count; i++) {
        const slot = offsets[i] / alignment;
        bits[slot >>> 5] |= 1 << (slot & 31);
      }
      offsets = null;
    }
  };
  return {
    add,
    done: () =>
      bits
        ? new Places({ alignment, length, count, bits })
        : new Places({ alignment, length, count, offsets: offsets.slice(0, count) }),
  };
}
