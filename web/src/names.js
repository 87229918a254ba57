// Whether a tab's name is one plain file name on every system its files may go to (the
// run's directory, a download, a .zip opened elsewhere): no folder in it ("/" or "\"),
// no drive (":"), no control character, and neither "." nor "..". The tabs need it
// without the programs, so it stands apart from convert.js.
export function file_name_ok(name) {
  return name !== '' && name !== '.' && name !== '..' && !/[/\\:\x00-\x1f\x7f]/.test(name);
}
