// One edit of the shown kit's text, made only when zeb, converting the text it would
// give, says it does what it is meant to and nothing else: the header panel's changes
// and the messages' quick fixes both go through here. Each edit is one transaction of
// the kit's editor, so one undo step.
import { text_after, convert_text, kit_differences } from './kit_edit.js';

const errors_of = (result) => result.log.messages.filter((m) => m.severity !== 'warning');
const count_text = (result, text) => result.log.messages.filter((m) => m.text === text).length;

// Whether a message of the run lies on a span of the kit (a value it wrote).
function on_span(message, span) {
  if (message.line === undefined || message.line < span.line || message.line > span.end_line)
    return false;
  if (message.column === undefined)
    return true;
  const from = message.line === span.line ? span.column : 1;
  const to = message.line === span.end_line ? span.end_column : Infinity;
  return message.column < to && message.end_column > from;
}

// The messages of the candidate that the text as it stands does not give, by their text.
function new_messages(current, candidate) {
  const had = new Map();
  for (const m of current.log.messages)
    had.set(m.text, (had.get(m.text) || 0) + 1);
  return candidate.log.messages.filter((m) => {
    const left = had.get(m.text) || 0;
    had.set(m.text, left - 1);
    return left <= 0;
  });
}

const zeb_says = (messages) => 'zeb would say: ' + messages.slice(0, 2).map((m) => m.text).join(' ');

// Why the candidate's conversion is not the edit meant, or null when it is. current: zeb's
// conversion of the text as it stands; candidate: of the text after the edit. intent:
//   field: the key in unzeb -j's document of the header field the edit sets (or none),
//   value: what unzeb -j is then to read there,
//   keys_may: the key fields that may follow it (the channels, after another output patch),
//   span(candidate): where the value written stands in the candidate, for its messages,
//   gone: the text of a message the edit is to remove (one of them, where several are alike),
//   no_file_ok: a missing output-patch file is told, not refused (see output_file_missing).
export function edit_fault(current, candidate, intent) {
  const run = candidate.log.run;
  if (!run || !run.keys)
    return zeb_says(new_messages(current, candidate));
  if (intent.gone !== undefined && count_text(candidate, intent.gone) >= count_text(current, intent.gone))
    return 'zeb would still say: ' + intent.gone;
  const span = intent.span ? intent.span(candidate) : null;
  if (intent.span && !span)
    return 'zeb would not read the value written.';
  const on_value = span ? candidate.log.messages.filter((m) => on_span(m, span)) : [];
  if (on_value.length)
    return zeb_says(on_value);
  if (current.kit_json)
    return fault_from_dump(current, candidate, intent);
  // The text has an error already: nothing may get worse, nothing set may go unset.
  // The message a fix removes is one error fewer, unless zeb stopped at too many errors
  // (a fatal message), where it may read another in its place.
  const before = current.log.run;
  const stopped = current.log.messages.some((m) => m.severity === 'fatal');
  const gone_error = intent.gone !== undefined && current.log.messages.some((m) => m.text === intent.gone && m.severity !== 'warning');
  if (errors_of(candidate).length > errors_of(current).length - (gone_error && !stopped ? 1 : 0))
    return zeb_says(new_messages(current, candidate).filter((m) => m.severity !== 'warning'));
  // A fix may let zeb read further than it did (past "too many errors."), never less far.
  if (before && before.keys && Object.keys(before.keys).some((n) => !run.keys[n]))
    return 'it would unassign a key.';
  if (before && before.header && Object.keys(before.header).some((id) => !run.header || !run.header[id]))
    return 'it would unset another header value.';
  if (candidate.kit_json && intent.field && candidate.kit_json[intent.field] !== intent.value)
    return `unzeb -j would read ${intent.field} as ${candidate.kit_json[intent.field]}.`;
  return null;
}

// The text converts now: the candidate must write a dump in which only the field meant
// differs, and the keys only where the field lets them follow.
function fault_from_dump(current, candidate, intent) {
  if (!candidate.kit_json) {
    if (intent.no_file_ok && output_file_missing(candidate))
      return null;
    return zeb_says(new_messages(current, candidate));
  }
  const differ = kit_differences(current.kit_json, candidate.kit_json);
  const meant = intent.field ? [intent.field] : [];
  const other = differ.header.filter((f) => !meant.includes(f));
  if (other.length)
    return `it would change ${other.join(', ')} as well.`;
  const keys_may = intent.keys_may || [];
  const keys = Object.entries(differ.keys).filter(([, fields]) => fields.some((f) => !keys_may.includes(f)));
  if (keys.length)
    return `it would change key ${keys.map(([n]) => n).join(', ')} as well.`;
  if (intent.field && candidate.kit_json[intent.field] !== intent.value)
    return `unzeb -j would read ${intent.field} as ${candidate.kit_json[intent.field]}.`;
  return null;
}

// Whether zeb read no output-patch file for the candidate, and every error it gives is
// one of a key's channel (a destination that only that file could give).
export function output_file_missing(candidate) {
  const run = candidate.log.run;
  if (candidate.output_file !== null || !run || !run.keys)
    return false;
  const channels = Object.values(run.keys).map((k) => k.fields.channel).filter(Boolean);
  return errors_of(candidate).every((m) => channels.some((span) => on_span(m, span)));
}

// Makes the first of the candidate edits (each [{from, to, insert}] in the kit editor's
// positions) whose conversion edit_fault accepts, as one transaction of the kit's editor.
// Returns {done: true, candidate} or {done: false, why}. page: {tabs, settings,
// conversion}.
export function make_checked_edit(page, candidates, intent, user_event) {
  const { tabs, settings, conversion } = page;
  const tab = tabs.kit();
  const current = conversion.latest();
  if (!tab || !current || !conversion.current_for(tab) || !current.log.run)
    return { done: false, why: 'wait for the kit to be converted.' };
  let why = null;
  for (const changes of candidates) {
    const text = text_after(tab.text, changes);
    const candidate = convert_text(tabs, settings, text);
    candidate.text = text;
    const fault = edit_fault(current, candidate, intent);
    if (fault === null) {
      if (tabs.active() !== tab)
        tabs.show(tab);
      const view = tabs.view();
      if (view.state.doc.toString() !== tab.text)
        return { done: false, why: 'the text changed meanwhile.' };
      view.dispatch({ changes, userEvent: user_event });
      return { done: true, candidate };
    }
    why = why || fault;
  }
  return { done: false, why: why || 'there is nothing to change.' };
}

// The span of a value written in place of one that stood on one line from `span`: the
// same start, its bytes long.
export function written_span(span, insert) {
  const bytes = new TextEncoder().encode(insert).length;
  return { line: span.line, column: span.column, end_line: span.line, end_column: span.column + bytes };
}
