// The programs' messages as the page lists them, exactly as printed, each linked to the
// place its message object names; and the marks they put on the values, or the lines,
// they are about, in the tab of the file they are about.
import { show_marks } from './editor.js';

// The printed lines of a run, each with its message object where it is one: the
// objects come in the order the lines were printed.
function printed(lines, messages) {
  let next = 0;
  return lines.map((line) => {
    const message = next < messages.length && messages[next].text === line ? messages[next++] : null;
    return { line, message };
  });
}

const severity_of = (message) => (message.severity === 'warning' ? 'warning' : 'error');

// elements: the lists and their titles: zeb's (messages, messages_title), unzeb -j's on
// the dump (dump_messages, dump_title), unzeb's on sysex files (unzeb_messages,
// unzeb_title). go_to(file, line) follows a message's link.
export function make_messages(elements, go_to) {
  // The messages of the last conversion, which mark the tabs of their files.
  let marking = [];
  // The quick fixes of a message ([{name, apply()}]) and where one with no place of its
  // own is marked (quick_fix.js); none until set_fixes.
  let fixes_of = () => [];
  let mark_of = () => null;

  // A run's printed lines, each linked to its line where its message object names one.
  function items(list, lines, messages, with_fixes = false) {
    for (const { line, message } of printed(lines, messages)) {
      const li = document.createElement('li');
      li.className = message ? 'msg-' + message.severity : 'msg-plain';
      const target = message && message.file !== undefined && message.line !== undefined ? message.file : null;
      if (target !== null) {
        const a = document.createElement('button');
        a.type = 'button';
        a.className = 'msg-link';
        a.textContent = line;
        a.title = 'Go to line ' + message.line + ' of ' + target;
        a.addEventListener('click', () => go_to(target, message.line));
        li.appendChild(a);
      } else {
        li.textContent = line;
      }
      const fixes = with_fixes && message ? fixes_of(message) : [];
      if (fixes.length) {
        // Apart from the message's line, which stands as printed.
        const group = document.createElement('span');
        group.className = 'msg-fixes';
        group.setAttribute('role', 'group');
        group.setAttribute('aria-label', 'Quick fixes');
        for (const fix of fixes) {
          const b = document.createElement('button');
          b.type = 'button';
          b.className = 'msg-fix';
          b.textContent = fix.name;
          b.addEventListener('click', () => fix.apply());
          group.appendChild(b);
        }
        li.appendChild(group);
      }
      list.appendChild(li);
    }
  }

  // zeb's messages on a conversion (null for none), and apart from them unzeb -j's,
  // the keyboard's run.
  function show_conversion(result) {
    elements.messages.textContent = '';
    elements.messages_title.textContent = result ? `zeb kit ${result.kit_name}` : 'zeb';
    if (result)
      items(elements.messages, result.messages, result.log.messages, true);
    marking = result ? result.log.messages : [];
    const dump_messages = result && result.unzeb_log ? result.unzeb_log.messages : [];
    const list = elements.dump_messages;
    list.textContent = '';
    elements.dump_title.hidden = dump_messages.length === 0;
    list.hidden = dump_messages.length === 0;
    if (!dump_messages.length)
      return;
    elements.dump_title.textContent = `unzeb ${result.unzeb_args.join(' ')}, reading the dump for the keyboard`;
    items(list, dump_messages.map((m) => m.text), dump_messages);
  }

  // unzeb's messages on the sysex files of one action, each under its command;
  // extra: lines of the page's own after them.
  function show_unzeb(results, extra = []) {
    elements.unzeb_title.textContent = results.length === 1 ? `unzeb ${results[0].name}` : 'unzeb';
    const list = elements.unzeb_messages;
    list.textContent = '';
    for (const result of results) {
      if (results.length > 1)
        list.appendChild(Object.assign(document.createElement('li'), { className: 'msg-command', textContent: `unzeb ${result.name}` }));
      items(list, result.messages, result.log.messages);
      if (!result.kits.length)
        list.appendChild(Object.assign(document.createElement('li'), {
          className: 'msg-plain', textContent: `No kit opened: unzeb ended with status ${result.status}.`,
        }));
    }
    for (const line of extra)
      list.appendChild(Object.assign(document.createElement('li'), { className: 'msg-plain', textContent: line }));
  }

  // The marks of the tab the view shows (null for none): each message about a line of
  // its file, on the value it names where it gives its columns.
  function mark(view, tab) {
    if (!tab)
      return;
    const marks = [];
    for (const m of marking) {
      const at = m.file !== undefined && m.line !== undefined ? m : mark_of(m);
      if (at && at.file === tab.name)
        marks.push({ line: at.line, column: at.column, end_column: at.end_column, severity: severity_of(m), text: m.text, actions: fixes_of(m) });
    }
    show_marks(view, marks);
  }

  function set_fixes(fixes, marks) {
    fixes_of = fixes;
    mark_of = marks;
  }

  return { show_conversion, show_unzeb, mark, set_fixes };
}
