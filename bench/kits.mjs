// The kits the page's benchmarks convert, beside the example.

// Every key, numbered 21 to 108, with one record each.
export function kit_of_88_keys() {
  const lines = ['name = "All keys"; MIDI-channel = 10; patchnum = 1; output = 1; singles = "drums";', 'keys:'];
  for (let key = 21; key <= 108; key++)
    lines.push(`${key} ${1 + (key % 64)} ${key} 0 ${50 + (key % 50)} ${'ABCDEFGH'[key % 8]};`);
  return lines.join('\n') + '\n';
}
